// The restart request at the end of an install that needs it. Windows asks
// the running programs to end their sessions; any of them may refuse.
#include <windows.h>

#include "installer/shell/win32/tolvane.h"

namespace {

// The NT family lets a process restart the machine only with the shutdown
// privilege enabled in its token.
void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

void RestartWindows() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) EnableShutdownPrivilege();
    ExitWindowsEx(EWX_REBOOT, 0);
}
