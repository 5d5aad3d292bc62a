#include "installer/shell/win32/window_host.h"

#include <commctrl.h>

#include "installer/shell/win32/resource.h"
#include "installer/shell/win32/tolvane.h"

namespace {

const wchar_t kErrorCaption[] = L"Ошибка";

} // namespace

void WindowHost::ShowError(const char* utf8Text) {
    MessageBoxW(owner_, Utf8ToWide(utf8Text).c_str(), kErrorCaption, MB_ICONERROR | MB_OK);
}

void WindowHost::SetProgressText(const char* utf8Format, const char* pathBytes) {
    // Paths are the engine's bytes in the ANSI code page; the format is ours.
    SetDlgItemTextW(owner_, IDC_PROGRESS_TEXT, FormatUtf8WithAnsi(utf8Format, pathBytes).c_str());
}

void WindowHost::SetProgressBar(int percent) {
    SendDlgItemMessageW(owner_, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

bool WindowHost::IsRemovableDrive(int drive) {
    char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_REMOVABLE;
}

bool WindowHost::AskForNextVolume(const char* utf8Format, const char* pathBytes) {
    // A request to the user, not an error: Retry opens the volume again,
    // Cancel gives it up like a missing volume.
    return MessageBoxW(owner_, FormatUtf8WithAnsi(utf8Format, pathBytes).c_str(), L"Tolvane",
                       MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY;
}

void WindowHost::TellFatal(const char* utf8Text) {
    if (!utf8Text || !*utf8Text) return;
    MessageBoxW(owner_, Utf8ToWide(utf8Text).c_str(), kErrorCaption, MB_ICONERROR | MB_OK);
}
