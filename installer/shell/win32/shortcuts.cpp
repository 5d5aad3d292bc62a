// Start-menu and desktop shortcuts, written through the shell-link object.
// Every failure is silent: that shortcut is simply not made.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "installer/shell/shortcut_paths.h"
#include "installer/shell/win32/tolvane.h"

namespace {

// The file-system path of a special folder, or false.
bool SpecialFolderPath(int folder, char (&path)[MAX_PATH]) {
    LPITEMIDLIST item = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &item)) || !item) return false;
    BOOL ok = SHGetPathFromIDListA(item, path);
    CoTaskMemFree(item);
    return ok != FALSE;
}

} // namespace

void CreateShortcuts() {
    char desktop[MAX_PATH] = "";
    char programs[MAX_PATH] = "";
    bool haveDesktop = SpecialFolderPath(CSIDL_DESKTOP, desktop);
    bool havePrograms = State.CreateStartMenu && SpecialFolderPath(CSIDL_PROGRAMS, programs);
    ShortcutPlan plan =
        PlanShortcuts(State, haveDesktop ? desktop : nullptr, havePrograms ? programs : nullptr);
    // One make-directory call: an existing folder is fine, missing
    // intermediate folders are not made (and its links then fail).
    if (plan.makeGroupFolder) CreateDirectoryA(plan.groupFolder.c_str(), nullptr);
    for (const ShellLinkJob& job : plan.links)
        CreateShellLink(job.target.c_str(), job.linkFile.c_str(), job.workingFolder.c_str());
}

int CreateShellLink(const char* target, const char* linkFile, const char* workingFolder) {
    // Called for every link; an already initialised library counts as success.
    if (FAILED(CoInitialize(nullptr))) return 0;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return 0;
    link->SetPath(target);
    link->SetWorkingDirectory(workingFolder);
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        link->Release();
        return 0;
    }
    wchar_t widePath[MAX_PATH];
    int saved = 0;
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, linkFile, -1, widePath, MAX_PATH) > 0)
        saved = SUCCEEDED(file->Save(widePath, TRUE)) ? 1 : 0;
    file->Release();
    link->Release();
    return saved;
}
