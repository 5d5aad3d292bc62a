// A picture box shows its picture scaled into its client area; the picture
// object renders metafiles and bitmaps alike.

#include "game/win/picture.h"

#include <vector>

namespace brevado {

const wchar_t kPictureBoxClass[] = L"BrevadoPictureBox";

namespace {

// The window's user data holds the box's own reference, or null for no picture. The pointer is
// lent: callers that just look at the picture must not release it.
IPicture* Picture(HWND box) {
    return reinterpret_cast<IPicture*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

// Copies the bytes into a stream for the decoder, so the source may go away afterwards. The caller
// owns the returned reference; null means the picture could not be made.
IPicture* PictureFromBytes(const void* bytes, size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) return nullptr;
    void* p = GlobalLock(memory);
    CopyMemory(p, bytes, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE makes the stream free the memory with its last release; if no stream was made, the
    // memory is still ours to free.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    IPicture* picture = nullptr;
    HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(hr) ? picture : nullptr;
}

// Drawn through a memory bitmap, so a picture never flickers while it is drawn.
void OnPaint(HWND box) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(box, &ps);
    RECT r;
    GetClientRect(box, &r);
    HDC memory = CreateCompatibleDC(dc);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // This background stays visible where the picture draws nothing, or everywhere when the box
    // has none.
    FillRect(memory, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (IPicture* picture = Picture(box)) {
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        picture->get_Width(&width);
        picture->get_Height(&height);
        // The source rectangle runs bottom-up in HIMETRIC units.
        picture->Render(memory, 0, 0, r.right, r.bottom, 0, height, width, -height, &r);
    }
    BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(box, &ps);
}

void OnDestroy(HWND box) {
    if (IPicture* picture = Picture(box)) picture->Release();
    SetWindowLongPtrW(box, GWLP_USERDATA, 0);
}

LRESULT CALLBACK PictureBoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: OnPaint(box); return 0;
    case WM_ERASEBKGND: return 1; // the whole client area is painted in WM_PAINT
    case WM_LBUTTONDOWN:
        SetFocus(box); // a picture box takes the focus when clicked, like a tab stop
        return 0;
    case WM_DESTROY: OnDestroy(box); return 0;
    }
    return DefWindowProcW(box, msg, wp, lp);
}

} // namespace

bool RegisterPictureBoxClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PictureBoxProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPictureBoxClass;
    return RegisterClassExW(&wc) != 0;
}

IPicture* LoadPictureFromFile(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    std::vector<unsigned char> bytes;
    // The limit is 64 * 2^20 = 67108864 bytes, itself refused, so the size fits the DWORD and LONG
    // casts further on. An empty file counts as unreadable.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
             read == bytes.size();
    }
    CloseHandle(file);
    return ok ? PictureFromBytes(bytes.data(), bytes.size()) : nullptr;
}

IPicture* LoadPictureResource(HINSTANCE instance, int id) {
    // Raw bytes under this id come first. If they exist but do not decode, the result is null and
    // the bitmap below is not tried.
    if (HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10))) {
        HGLOBAL data = LoadResource(instance, found);
        return PictureFromBytes(LockResource(data), SizeofResource(instance, found));
    }
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) return nullptr;
    PICTDESC desc = {};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    IPicture* picture = nullptr;
    // TRUE hands the bitmap to the picture, which deletes it at its end; on failure it has to be
    // deleted here.
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE,
                                        reinterpret_cast<void**>(&picture)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return picture;
}

// Takes over the caller's reference without adding one, so the caller must not release the picture
// afterwards. Null empties the box.
void SetPicture(HWND box, IPicture* picture) {
    if (IPicture* old = Picture(box)) old->Release();
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
    InvalidateRect(box, nullptr, FALSE);
}

void SizeToPicture(HWND box) {
    IPicture* picture = Picture(box);
    if (!picture) return;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    HDC screen = GetDC(nullptr);
    // HIMETRIC has 2540 units to the inch: a width of 1270 at 96 pixels per inch gives 1270 * 96 /
    // 2540 = 48 pixels.
    RECT r = {0, 0, MulDiv(width, GetDeviceCaps(screen, LOGPIXELSX), 2540),
              MulDiv(height, GetDeviceCaps(screen, LOGPIXELSY), 2540)};
    ReleaseDC(nullptr, screen);
    // The picture's size is meant for the client area, so the frame is added around it. This can
    // move left and top below zero, hence the differences in the call that follows.
    AdjustWindowRectEx(&r, GetWindowLongW(box, GWL_STYLE), FALSE, GetWindowLongW(box, GWL_EXSTYLE));
    SetWindowPos(box, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace brevado
