// setupdriver: drives Tolvane.exe under test by window messages, as a user
// would, and checks what a user would see. Also the two helpers the tests
// need inside the prefix: a watcher for the end of the session, and a reader
// of shortcut files.
//
//   setupdriver wizard|unattended|fatal [key=value...]   (see scenarios.h)
//   setupdriver watch FILE     writes FILE when the session is asked to end
//   setupdriver readlink FILE  prints the target and working folder of a link
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "tools/setupdriver/driver.h"
#include "tools/setupdriver/scenarios.h"

namespace {

std::wstring watchFile;

void Append(const char* line) {
    HANDLE f = CreateFileW(watchFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(f, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    FlushFileBuffers(f);
    CloseHandle(f);
}

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION: Append("query-end-session\n"); return TRUE;
        case WM_ENDSESSION: Append(wParam ? "end-session\n" : "end-session cancelled\n"); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A hidden top-level window: the end of the session asks every such window
// whether it may end, so its first message is the proof of a restart request.
int Watch(const wchar_t* file) {
    watchFile = file;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WatcherProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SetupDriverWatcher";
    RegisterClassW(&wc);
    if (!CreateWindowExW(0, wc.lpszClassName, L"watcher", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                         nullptr, wc.hInstance, nullptr))
        return 1;
    std::printf("watching\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

// The host reads the paths in UTF-8, whatever the ANSI code page.
std::string AnsiToUtf8(const char* text) {
    wchar_t wide[MAX_PATH * 2];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH * 2) <= 0) return "";
    char bytes[MAX_PATH * 4];
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr) <= 0)
        return "";
    return bytes;
}

int ReadLink(const wchar_t* file) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        std::printf("no shell link object\n");
        return 1;
    }
    IPersistFile* persist = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (!persist || FAILED(persist->Load(file, STGM_READ))) {
        std::printf("cannot load the link\n");
        return 1;
    }
    char target[MAX_PATH] = "", folder[MAX_PATH] = "";
    link->GetPath(target, MAX_PATH, nullptr, 0);
    link->GetWorkingDirectory(folder, MAX_PATH);
    std::printf("target=%s\nworkdir=%s\n", AnsiToUtf8(target).c_str(), AnsiToUtf8(folder).c_str());
    persist->Release();
    link->Release();
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: setupdriver wizard|unattended|fatal [key=value...]\n"
                             "       setupdriver watch FILE | readlink FILE\n");
        return 64;
    }
    std::wstring command = argv[1];
    if (command == L"watch" && argc == 3) return Watch(argv[2]);
    if (command == L"readlink" && argc == 3) return ReadLink(argv[2]);
    Options options;
    for (int i = 2; i < argc; ++i) {
        std::wstring arg = argv[i];
        size_t eq = arg.find(L'=');
        if (eq == std::wstring::npos) return 64;
        options[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    if (command == L"wizard") return RunWizard(options);
    if (command == L"unattended") return RunUnattended(options);
    if (command == L"fatal") return RunFatal(options);
    return 64;
}
