// The game driver's shared parts: checks, the game process and its windows,
// input, pictures on the screen.

#include "tests/game/gamedriver/driver.h"

#include <ole2.h>
#include <olectl.h>

#include <cstdio>

namespace gamedriver {
namespace {

int g_failures = 0;
std::wstring g_shots;

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

struct Search {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t text[128];
    if (owner == s->pid && IsWindowVisible(w) && GetWindowTextW(w, text, 128) &&
        lstrcmpW(text, s->title) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

unsigned long long Fingerprint(const unsigned char* p, long pixels, bool* uniform) {
    unsigned long long hash = 1469598103934665603ull;
    bool same = true;
    for (long i = 0; i < pixels * 4; ++i) {
        if (i % 4 == 3) continue; // the unused byte
        hash = (hash ^ p[i]) * 1099511628211ull;
        same = same && p[i] == p[i % 4];
    }
    if (uniform) *uniform = same;
    return hash;
}

} // namespace

void Say(const std::wstring& line) {
    std::string bytes = Utf8(line) + "\n";
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

void Fail(const std::wstring& what) {
    ++g_failures;
    Say(L"FAIL: " + what);
}

void Check(bool ok, const std::wstring& what) {
    if (!ok) Fail(what);
}

void CheckText(const std::wstring& got, const std::wstring& want, const std::wstring& what) {
    if (got != want) Fail(what + L": got \"" + got + L"\", want \"" + want + L"\"");
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

int Failures() { return g_failures; }

void SetShotsFolder(const std::wstring& folder) { g_shots = folder; }

void Shot(const std::wstring& name) {
    if (g_shots.empty()) return;
    Say(L"SHOT " + name);
    std::wstring done = g_shots + L"\\" + name + L".done";
    if (!WaitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        Fail(L"no screenshot " + name);
}

// ---- the game process and its windows -------------------------------------------------

HWND FindTopLevel(DWORD pid, const wchar_t* title) {
    Search search = {pid, title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Launch(const std::wstring& exe, Game& game) {
    // The pointer waits in the corner of the screen, away from the game window,
    // so no movement over the window rolls the reels unless a scenario asks for it.
    SetCursorPos(0, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    std::wstring command = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &game.process)) {
        Fail(L"cannot start " + exe);
        return false;
    }
    WaitFor([&] {
        return (game.form = FindTopLevel(game.process.dwProcessId, L"Brevado")) != nullptr;
    });
    if (!game.form) {
        Fail(L"the window \"Brevado\" did not appear");
        return false;
    }
    game.thread = GetWindowThreadProcessId(game.form, nullptr);
    // The window is ready for input once its first control holds the focus, and
    // shown once the three reels show one and the same picture.
    WaitFor([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(game.thread, &info) && info.hwndFocus != nullptr;
    });
    if (!WaitFor([&] {
            bool blank = true;
            unsigned long long first = ScreenPicture(GetDlgItem(game.form, ID_PIC1), &blank);
            return !blank && first == ScreenPicture(GetDlgItem(game.form, ID_PIC2)) &&
                   first == ScreenPicture(GetDlgItem(game.form, ID_PIC3));
        }))
        Fail(L"the reels did not show their start picture");
    return true;
}

HWND Item(HWND form, int id) { return GetDlgItem(form, id); }

std::wstring Text(HWND w) {
    wchar_t buffer[2048];
    buffer[0] = 0;
    // WM_GETTEXT reads the control's own text even across processes.
    SendMessageW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::wstring Text(HWND form, int id) { return Text(Item(form, id)); }

void SetText(HWND form, int id, const std::wstring& text) {
    SendMessageW(Item(form, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool Enabled(HWND form, int id) { return IsWindowEnabled(Item(form, id)) != FALSE; }

HWND Focus(DWORD thread) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Waits until the game has handled every message posted to it so far: posted
// messages are handled in order, so once a marker posted after them has
// arrived, they have been handled. The marker is the text limit of the
// invisible field c, which limits typing only and so changes nothing the game
// does.
void Sync(const Game& game) {
    static WPARAM marker = 20000;
    ++marker;
    HWND c = Item(game.form, ID_C);
    PostMessageW(c, EM_SETLIMITTEXT, marker, 0);
    if (!WaitFor(
            [&] { return SendMessageW(c, EM_GETLIMITTEXT, 0, 0) == static_cast<LRESULT>(marker); }))
        Fail(L"the game stopped handling messages");
}

void Click(HWND form, int id) { PostMessageW(Item(form, id), BM_CLICK, 0, 0); }

void Key(const Game& game, WPARAM vk) {
    HWND target = Focus(game.thread);
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
}

POINT CentreOnScreen(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Real input, as from the mouse and the keyboard: it reaches the window under
// the pointer or the focused window of the active one, and a disabled window
// does not get it.
void SendInputs(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT MouseInput(DWORD flags, POINT p) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute positions are in 1/65536 of the screen; rounded up, they map back
        // to exactly this pixel.
        int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        in.mi.dx = (p.x * 65536 + w - 1) / w;
        in.mi.dy = (p.y * 65536 + h - 1) / h;
    }
    return in;
}

INPUT KeyInput(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void MouseTo(POINT p) { SendInputs({MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p)}); }

// A real mouse click: the pointer jumps to the middle of the control and the
// button goes down and up there. Used on disabled windows, whose input is lost
// as for a player: under Wine a jump of the pointer may be followed by a report
// of the place it left, which can undo the press of an enabled button.
void MouseClick(HWND w) {
    POINT p = CentreOnScreen(w);
    SendInputs({MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, p),
                MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP)});
}

// Waits until the game has handled all input sent so far. Input is handled in
// the order it was sent, so a Tab after it moves the focus only once everything
// before it has been handled.
void InputSync(const Game& game) {
    HWND before = Focus(game.thread);
    SendInputs({KeyInput(VK_TAB, false), KeyInput(VK_TAB, true)});
    if (!WaitFor([&] { return Focus(game.thread) != before; }, 10000))
        Fail(L"the game did not take the keyboard input");
    Sync(game);
}

int Finish(Game& game, bool expectExit) {
    if (expectExit) {
        if (WaitForSingleObject(game.process.hProcess, 30000) != WAIT_OBJECT_0) {
            Fail(L"the game did not end");
            TerminateProcess(game.process.hProcess, 99);
        } else {
            DWORD code = 1;
            GetExitCodeProcess(game.process.hProcess, &code);
            Check(code == 0, L"exit code " + std::to_wstring(code) + L", want 0");
        }
    }
    CloseHandle(game.process.hThread);
    CloseHandle(game.process.hProcess);
    return g_failures == 0 ? 0 : 1;
}

void ExitGame(Game& game) {
    Click(game.form, ID_EXIT);
    Check(WaitFor([&] { return !IsWindow(game.form); }), L"Exit did not close the window");
}

// ---- pictures on the screen -------------------------------------------------------------

// A fingerprint of a picture file drawn as a picture box of that client size
// draws it: scaled to the whole area, through the system's picture object.
unsigned long long FilePicture(const wchar_t* path, int width, int height) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(file, nullptr), read = 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    ReadFile(file, GlobalLock(memory), size, &read, nullptr);
    GlobalUnlock(memory);
    CloseHandle(file);
    IStream* stream = nullptr;
    IPicture* picture = nullptr;
    CreateStreamOnHGlobal(memory, TRUE, &stream);
    HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(hr)) return 0;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    RECT r = {0, 0, width, height};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    picture->Render(dc, 0, 0, width, height, 0, h, w, -h, &r);
    GdiFlush();
    unsigned long long hash =
        Fingerprint(static_cast<const unsigned char*>(bits), long(width) * height, nullptr);
    picture->Release();
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return hash;
}

unsigned long long ScreenPicture(HWND box, bool* uniform) {
    RECT r;
    GetClientRect(box, &r);
    POINT origin = {0, 0};
    ClientToScreen(box, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = r.right;
    bi.bmiHeader.biHeight = -r.bottom; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, r.right, r.bottom, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    unsigned long long hash =
        Fingerprint(static_cast<const unsigned char*>(bits), long(r.right) * r.bottom, uniform);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return hash;
}

// Waits until the three reel boxes show what `want` says (a fingerprint each)
// and stay so.
bool ReelsShow(HWND form, const unsigned long long want[3]) {
    const int boxes[] = {ID_PIC1, ID_PIC2, ID_PIC3};
    return WaitFor(
        [&] {
            for (int i = 0; i < 3; ++i) {
                if (ScreenPicture(Item(form, boxes[i])) != want[i]) return false;
            }
            return true;
        },
        10000);
}

HWND WaitForAbout(const Game& game) {
    HWND about = nullptr;
    WaitFor(
        [&] {
            return (about = FindTopLevel(game.process.dwProcessId, L"About Brevado v1.1")) !=
                   nullptr;
        },
        10000);
    return about;
}

void SetReels(HWND form, const std::wstring& a, const std::wstring& b, const std::wstring& c) {
    SetText(form, ID_A, a);
    SetText(form, ID_B, b);
    SetText(form, ID_C, c);
}

bool Spin(const Game& game) {
    Click(game.form, ID_PLAY);
    Sync(game);
    bool done = !Enabled(game.form, ID_PLAY);
    Check(done, L"PLAY! stayed enabled after the click");
    return done;
}

void Reset(const Game& game) {
    Click(game.form, ID_RESET);
    Sync(game);
}

} // namespace gamedriver
