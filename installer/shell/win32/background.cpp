// The borderless window that covers the screen behind the wizard: a gradient,
// the product name as a shadowed title, and the build banner at the bottom.
#include <windows.h>

#include "installer/shell/gradient.h"
#include "installer/shell/win32/resource.h"
#include "installer/shell/win32/tolvane.h"

namespace {

const wchar_t kClassName[] = L"TolvaneWindowClass";
const wchar_t kBannerText[] = L"Tolvane build 30.12.2001 (release).\n"
                              L"© 2001 Мастерская Толвейн. Все права защищены.";
const wchar_t kWebAddress[] = L"http://www.tolvane.example/";

constexpr int kTitleX = 40;
constexpr int kTitleY = 40;
constexpr int kShadowOffset = 3;
constexpr int kBannerHeight = 40;
constexpr int kBannerInset = 10;
constexpr int kBannerFontHeight = 15;

// A positive height asks for the character cell height, and width 0 lets the font mapper choose
// the width. The caller owns the returned font and deletes it.
HFONT CreateSwissFont(int height, int weight, BOOL italic, const wchar_t* face) {
    return CreateFontW(height, 0, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, face);
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The whole client area is drawn, not only the invalid part.
    RECT client;
    GetClientRect(window, &client);
    // Text is drawn without a background box, so the gradient stays visible between the letters.
    SetBkMode(dc, TRANSPARENT);
    PaintGradient(dc, client, State.RGBStartColor, State.RGBEndColor,
                  State.UseGradient ? State.GradientColors : 0, State.UseHorizontal);
    // The order matters: the gradient fills the whole client area, so the texts must come after
    // it.
    if (State.UseBgText) DrawTitleText(dc, kTitleX, kTitleY, State.ProgramName);
    DrawBanner(window, dc, kBannerText);
    EndPaint(window, &paint);
    return 0;
}

LRESULT OnDestroy() {
    // Ends the GetMessageW loop in RunWizard, whose return value is then 0.
    PostQuitMessage(0);
    return 0;
}

} // namespace

BOOL RegisterBackgroundClass() {
    WNDCLASSW wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = BackgroundWndProc;
    // WinMain must have stored the instance in State before this runs.
    wc.hInstance = State.Instance;
    wc.hIcon = LoadIconW(State.Instance, MAKEINTRESOURCEW(IDI_TOLVANE));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr; // the paint handler covers every pixel
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
}

HWND CreateBackgroundWindow() {
    // The class must be registered first. The window is created visible, but WM_PAINT waits for
    // UpdateWindow or a message loop, so settings loaded after creation still reach the first
    // painting.
    return CreateWindowExW(0, kClassName, L"Tolvane",
                           WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU,
                           0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                           nullptr, nullptr, State.Instance, nullptr);
}

LRESULT CALLBACK BackgroundWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return OnPaint(window);
    case WM_DESTROY: return OnDestroy();
    // WM_CLOSE, which the wizard pages send to leave the installer, lands here: the default
    // handling destroys the window, and that brings WM_DESTROY to OnDestroy.
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void PaintGradient(HDC dc, const RECT& rect, COLORREF start, COLORREF end, int bands,
                   BOOL horizontal) {
    for (const GradientStrip& s :
         ComputeGradientStrips(rect.left, rect.top, rect.right, rect.bottom, start, end, bands,
                               horizontal != FALSE)) {
        RECT strip = {s.left, s.top, s.right, s.bottom};
        HBRUSH brush = CreateSolidBrush(s.color);
        FillRect(dc, &strip, brush);
        // Each strip has its own brush, freed at once; otherwise every repaint would leak one GDI
        // object per strip.
        DeleteObject(brush);
    }
}

void DrawTitleText(HDC dc, int x, int y, const char* text) {
    HFONT font =
        CreateSwissFont(State.BgFontSize, State.BgFontBold ? FW_BOLD : FW_NORMAL,
                        State.BgFontItalic ? TRUE : FALSE, AnsiToWide(State.BgFont).c_str());
    HGDIOBJ previous = SelectObject(dc, font);
    std::wstring title = AnsiToWide(text);
    int length = static_cast<int>(title.size());
    SetTextColor(dc, State.RGBTextShadowColor);
    // The shadow goes first so that the title covers it: with the title at (40, 40), the shadow is
    // at (43, 43).
    TextOutW(dc, x + kShadowOffset, y + kShadowOffset, title.c_str(), length);
    SetTextColor(dc, State.RGBTextColor);
    TextOutW(dc, x, y, title.c_str(), length);
    // A font must not be deleted while it is selected into a device context, so the previous one
    // is put back first.
    SelectObject(dc, previous);
    DeleteObject(font);
}

void DrawBanner(HWND window, HDC dc, const wchar_t* bannerText) {
    RECT strip;
    GetClientRect(window, &strip);
    // On a 1024 by 768 client area the strip runs from (10, 728) to (1014, 768). Two lines of
    // height 15 take 30 of its 40 pixels.
    strip.top = strip.bottom - kBannerHeight;
    strip.left += kBannerInset;
    strip.right -= kBannerInset;
    HFONT font = CreateSwissFont(kBannerFontHeight, FW_NORMAL, FALSE, L"Arial");
    HGDIOBJ previous = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    // Without DT_SINGLELINE the vertical centring does nothing: both lines
    // start at the strip's top, and the address lines up with the first.
    DrawTextW(dc, bannerText, -1, &strip, DT_VCENTER);
    DrawTextW(dc, kWebAddress, -1, &strip, DT_VCENTER | DT_RIGHT);
    SelectObject(dc, previous);
    DeleteObject(font);
}
