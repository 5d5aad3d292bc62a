/*
 * Starts one program, finds its windows from outside by process id and dialog contents, reads them
 * with messages, acts on them and logs a line per check. Launch has to come first, since it fills
 * the process record that window searches and exit waits rely on. A failed check is counted and
 * the run goes on, while a window that stays away or a program that stops answering ends it
 * through Abort. WaitForDialog polls FindDialog through WaitUntil, which also notices when the
 * program has ended. Clicks are posted, so callers have to wait for their effect before reading
 * it.
 */
#include "tests/installer/shell/setupdriver/driver.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "installer/shell/win32/resource.h"

namespace {

int failureCount = 0;
// All zero until Launch fills it. The null process handle tells Abort that there is nothing to
// stop, and dwProcessId is what ties a window to the program.
PROCESS_INFORMATION program = {};
constexpr DWORD kWaitMs = 30000;
constexpr DWORD kPollMs = 50;
constexpr UINT kSendTimeoutMs = 10000;

// Stdout is a pipe to the host; UTF-8 keeps the Russian texts readable there.
void WriteUtf8(const std::wstring& text) {
    // The first call only measures. With -1 as length the count includes the terminator: "ok"
    // gives n = 3, so 3 - 1 = 2 bytes are written below. A failed conversion gives 0, and the
    // one-byte buffer then writes nothing.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
    std::fwrite(bytes.c_str(), 1, bytes.size() - 1, stdout);
    std::fflush(stdout);
}

// Visible text: line feeds and CR shown as escapes, so one check is one line.
std::wstring Shown(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L"\\n";
        else if (c == L'\r')
            out += L"\\r";
        else
            out += c;
    }
    return out + L"\"";
}

LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &result))
        Abort(L"the program does not answer window messages");
    return static_cast<LRESULT>(result);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

bool HasItem(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }

// Which of the program's dialogs this is, told by the controls it holds.
bool IsKind(HWND dialog, DialogKind kind) {
    bool page = HasItem(dialog, IDC_WARNING) || HasItem(dialog, IDC_INSTALL_PATH) ||
                HasItem(dialog, IDC_PROGRESS) || HasItem(dialog, IDC_FINISH_TEXT);
    switch (kind) {
    case DialogKind::kWelcome: return HasItem(dialog, IDC_WARNING);
    case DialogKind::kFolder: return HasItem(dialog, IDC_INSTALL_PATH);
    case DialogKind::kCopy: return HasItem(dialog, IDC_PROGRESS);
    case DialogKind::kFinish: return HasItem(dialog, IDC_FINISH_TEXT);
    case DialogKind::kFolderBrowser:
        return !page && HasItem(dialog, IDCANCEL) &&
               FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    case DialogKind::kMessageBox:
        // The catch-all: a dialog of the program with neither a page control nor a tree view. A
        // new page without one of the ids above would be taken for a message box.
        return !page && !FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    }
    return false;
}

struct Search {
    DialogKind kind;
    HWND owner;
    HWND found;
};

// EnumWindows callback: TRUE moves on to the next window, FALSE stops the search with the match
// stored in Search.
BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != program.dwProcessId || !IsWindowVisible(window)) return TRUE;
    if (ClassOf(window) != L"#32770" || !IsKind(window, s->kind)) return TRUE;
    // A null owner accepts any. When one is given, a box raised by another window is passed over,
    // which keeps the wait going.
    if (s->owner && GetWindow(window, GW_OWNER) != s->owner) return TRUE;
    s->found = window;
    return FALSE;
}

// Unlike MatchDialog this accepts a hidden window, so a background that is found need not be
// visible yet.
BOOL CALLBACK MatchBackground(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != program.dwProcessId || ClassOf(window) != L"TolvaneWindowClass") return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

const wchar_t* KindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::kWelcome: return L"the welcome page";
    case DialogKind::kFolder: return L"the folder page";
    case DialogKind::kCopy: return L"the copy page";
    case DialogKind::kFinish: return L"the finish page";
    case DialogKind::kMessageBox: return L"a message box";
    case DialogKind::kFolderBrowser: return L"the folder browser";
    }
    return L"?";
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == program.dwProcessId && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The program's thread answers a sent message only between other messages,
// so two round trips make sure the paint messages queued before have run.
void LetProgramPaint() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (int round = 0; round < 2; ++round)
        for (HWND w : windows) {
            DWORD_PTR ignored;
            SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
        }
    // The X server draws what Wine sent it in its own time.
    Sleep(300);
}

} // namespace

void Log(const std::wstring& line) { WriteUtf8(line + L"\n"); }

void Check(bool ok, const std::wstring& what) {
    if (!ok) ++failureCount;
    Log((ok ? L"ok   " : L"FAIL ") + what);
}

void CheckText(const std::wstring& got, const std::wstring& want, const std::wstring& what) {
    if (got == want) {
        Check(true, what + L": " + Shown(got));
        return;
    }
    Check(false, what + L": got " + Shown(got) + L", want " + Shown(want));
}

void CheckNumber(long got, long want, const std::wstring& what) {
    Check(got == want,
          what + L": got " + std::to_wstring(got) + L", want " + std::to_wstring(want));
}

int Failures() { return failureCount; }

// Status 1 comes from the driver; 99 is what the stopped program gets as its own exit code. Before
// Launch the handle is null and only the message and the exit remain.
void Abort(const std::wstring& why) {
    Log(L"FAIL " + why + L" (run stopped)");
    if (program.hProcess) TerminateProcess(program.hProcess, 99);
    std::exit(1);
}

void Launch(const wchar_t* commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets the buffer of a copy and not the
    // caller's constant.
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &program))
        Abort(L"cannot start " + line);
    Log(L"---- started " + line);
}

DWORD ProgramId() { return program.dwProcessId; }

// With ms = 0 this is a plain test of whether the program has ended, as WaitUntil uses it.
// exitCode is written only when true is returned.
bool WaitForExit(DWORD ms, DWORD* exitCode) {
    if (WaitForSingleObject(program.hProcess, ms) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(program.hProcess, exitCode);
    return true;
}

HWND FindDialog(DialogKind kind, HWND owner) {
    Search s = {kind, owner, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitForDialog(DialogKind kind, HWND owner) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(kind, owner)) != nullptr; },
              std::wstring(L"waiting for ") + KindName(kind));
    return found;
}

// The condition is tested before the program's exit, so one that already holds wins even if the
// program has just ended. An ended program stops the run at once with its status, not after the
// full 30 s.
void WaitUntil(const std::function<bool()>& done, const std::wstring& what) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        if (done()) return;
        DWORD code = 0;
        if (WaitForExit(0, &code))
            Abort(what + L": the program ended, status " + std::to_wstring(code));
        Sleep(kPollMs);
    }
    Abort(what + L": timed out");
}

HWND BackgroundWindow() {
    HWND found = nullptr;
    EnumWindows(MatchBackground, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring Text(HWND window) {
    // A marker instead of an abort, so a missing window shows up as a mismatch in CheckText.
    if (!window) return L"<no window>";
    // The text may change between the two messages, so the smaller of both counts is kept. For
    // "Tolvane" length is 7, the buffer holds 8 with the terminator, and 7 characters remain.
    auto length = static_cast<size_t>(SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    auto got = static_cast<size_t>(
        SendWithTimeout(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
    text.resize(got < length ? got : length);
    return text;
}

std::wstring ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? Text(item) : L"<no control " + std::to_wstring(id) + L">";
}

bool ItemExists(HWND dialog, int id) { return HasItem(dialog, id); }

bool ItemVisible(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item && IsWindowVisible(item);
}

bool ItemChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item && SendWithTimeout(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int ProgressPosition(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<int>(SendWithTimeout(item, PBM_GETPOS, 0, 0)) : -1;
}

// The default button's own style tells it; the dialog's default id does not
// always (a message box reports 1 whatever its default is).
bool IsDefaultButton(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item && (GetWindowLongW(item, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

std::wstring MessageBoxText(HWND box) {
    // The longest static text that is not an icon is the message.
    std::wstring best;
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(box, child, L"Static", nullptr)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
        std::wstring text = Text(child);
        if (text.size() > best.size()) best = text;
    }
    return best;
}

void Click(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) Abort(L"no control " + std::to_wstring(id) + L" to click");
    // Posted: the click may open a nested modal page that returns much later.
    PostMessageW(item, BM_CLICK, 0, 0);
}

void Type(HWND dialog, int id, const std::wstring& text) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) Abort(L"no control " + std::to_wstring(id) + L" to type into");
    // Sent and not posted: the field has handled the new text when this returns, and the pointer
    // to it stays valid for the whole call.
    SendWithTimeout(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted like a click, because closing may open a confirmation box that keeps the program's
// handler busy until it is answered.
void CloseBox(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

void Screenshot(const std::wstring& name) {
    wchar_t script[1024], folder[1024];
    if (!GetEnvironmentVariableW(L"WINE_SCREENSHOT", script, 1024) ||
        !GetEnvironmentVariableW(L"WINE_SCREENSHOT_DIR", folder, 1024))
        return;
    LetProgramPaint();
    // Wine starts host programs directly, but fills in no handles (what it
    // leaves there must not be closed); the script renames the picture into
    // place when it is complete, so the driver waits for that name (host
    // paths are on drive Z:).
    std::wstring out = std::wstring(folder) + L"/" + name + L".png";
    // The script gets the host path, while the driver looks for the same file through drive Z:.
    // For /tmp/p/a.png that is Z:\tmp\p\a.png.
    std::wstring seen = L"Z:" + out;
    for (wchar_t& c : seen)
        if (c == L'/') c = L'\\';
    // A picture left from an earlier run would satisfy the wait below at once.
    DeleteFileW(seen.c_str());
    std::wstring line = L"/bin/bash \"" + std::wstring(script) + L"\" \"" + out + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION shot = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &shot)) {
        // Missing pictures are notes and not failures: they do not touch failureCount, here or in
        // the timeout below.
        Log(L"note: no screenshot " + name);
        return;
    }
    for (DWORD waited = 0; GetFileAttributesW(seen.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += kPollMs) {
        if (waited >= kWaitMs) {
            Log(L"note: screenshot " + name + L" did not appear");
            return;
        }
        Sleep(kPollMs);
    }
    Log(L"shot " + name);
}
