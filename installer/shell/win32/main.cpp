// Start-up, the two install paths and the install sequence they share.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "installer/extract/engine.h"
#include "installer/shell/command_line.h"
#include "installer/shell/win32/resource.h"
#include "installer/shell/win32/tolvane.h"
#include "installer/shell/win32/window_host.h"

InstallState State;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandTail, int showCommand);

// The runtime's start-up calls main; it hands WinMain the instance, the
// command line without the program name, and show command 1, and the process
// ends with WinMain's result.
int main() {
    char* tail = const_cast<char*>(CommandLineTail(GetCommandLineA()));
    return WinMain(GetModuleHandleA(nullptr), nullptr, tail, 1);
}

namespace {

void RunUnattended() {
    UpdateWindow(State.MainWindow);
    InstallPackage(State.MainWindow, 0);
    if (State.NeedReboot) {
        RestartWindows();
        return;
    }
    MessageBoxW(State.MainWindow, L"Установка дистрибутива выполнена успешно!", L"Tolvane",
                MB_ICONINFORMATION | MB_OK);
}

int RunWizard() {
    // The copy page's template names the progress-bar class, so it must be
    // registered before any page chain can reach that page.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    DialogBoxParamW(State.Instance, MAKEINTRESOURCEW(IDD_WELCOME), State.MainWindow,
                    WelcomePageProc, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace

// The command line is not interpreted: the settings file is the only input.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    SetInstallDefaults(&State);
    State.Instance = instance;
    if (!RegisterBackgroundClass()) return 0;
    State.MainWindow = CreateBackgroundWindow();
    if (!State.MainWindow) return 0;
    // By its bare name, so from the current folder, not the program's.
    LoadInstallSettings("Tolvane.ini", &State);
    ShowWindow(State.MainWindow, SW_SHOW);
    if (State.AutoSetup) {
        RunUnattended();
        return 0;
    }
    return RunWizard();
}

void InstallPackage(HWND window, int showProgress) {
    // The field keeps one byte beyond a full path for this backslash.
    std::strcat(State.InstallPath, "\\");
    // The engine keeps the host until the process ends: a fatal error reports
    // through it from deep inside the extraction.
    static WindowHost host;
    host.SetOwner(window);
    ExtractInit(&host, showProgress);
    ExtractPackage("data.pkg", State.InstallPath, "*.*");
    ExtractRelease(kReleaseBuffers);
    CreateShortcuts();
}
