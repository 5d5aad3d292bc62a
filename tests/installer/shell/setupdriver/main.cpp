// setupdriver: drives Tolvane.exe under test by window messages, as a user
// would, and checks what a user would see. Also the two helpers the tests
// need inside the prefix: a watcher for the end of the session, and a reader
// of shortcut files.
//
//   setupdriver wizard|unattended|volume|fatal [key=value...]   (see scenarios.h)
//   setupdriver watch FILE     writes FILE when the session is asked to end
//   setupdriver readlink FILE  prints the target and working folder of a link
//   setupdriver resources FILE checks the icon, version and page templates
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "installer/shell/win32/resource.h"
#include "tests/installer/shell/setupdriver/driver.h"
#include "tests/installer/shell/setupdriver/scenarios.h"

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

// What the program file carries besides code: the one icon group 710 with a
// 32 x 32 and a 16 x 16 image in 16 colours, the version information, and
// the page templates' frame (size in dialog units, font, styles, no caption).
BOOL CALLBACK CountResource(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Resource types by number: 14 icon group, 5 dialog.
int CheckResources(const wchar_t* file) {
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        Check(false, L"the program file loads as data");
        return 1;
    }
    int groups = 0;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), CountResource,
                       reinterpret_cast<LONG_PTR>(&groups));
    CheckNumber(groups, 1, L"icon groups");
    HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(IDI_TOLVANE), MAKEINTRESOURCEW(14));
    Check(icon != nullptr, L"icon group 710");
    if (icon) {
        auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, icon)));
        int count = dir[4] | dir[5] << 8;
        CheckNumber(count, 2, L"images in icon group 710");
        for (int i = 0; i < count && i < 2; ++i) {
            const BYTE* e = dir + 6 + 14 * i; // width, height, colours, ...
            CheckNumber(e[0], i == 0 ? 32 : 16, L"icon image width");
            CheckNumber(e[2], 16, L"icon image colours");
        }
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::string version(size, '\0');
    wchar_t* product = nullptr;
    UINT length = 0;
    Check(size && GetFileVersionInfoW(file, 0, size, version.data()) &&
              VerQueryValueW(version.data(), L"\\StringFileInfo\\041904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &length) &&
              std::wstring(product) == L"Tolvane",
          L"version information names the product Tolvane");
    for (int id : {IDD_WELCOME, IDD_FOLDER, IDD_COPY, IDD_FINISH}) {
        HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
        if (!res) {
            Check(false, L"dialog " + std::to_wstring(id));
            continue;
        }
        // The extended template: version 1, signature 0xFFFF, help id, extended
        // style, style, item count, position and size, menu, class, caption,
        // then the font: points, weight, italic and character set, face.
        auto* t = static_cast<const WORD*>(LockResource(LoadResource(module, res)));
        std::wstring name = L"dialog " + std::to_wstring(id);
        if (t[0] != 1 || t[1] != 0xFFFF) {
            Check(false, name + L" is an extended template");
            continue;
        }
        DWORD style = t[6] | static_cast<DWORD>(t[7]) << 16;
        const DWORD want = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION |
                           WS_SYSMENU | DS_SETFONT;
        Check((style & want) == want, name + L" styles");
        Check(t[11] == 250 && t[12] == 120, name + L" is 250 x 120");
        const WORD* p = t + 13;
        for (int field = 0; field < 2; ++field) { // menu and class: none
            if (*p == 0xFFFF)
                p += 2;
            else
                while (*p++) {}
        }
        Check(*p == 0, name + L" has no caption text");
        ++p;
        WORD points = *p++;
        ++p; // weight
        BYTE charset = static_cast<BYTE>(*p++ >> 8);
        std::wstring face(reinterpret_cast<const wchar_t*>(p));
        Check(points == 8 && face == L"MS Sans Serif",
              name + L" font: " + face + L" " + std::to_wstring(points));
        CheckNumber(charset, RUSSIAN_CHARSET, name + L" font character set");
    }
    FreeLibrary(module);
    return Failures() ? 1 : 0;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: setupdriver wizard|unattended|volume|fatal [key=value...]\n"
                             "       setupdriver watch FILE | readlink FILE | resources FILE\n");
        return 64;
    }
    std::wstring command = argv[1];
    if (command == L"watch" && argc == 3) return Watch(argv[2]);
    if (command == L"readlink" && argc == 3) return ReadLink(argv[2]);
    if (command == L"resources" && argc == 3) return CheckResources(argv[2]);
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
    if (command == L"volume") return RunVolumePrompt(options);
    return 64;
}
