// The game driver's scenarios: each starts the game, plays it through its
// window like a player and checks what the window shows.

#include "tests/game/gamedriver/scenarios.h"

#include <map>
#include <string>
#include <vector>

#include "tests/game/gamedriver/driver.h"

namespace gamedriver {
namespace {

// The colour of a pixel of an icon or cursor image.
COLORREF IconPixel(HICON icon, int x, int y) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info)) return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP colour = info.hbmColor ? info.hbmColor : info.hbmMask;
    HGDIOBJ old = SelectObject(dc, colour);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return c;
}

std::wstring VersionString(const std::vector<unsigned char>& data, const wchar_t* name) {
    std::wstring key = std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(data.data(), key.c_str(), &value, &size) || !value) return L"";
    return static_cast<const wchar_t*>(value);
}

BOOL CALLBACK FirstResource(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR lp) {
    *reinterpret_cast<int*>(lp) = IS_INTRESOURCE(name) ? LOWORD(name) : -1;
    return FALSE;
}

// The program file: its version record, the program icon first among the
// icons, the cursors with their hot spots.
void CheckProgramFile(const std::wstring& exe) {
    DWORD handle = 0;
    std::vector<unsigned char> data(GetFileVersionInfoSizeW(exe.c_str(), &handle));
    if (data.empty() ||
        !GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        Fail(L"no version record");
    } else {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &size);
        Check(fixed && fixed->dwFileVersionMS == 0x00010001 && fixed->dwFileVersionLS == 0 &&
                  fixed->dwProductVersionMS == 0x00010001 && fixed->dwProductVersionLS == 0,
              L"numeric version is not 1.1.0.0");
        CheckText(VersionString(data, L"ProductName"), L"Brevado v1.1", L"product name");
        CheckText(VersionString(data, L"FileVersion"), L"1.01", L"file version");
        CheckText(VersionString(data, L"ProductVersion"), L"1.01", L"product version");
    }
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        Fail(L"cannot read the program's resources");
        return;
    }
    // The shell shows the first icon for the program: the trefoil, yellow in the
    // middle and black between its sectors; the game window's icon is a green disc.
    HICON trefoil = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(IDI_TREFOIL), IMAGE_ICON, 32, 32, 0));
    HICON question = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(IDI_GREEN_QUESTION), IMAGE_ICON, 32, 32, 0));
    int first = 0;
    EnumResourceNamesW(module, RT_GROUP_ICON, FirstResource, reinterpret_cast<LONG_PTR>(&first));
    Check(first == IDI_TREFOIL, L"the trefoil is not the first icon");
    Check(trefoil && IconPixel(trefoil, 16, 16) == RGB(255, 255, 0) &&
              IconPixel(trefoil, 16, 22) == RGB(0, 0, 0),
          L"the program icon is not the yellow trefoil on black");
    Check(question && GetGValue(IconPixel(question, 6, 16)) >= 128 &&
              GetRValue(IconPixel(question, 6, 16)) == 0,
          L"the window icon is not a green disc");
    struct Hot {
        int id;
        DWORD x, y;
    };
    for (const Hot& h : {Hot{IDC_POINTING_HAND, 12, 1}, Hot{IDC_LARGE_X, 0, 0}}) {
        HCURSOR cursor = static_cast<HCURSOR>(
            LoadImageW(module, MAKEINTRESOURCEW(h.id), IMAGE_CURSOR, 32, 32, 0));
        ICONINFO info = {};
        Check(cursor && GetIconInfo(cursor, &info) && !info.fIcon && info.xHotspot == h.x &&
                  info.yHotspot == h.y,
              L"cursor " + std::to_wstring(h.id) + L" missing or with the wrong hot spot");
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    FreeLibrary(module);
}

} // namespace

// The window as it opens: texts, states, focus, layout; then Enter on PLAY!.
void ScenarioStart(const std::wstring& exe) {
    CheckProgramFile(exe);
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    struct Expect {
        int id;
        const wchar_t* text;
        bool enabled;
        bool visible;
    };
    const Expect controls[] = {
        {ID_PLAY, L"PLAY!", true, true},
        {ID_RESET, L"r e s e t", false, true},
        {ID_ABOUT, L"О программе", true, true},
        {ID_EXIT, L"Выход", true, true},
        {ID_A, L"", true, false},
        {ID_B, L"", true, false},
        {ID_C, L"", true, false},
        {ID_MESSAGE, kStartMessage, true, true},
        {ID_LABEL1, L"Ваши деньги:", true, true},
        {ID_MONEY, L"000 000", true, true},
        {ID_PIC1, L"", true, true},
        {ID_PIC2, L"", true, true},
        {ID_PIC3, L"", true, true},
    };
    CheckText(Text(form), L"Brevado", L"window caption");
    for (const Expect& e : controls) {
        HWND w = Item(form, e.id);
        std::wstring name = L"control " + std::to_wstring(e.id);
        if (!w) {
            Fail(name + L" missing");
            continue;
        }
        CheckText(Text(w), e.text, name + L" text");
        Check((IsWindowEnabled(w) != FALSE) == e.enabled, name + L" enabled state");
        Check(((GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0) == e.visible,
              name + L" visibility");
    }
    Check(Focus(game.thread) == Item(form, ID_PLAY), L"the focus is not on PLAY!");

    // No control box, no sizing: no system menu, no close, minimize or maximize box.
    LONG style = GetWindowLongW(form, GWL_STYLE);
    Check((style & WS_CAPTION) == WS_CAPTION, L"the window has no title bar");
    Check(!(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)),
          L"the window has a control box or a sizing frame");
    // 6510 x 4935 twips, centred on the screen.
    HDC screen = GetDC(nullptr);
    int ppiX = GetDeviceCaps(screen, LOGPIXELSX), ppiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT client, outer;
    GetClientRect(form, &client);
    GetWindowRect(form, &outer);
    Check(client.right == MulDiv(6510, ppiX, 1440) && client.bottom == MulDiv(4935, ppiY, 1440),
          L"client area " + std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom));
    int dx = outer.left - (GetSystemMetrics(SM_CXSCREEN) - outer.right);
    int dy = outer.top - (GetSystemMetrics(SM_CYSCREEN) - outer.bottom);
    Check(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1, L"the window is not centred on the screen");
    RECT play;
    GetWindowRect(Item(form, ID_PLAY), &play);
    POINT origin = {0, 0};
    ClientToScreen(form, &origin);
    Check(play.left - origin.x == MulDiv(2520, ppiX, 1440) &&
              play.top - origin.y == MulDiv(3120, ppiY, 1440) &&
              play.right - play.left == MulDiv(1215, ppiX, 1440),
          L"PLAY! is not at 2520, 3120 twips, 1215 twips wide");
    Shot(L"brevado-start");

    // Enter on PLAY! before any mouse movement: the reels are rolled first, so the
    // spin shows the run's first three draws (3, 3, 3: +500).
    Key(game, VK_RETURN);
    Sync(game);
    Check(!Enabled(form, ID_PLAY), L"Enter did not click PLAY!");
    CheckText(Text(form, ID_A) + Text(form, ID_B) + Text(form, ID_C), L"333", L"reels after Enter");
    CheckText(Text(form, ID_MONEY), L"500", L"money after the first spin");
    CheckText(Text(form, ID_MESSAGE), kGood, L"message after the first spin");
    Check(Enabled(form, ID_RESET), L"r e s e t not enabled after the spin");
    ExitGame(game);
    Finish(game);
}

// Space, Tab and Shift+Tab: the focus moves in tab order, Space and Enter click
// the focused button.
void ScenarioKeyboard(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    SetReels(form, L"2", L"2", L"2");
    Key(game, VK_SPACE);
    Sync(game);
    Check(!Enabled(form, ID_PLAY), L"Space did not click PLAY!");
    CheckText(Text(form, ID_MONEY), L"500", L"money after three 2s");
    // PLAY! lost the focus when it was disabled; it went on to the next in tab order.
    Check(Focus(game.thread) == Item(form, ID_PIC1), L"focus after the spin is not on Pic1");
    // Enter on a picture box clicks nothing: the game window has no default button.
    Key(game, VK_RETURN);
    Sync(game);
    CheckText(Text(form, ID_MONEY), L"500", L"money after Enter on Pic1");
    // Tab order: Pic1 4, Pic2 5, Pic3 6, reset 8, About 11, Exit 12, then round to Pic1.
    const int order[] = {ID_PIC2, ID_PIC3, ID_RESET, ID_ABOUT, ID_EXIT, ID_PIC1};
    for (int id : order) {
        Key(game, VK_TAB);
        Sync(game);
        Check(Focus(game.thread) == Item(form, id),
              L"Tab did not reach control " + std::to_wstring(id));
    }
    // Shift+Tab, from the keyboard itself (the shift state is the keyboard's):
    // back from Pic1 to Exit, About and r e s e t.
    for (int id : {ID_EXIT, ID_ABOUT, ID_RESET}) {
        SendInputs({KeyInput(VK_SHIFT, false), KeyInput(VK_TAB, false), KeyInput(VK_TAB, true),
                    KeyInput(VK_SHIFT, true)});
        Check(WaitFor([&] { return Focus(game.thread) == Item(form, id); }, 10000),
              L"Shift+Tab did not reach control " + std::to_wstring(id));
    }
    Key(game, VK_SPACE);
    Sync(game);
    CheckText(Text(form, ID_MONEY), L"450", L"money after Space on r e s e t");
    Check(Enabled(form, ID_PLAY), L"PLAY! not enabled again after reset");
    Key(game, VK_RETURN);
    Sync(game);
    CheckText(Text(form, ID_MONEY), L"400", L"money after Enter on r e s e t");
    // Back to PLAY! (tab index 0) and press it with Enter.
    SendInputs({KeyInput(VK_SHIFT, false), KeyInput(VK_TAB, false), KeyInput(VK_TAB, true),
                KeyInput(VK_TAB, false), KeyInput(VK_TAB, true), KeyInput(VK_TAB, false),
                KeyInput(VK_TAB, true), KeyInput(VK_TAB, false), KeyInput(VK_TAB, true),
                KeyInput(VK_SHIFT, true)});
    Check(WaitFor([&] { return Focus(game.thread) == Item(form, ID_PLAY); }, 10000),
          L"Shift+Tab did not reach PLAY!");
    SetReels(form, L"1", L"1", L"1");
    Key(game, VK_RETURN);
    Sync(game);
    CheckText(Text(form, ID_MONEY), L"-2600", L"money after Enter on PLAY! with 1 1 1");
    ExitGame(game);
    Finish(game);
}

// The reels roll on movement over the window's own surface, and only there.
void ScenarioMouse(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    auto reels = [&] { return Text(form, ID_A) + Text(form, ID_B) + Text(form, ID_C); };
    // The run's sequence: three draws per movement, the same in every run.
    for (const wchar_t* want : {L"333", L"224", L"144"}) {
        PostMessageW(form, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        Sync(game);
        CheckText(reels(), want, L"reels after a movement over the surface");
    }
    // The pointer itself: movement over buttons, labels and picture boxes is
    // theirs, not the surface's; the shape around the message and the invisible
    // fields do not stop it.
    POINT origin = {0, 0};
    ClientToScreen(form, &origin);
    HDC screen = GetDC(nullptr);
    int ppiX = GetDeviceCaps(screen, LOGPIXELSX), ppiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    auto at = [&](int xTwips, int yTwips) {
        return POINT{origin.x + MulDiv(xTwips, ppiX, 1440), origin.y + MulDiv(yTwips, ppiY, 1440)};
    };
    struct Spot {
        const wchar_t* what;
        POINT p;
        bool rolls;
    };
    std::map<std::wstring, HCURSOR> pointer;
    // The pointer comes from outside the window and visits the controls first:
    // leaving the surface counts as movement over it, too, so each control is
    // reached from a place that does not roll.
    const Spot spots[] = {
        {L"the money label", at(3500, 4200), false},
        {L"Label1", at(2000, 4200), false},
        {L"the message label", at(3000, 540), false},
        {L"Pic2", at(3100, 2300), false},
        {L"PLAY!", at(3100, 3360), false},
        {L"Exit", at(5600, 4560), false},
        {L"About", at(5600, 3960), false},
        {L"the surface", at(300, 3000), true},
        {L"the shape's edge", at(360, 500), true},
        {L"the hidden field a", at(2600, 4700), true},
        {L"the surface below the reels", at(3000, 2900), true},
    };
    for (const Spot& s : spots) {
        std::wstring before = reels();
        // Twice, a pixel apart: what the move reports for the place it left then
        // concerns this control too, and so does the pointer shape set last.
        MouseTo(s.p);
        MouseTo({s.p.x + 1, s.p.y});
        InputSync(game);
        std::wstring now = reels();
        CURSORINFO ci = {};
        ci.cbSize = sizeof ci;
        GetCursorInfo(&ci);
        pointer[s.what] = ci.hCursor;
        if (s.rolls) {
            Check(now != before,
                  std::wstring(L"movement over ") + s.what + L" did not roll the reels");
        } else {
            CheckText(now, before, std::wstring(L"movement over ") + s.what + L" rolled the reels");
        }
        Check(now.size() == 3 && now.find_first_not_of(L"1234") == std::wstring::npos,
              L"reel values " + now);
    }
    // The pointers: the hand over PLAY!, the X over Exit, the arrow with the
    // question mark over About, the arrow elsewhere.
    HCURSOR arrow = pointer[L"the money label"];
    Check(pointer[L"the surface"] == arrow && pointer[L"Pic2"] == arrow,
          L"the pointer is not the arrow over the surface");
    Check(pointer[L"PLAY!"] != arrow, L"no own pointer over PLAY!");
    Check(pointer[L"Exit"] != arrow && pointer[L"Exit"] != pointer[L"PLAY!"],
          L"no own pointer over Exit");
    Check(pointer[L"About"] != arrow && pointer[L"About"] != pointer[L"PLAY!"] &&
              pointer[L"About"] != pointer[L"Exit"],
          L"no own pointer over About");
    // Before the first spin r e s e t is disabled: a click on it changes nothing.
    MouseClick(Item(form, ID_RESET));
    InputSync(game);
    CheckText(Text(form, ID_MONEY), L"000 000", L"money after a click on the disabled r e s e t");
    Check(!Enabled(form, ID_RESET), L"r e s e t enabled by a click on it");
    MouseTo({0, 0});
    ExitGame(game);
    Finish(game);
}

// Every row of the scoring and message tables, through the window.
void ScenarioScoring(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    struct Row {
        const wchar_t* money;
        const wchar_t *a, *b, *c;
        const wchar_t* after;
        const wchar_t* message;
    };
    const Row rows[] = {
        {L"000 000", L"2", L"2", L"2", L"500", kGood}, // first spin from the start caption
        {L"000 000", L"1", L"2", L"3", L"-200", kWinBack},
        {L"000 000", L"1", L"1", L"1", L"-3000", kWinBack},
        {L"000 000", L"4", L"4", L"4", L"1000", kGood}, // +1000, not +500
        {L"0", L"3", L"3", L"3", L"500", kGood},
        {L"0", L"2", L"2", L"3", L"300", kGood},
        {L"0", L"3", L"2", L"2", L"300", kGood},
        {L"0", L"2", L"3", L"2", L"300", kGood},
        {L"0", L"1", L"1", L"4", L"300", kGood},
        {L"0", L"4", L"3", L"1", L"-200", kWinBack},
        {L"-4800", L"1", L"2", L"3", L"-5000", kLost}, // exactly -5000
        {L"-4700", L"1", L"2", L"3", L"-4900", kWinBack},
        {L"-2000", L"1", L"1", L"1", L"-5000", kLost},
        {L"-9000", L"4", L"4", L"4", L"-8000", kLost},
        {L"200", L"1", L"2", L"4", L"0", kWinBack}, // exactly 0
        {L"-299", L"3", L"3", L"1", L"1", kGood},
        {L"700", L"2", L"2", L"1", L"1000", kGood}, // exactly 1000
        {L"701", L"1", L"3", L"3", L"1001", kGreat},
        {L"4500", L"3", L"3", L"3", L"5000", kGreat}, // exactly 5000
        {L"4001", L"4", L"4", L"4", L"5001", kTalent},
        {L"-50", L"4", L"1", L"4", L"250", kGood},
    };
    for (const Row& row : rows) {
        std::wstring name = std::wstring(L"spin ") + row.a + row.b + row.c + L" from " + row.money;
        if (!Enabled(form, ID_PLAY)) Reset(game);
        SetText(form, ID_MONEY, row.money);
        SetReels(form, row.a, row.b, row.c);
        if (!Spin(game)) continue;
        CheckText(Text(form, ID_MONEY), row.after, name + L": money");
        CheckText(Text(form, ID_MESSAGE), row.message, name + L": message");
        CheckText(Text(form, ID_A) + Text(form, ID_B) + Text(form, ID_C),
                  std::wstring(row.a) + row.b + row.c, name + L": reels");
        Check(Enabled(form, ID_RESET), name + L": r e s e t disabled");
    }
    // Without movement over the surface the reels keep their values: the next
    // spin scores the same outcome (4 1 4: +300) again.
    Reset(game);
    SetText(form, ID_MONEY, L"0");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"300", L"repeated spin 4 1 4: money");
    ExitGame(game);
    Finish(game);
}

// r e s e t: costs 50, re-arms PLAY!, keeps the message; a disabled button takes no click.
void ScenarioReset(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    SetReels(form, L"2", L"2", L"2");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"500", L"money after three 2s");
    Reset(game);
    CheckText(Text(form, ID_MONEY), L"450", L"money after reset");
    CheckText(Text(form, ID_MESSAGE), kGood, L"message after reset");
    Check(Enabled(form, ID_PLAY), L"PLAY! not enabled by reset");
    Check(Enabled(form, ID_RESET), L"r e s e t not enabled after reset");
    // Three more resets in a row: -150, PLAY! stays enabled.
    for (int i = 0; i < 3; ++i) Reset(game);
    CheckText(Text(form, ID_MONEY), L"300", L"money after three more resets");
    Check(Enabled(form, ID_PLAY), L"PLAY! not enabled after repeated resets");
    // Money 50 with "Неплохая игра", then reset: 0, the message stays.
    SetText(form, ID_MONEY, L"-250");
    SetReels(form, L"3", L"3", L"1");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"50", L"money before the last reset");
    CheckText(Text(form, ID_MESSAGE), kGood, L"message before the last reset");
    Reset(game);
    CheckText(Text(form, ID_MONEY), L"0", L"money after the last reset");
    CheckText(Text(form, ID_MESSAGE), kGood, L"message after the last reset");
    // After a spin PLAY! is disabled: a click on it does nothing. (Last: the
    // pointer over a disabled button is over the surface and rolls the reels.)
    SetReels(form, L"4", L"4", L"4");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"1000", L"money after three 4s");
    MouseClick(Item(form, ID_PLAY));
    InputSync(game);
    CheckText(Text(form, ID_MONEY), L"1000", L"money after a click on the disabled PLAY!");
    Check(!Enabled(form, ID_PLAY), L"PLAY! enabled by a click on it");
    MouseTo({0, 0});
    ExitGame(game);
    Finish(game);
}

// The About box: modal over the game, closed by OK, Enter and Esc.
void ScenarioAbout(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    // Closed by a click on OK, by Enter from the keyboard after a click on Exit
    // (which is lost while the box is open), by Esc and by Enter.
    const wchar_t* const ways[] = {L"OK", L"Exit, then Enter", L"Esc", L"Enter"};
    for (const wchar_t* way : ways) {
        Click(form, ID_ABOUT);
        HWND about = WaitForAbout(game);
        if (!about) {
            Fail(L"the About box did not open");
            break;
        }
        Check(WaitFor([&] { return Focus(game.thread) == GetDlgItem(about, ID_CMD_OK); }, 10000),
              L"the focus is not on OK");
        Check(!IsWindowEnabled(form), L"the game window takes input under the About box");
        Check(GetWindow(about, GW_OWNER) == form, L"the About box is not owned by the game window");
        LONG style = GetWindowLongW(about, GWL_STYLE);
        Check(!(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)),
              L"the About box has a control box or a sizing frame");
        if (lstrcmpW(way, L"OK") == 0) {
            CheckText(Text(GetDlgItem(about, ID_LBL_TITLE)), L"Brevado", L"lblTitle");
            CheckText(Text(GetDlgItem(about, ID_LBL_VERSION)), L"Version 1.1", L"lblVersion");
            CheckText(Text(GetDlgItem(about, ID_LBL_DESCRIPTION)), kRules, L"lblDescription");
            std::wstring credit = Text(GetDlgItem(about, ID_LBL_DISCLAIMER));
            const std::wstring tail = L"   Приятной игры!";
            Check(credit.size() > tail.size() &&
                      credit.compare(credit.size() - tail.size(), tail.size(), tail) == 0,
                  L"lblDisclaimer does not end with three spaces and \"Приятной игры!\"");
            CheckText(Text(GetDlgItem(about, ID_CMD_OK)), L"OK", L"cmdOK");
            // Centred on the game window.
            RECT a, f;
            GetWindowRect(about, &a);
            GetWindowRect(form, &f);
            int dx = (a.left + a.right) - (f.left + f.right),
                dy = (a.top + a.bottom) - (f.top + f.bottom);
            Check(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
                  L"the About box is not centred on the game");
            PostMessageW(GetDlgItem(about, ID_CMD_OK), BM_CLICK, 0, 0);
        } else if (lstrcmpW(way, L"Exit, then Enter") == 0) {
            // Input is handled in order: when Enter has closed the box, the click on
            // Exit before it has been handled, while the game window was disabled.
            MouseClick(Item(form, ID_EXIT));
            SendInputs({KeyInput(VK_RETURN, false), KeyInput(VK_RETURN, true)});
        } else {
            // Last, as taking the screenshot can disturb what has the keyboard.
            if (lstrcmpW(way, L"Enter") == 0) Shot(L"brevado-about");
            Key(game, lstrcmpW(way, L"Enter") == 0 ? VK_RETURN : VK_ESCAPE);
        }
        Check(WaitFor([&] { return !IsWindow(about); }, 10000),
              std::wstring(way) + L" did not close the About box");
        Check(WaitFor([&] { return IsWindowEnabled(form) != FALSE; }, 10000),
              L"the game window is still disabled after the About box");
        MouseTo({0, 0});
        Sync(game);
        Check(IsWindow(form) && WaitForSingleObject(game.process.hProcess, 0) == WAIT_TIMEOUT,
              L"the game ended while the About box was open");
    }
    Check(WaitFor([&] { return Focus(game.thread) == Item(form, ID_ABOUT); }, 10000),
          L"the focus did not return to the About button");
    CheckText(Text(form, ID_MONEY), L"000 000", L"money after the About box");
    ExitGame(game);
    Finish(game);
}

// Reel pictures come from c:\Brevado: the right file per value, the back picture
// file after reset.
void ScenarioPictures(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    const int boxes[] = {ID_PIC1, ID_PIC2, ID_PIC3};
    unsigned long long stored[3];
    for (int i = 0; i < 3; ++i) stored[i] = ScreenPicture(Item(form, boxes[i]));
    Check(stored[0] == stored[1] && stored[1] == stored[2],
          L"the reels start with different pictures");

    // What each value's picture looks like: spin 1 2 3, then 4 4 4.
    std::map<int, unsigned long long> look;
    SetReels(form, L"1", L"2", L"3");
    Spin(game);
    WaitFor([&] { return ScreenPicture(Item(form, ID_PIC3)) != stored[2]; }, 10000);
    Shot(L"brevado-spin");
    for (int i = 0; i < 3; ++i) look[i + 1] = ScreenPicture(Item(form, boxes[i]));
    Reset(game);
    SetReels(form, L"4", L"4", L"4");
    Spin(game);
    WaitFor([&] { return ScreenPicture(Item(form, ID_PIC1)) != look[1]; }, 10000);
    look[4] = ScreenPicture(Item(form, ID_PIC1));
    Shot(L"brevado-jackpot");
    RECT client;
    GetClientRect(Item(form, ID_PIC1), &client);
    for (int v = 1; v <= 4; ++v) {
        std::wstring file = L"c:\\Brevado\\" + std::to_wstring(v) + L".wmf";
        Check(look[v] == FilePicture(file.c_str(), client.right, client.bottom),
              L"value " + std::to_wstring(v) + L" does not show " + file);
        Check(look[v] != stored[0], L"value " + std::to_wstring(v) + L" shows the back picture");
        for (int w = v + 1; w <= 4; ++w)
            Check(look[v] != look[w], L"values " + std::to_wstring(v) + L" and " +
                                          std::to_wstring(w) + L" show the same picture");
    }
    // Any value in any reel shows its own picture.
    const int spins[][3] = {{4, 3, 2}, {2, 1, 4}, {3, 4, 1}};
    for (const auto& s : spins) {
        Reset(game);
        SetReels(form, std::to_wstring(s[0]), std::to_wstring(s[1]), std::to_wstring(s[2]));
        Spin(game);
        const unsigned long long want[3] = {look[s[0]], look[s[1]], look[s[2]]};
        Check(ReelsShow(form, want), L"pictures of spin " + std::to_wstring(s[0]) +
                                         std::to_wstring(s[1]) + std::to_wstring(s[2]));
    }
    // Reset shows the back picture file, which is not the stored back picture.
    Reset(game);
    unsigned long long fon = 0;
    WaitFor([&] { return (fon = ScreenPicture(Item(form, ID_PIC1))) != look[3]; }, 10000);
    const unsigned long long backs[3] = {fon, fon, fon};
    Check(ReelsShow(form, backs), L"reset did not show one back picture in all reels");
    Check(fon == FilePicture(L"c:\\Brevado\\fon.jpg", client.right, client.bottom) &&
              fon != stored[0],
          L"reset did not show fon.jpg");
    // A value that is no number leaves its reel's picture.
    SetReels(form, L"x", L"2", L"y");
    Spin(game);
    const unsigned long long mixed[3] = {fon, look[2], fon};
    Check(ReelsShow(form, mixed), L"a reel without a number changed its picture");
    ExitGame(game);
    Finish(game);
}

// Missing and unreadable picture files leave the pictures as they were. Each
// spin also loads one readable picture: once it shows, the reels have been
// drawn anew, and those without a readable file must still show what they did.
void ScenarioMissing(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    HWND form = game.form;
    unsigned long long stored = ScreenPicture(Item(form, ID_PIC1));
    // In c:\Brevado only 1.wmf is readable; 2.wmf and fon.jpg hold no picture, 3
    // and 4 are missing (the calling script arranges this).
    SetReels(form, L"2", L"3", L"1");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"-200", L"money after 2 3 1");
    unsigned long long coins = 0;
    Check(WaitFor([&] { return (coins = ScreenPicture(Item(form, ID_PIC3))) != stored; }, 10000),
          L"1.wmf did not show");
    const unsigned long long first[3] = {stored, stored, coins};
    Check(ReelsShow(form, first), L"an unreadable or missing picture changed a reel");
    // Reset cannot read fon.jpg: the reels keep their pictures, the coins too.
    Reset(game);
    CheckText(Text(form, ID_MONEY), L"-250", L"money after reset");
    SetReels(form, L"1", L"2", L"4");
    Spin(game);
    CheckText(Text(form, ID_MONEY), L"-450", L"money after 1 2 4");
    Check(WaitFor([&] { return ScreenPicture(Item(form, ID_PIC1)) == coins; }, 10000),
          L"1.wmf did not show in reel 1");
    const unsigned long long second[3] = {coins, stored, coins};
    Check(ReelsShow(form, second), L"reset without fon.jpg changed a reel");
    ExitGame(game);
    Finish(game);
}

} // namespace gamedriver
