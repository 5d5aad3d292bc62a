// The texts fit: every text the game window and the About box show, measured
// in the game's process in its control's own font (text_probe.h), against the
// room the control's layout gives it. A label shows as many lines as its
// height holds (at least one); a command button one line inside its raised
// edge. Each measurement is reported as a "FIT" line.

#include <algorithm>
#include <string>

#include "tests/game/gamedriver/driver.h"
#include "tests/game/gamedriver/scenarios.h"
#include "tests/game/gamedriver/text_probe.h"

namespace gamedriver {
namespace {

struct Probe {
    HMODULE dll = nullptr;
    HHOOK hook = nullptr;
    HANDLE memory = nullptr;
    TextProbeResult* result = nullptr;
    UINT message = 0;
    LONG request = 0;
};

// textprobe.dll lies beside the driver.
std::wstring ProbeLibrary() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"textprobe.dll";
}

bool StartProbe(const Game& game, Probe& probe) {
    probe.memory = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(TextProbeResult), kTextProbeMemory);
    if (probe.memory) {
        probe.result = static_cast<TextProbeResult*>(
            MapViewOfFile(probe.memory, FILE_MAP_WRITE, 0, 0, sizeof(TextProbeResult)));
    }
    probe.dll = LoadLibraryW(ProbeLibrary().c_str());
    FARPROC found = probe.dll ? GetProcAddress(probe.dll, kTextProbeHook) : nullptr;
    auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(found));
    if (hook) probe.hook = SetWindowsHookExW(WH_GETMESSAGE, hook, probe.dll, game.thread);
    probe.message = RegisterWindowMessageW(kTextProbeMessage);
    Check(probe.result && probe.hook, L"cannot put the text probe into the game");
    return probe.result && probe.hook;
}

void StopProbe(Probe& probe) {
    if (probe.hook) UnhookWindowsHookEx(probe.hook);
    if (probe.result) UnmapViewOfFile(probe.result);
    if (probe.memory) CloseHandle(probe.memory);
    if (probe.dll) FreeLibrary(probe.dll);
}

// The control's text as it is now, measured in the game.
bool Measure(Probe& probe, HWND control, int width, TextProbeResult* out) {
    LONG request = ++probe.request;
    PostMessageW(control, probe.message, static_cast<WPARAM>(width), request);
    if (!WaitFor([&] { return probe.result->request == request; }, 10000)) return false;
    MemoryBarrier();
    *out = *probe.result;
    return true;
}

bool IsButton(HWND control) {
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    return lstrcmpiW(cls, L"Button") == 0;
}

// The control's text stays on the lines of its layout.
void CheckFits(Probe& probe, HWND window, int id, const std::wstring& name) {
    HWND control = Item(window, id);
    RECT client;
    GetClientRect(control, &client);
    bool button = IsButton(control);
    int room = button ? client.right - 2 * GetSystemMetrics(SM_CXEDGE) : client.right;
    TextProbeResult m;
    if (!Measure(probe, control, room, &m) || m.lineHeight <= 0) {
        Fail(L"no measurement of " + name);
        return;
    }
    int lines = m.wrappedHeight / m.lineHeight;
    int rows = button ? 1 : std::max(1, static_cast<int>(client.bottom) / m.lineHeight);
    std::wstring what = name + L" \"" + Text(control) + L"\" in " + m.face + L" " +
                        std::to_wstring(m.weight) + L": " + std::to_wstring(m.width) +
                        L" px on one line; " + std::to_wstring(lines) + L" of " +
                        std::to_wstring(rows) + L" lines within " + std::to_wstring(room) + L" px";
    Say(L"FIT " + what);
    bool fits = m.wrappedWidth <= room && lines <= rows && (!button || m.width <= room);
    Check(fits, L"does not fit: " + what);
}

// Each message of the money table, as a spin brings it about.
void CheckMessages(const Game& game, Probe& probe) {
    struct Row {
        const wchar_t* money;
        const wchar_t *a, *b, *c;
        const wchar_t* message;
        const wchar_t* shot;
    };
    const Row rows[] = {
        {L"-4800", L"1", L"2", L"3", kLost, L"brevado-message-lost"},
        {L"0", L"1", L"2", L"3", kWinBack, L"brevado-message-win-back"},
        {L"0", L"2", L"2", L"2", kGood, L"brevado-message-good"},
        {L"4500", L"2", L"2", L"2", kGreat, L"brevado-message-great"},
        {L"5000", L"4", L"4", L"4", kTalent, L"brevado-message-talent"},
    };
    HWND form = game.form;
    for (const Row& row : rows) {
        if (!Enabled(form, ID_PLAY)) Reset(game);
        SetText(form, ID_MONEY, row.money);
        SetReels(form, row.a, row.b, row.c);
        if (!Spin(game)) continue;
        CheckText(Text(form, ID_MESSAGE), row.message,
                  L"message after a spin from " + std::wstring(row.money));
        CheckFits(probe, form, ID_MESSAGE, L"message");
        CheckFits(probe, form, ID_MONEY, L"money");
        Shot(row.shot);
    }
}

// The money as the game writes it, up to the six digits the start caption
// "000 000" makes room for: the widest are six equal digits after a minus.
void CheckMoney(const Game& game, Probe& probe) {
    std::wstring start = Text(game.form, ID_MONEY);
    for (wchar_t digit = L'1'; digit <= L'9'; ++digit) {
        SetText(game.form, ID_MONEY, L"-" + std::wstring(6, digit));
        CheckFits(probe, game.form, ID_MONEY, L"money");
    }
    SetText(game.form, ID_MONEY, start);
}

void CheckAboutBox(const Game& game, Probe& probe) {
    Click(game.form, ID_ABOUT);
    HWND about = WaitForAbout(game);
    if (!about) {
        Fail(L"the About box did not open");
        return;
    }
    CheckFits(probe, about, ID_LBL_TITLE, L"lblTitle");
    CheckFits(probe, about, ID_LBL_VERSION, L"lblVersion");
    CheckFits(probe, about, ID_LBL_DESCRIPTION, L"lblDescription");
    CheckFits(probe, about, ID_LBL_DISCLAIMER, L"lblDisclaimer");
    CheckFits(probe, about, ID_CMD_OK, L"cmdOK");
    PostMessageW(GetDlgItem(about, ID_CMD_OK), BM_CLICK, 0, 0);
    Check(WaitFor([&] { return !IsWindow(about); }, 10000), L"OK did not close the About box");
    Check(WaitFor([&] { return IsWindowEnabled(game.form) != FALSE; }, 10000),
          L"the game window is still disabled after the About box");
}

} // namespace

void ScenarioTextFit(const std::wstring& exe) {
    Game game;
    if (!Launch(exe, game)) return;
    Probe probe;
    if (StartProbe(game, probe)) {
        HWND form = game.form;
        CheckFits(probe, form, ID_MESSAGE, L"message");
        CheckFits(probe, form, ID_LABEL1, L"Label1");
        CheckFits(probe, form, ID_MONEY, L"money");
        CheckFits(probe, form, ID_PLAY, L"play");
        CheckFits(probe, form, ID_RESET, L"reset");
        CheckFits(probe, form, ID_ABOUT, L"About");
        CheckFits(probe, form, ID_EXIT, L"Exit");
        CheckMessages(game, probe);
        CheckMoney(game, probe);
        CheckAboutBox(game, probe);
    }
    StopProbe(probe);
    ExitGame(game);
    Finish(game);
}

} // namespace gamedriver
