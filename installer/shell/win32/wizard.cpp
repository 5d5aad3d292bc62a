// The four wizard pages. Each page opens the next from its own command
// handler after ending itself, so the pages nest modal loops; every way out
// ends with a close request to the background window.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

#include "installer/shell/caption.h"
#include "installer/shell/win32/resource.h"
#include "installer/shell/win32/tolvane.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "captions are UTF-16");

void SetPageCaption(HWND page, const wchar_t* format) {
    std::wstring name = AnsiToWide(State.ProgramName);
    std::u16string caption = FormatCaption(
        reinterpret_cast<const char16_t*>(format),
        std::u16string_view(reinterpret_cast<const char16_t*>(name.c_str()), name.size()));
    SetWindowTextW(page, reinterpret_cast<const wchar_t*>(caption.c_str()));
}

BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

// The texts are Russian whatever the system's ANSI code page is, but a
// dialog manager that leaves out the template's character set picks the
// face in the system's own one, which under a Western code page has no
// Cyrillic letters. So every control gets the same face and size in the
// Cyrillic set; one font serves every page for the whole run.
void UseCyrillicFont(HWND page) {
    static HFONT font = nullptr;
    if (!font) {
        LOGFONTW face;
        HGDIOBJ own = reinterpret_cast<HGDIOBJ>(SendMessageW(page, WM_GETFONT, 0, 0));
        if (!own || !GetObjectW(own, sizeof face, &face)) return;
        face.lfCharSet = RUSSIAN_CHARSET;
        font = CreateFontIndirectW(&face);
    }
    EnumChildWindows(page, SetChildFont, reinterpret_cast<LPARAM>(font));
}

void ChangePage(HWND page, int templateId, DLGPROC procedure) {
    EndDialog(page, 0);
    DialogBoxParamW(State.Instance, MAKEINTRESOURCEW(templateId), page, procedure, 0);
}

void HideItem(HWND page, int id) { ShowWindow(GetDlgItem(page, id), SW_HIDE); }
void ShowItem(HWND page, int id) { ShowWindow(GetDlgItem(page, id), SW_SHOW); }
void DestroyItem(HWND page, int id) { DestroyWindow(GetDlgItem(page, id)); }

// Paths stay bytes of the ANSI code page; the edit field shows them converted.
void SetItemPath(HWND page, int id, const char* path) {
    SetDlgItemTextW(page, id, AnsiToWide(path).c_str());
}

// At most kInstallPathInput - 1 characters, cut at a character boundary.
void GetItemPath(HWND page, int id, char* path) {
    wchar_t wide[kInstallPathInput];
    GetDlgItemTextW(page, id, wide, static_cast<int>(kInstallPathInput));
    char bytes[kInstallPathInput * 2];
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0) bytes[0] = '\0';
    size_t keep = 0;
    for (size_t i = 0; bytes[i];) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(bytes[i])) && bytes[i + 1] ? 2 : 1;
        if (i + step > kInstallPathInput - 1) break;
        i += step;
        keep = i;
    }
    std::memcpy(path, bytes, keep);
    path[keep] = '\0';
}

// Every page's answer to a close request: ask, and on Yes end the installer.
void ConfirmAbort(HWND page) {
    if (MessageBoxW(page, L"Вы действительно желаете прервать установку?", L"Подтверждение",
                    MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES)
        return;
    EndDialog(page, 0);
    SendMessageW(State.MainWindow, WM_CLOSE, 0, 0);
}

void CloseSelf(HWND page) { SendMessageW(page, WM_CLOSE, 0, 0); }

// Welcome page -------------------------------------------------------------

void OnWelcomeInit(HWND page) {
    UseCyrillicFont(page);
    SetPageCaption(page, L"Установка %s - шаг 1");
}

void OnWelcomeCommand(HWND page, int id) {
    switch (id) {
    case IDC_EXIT: CloseSelf(page); break;
    case IDC_NEXT: ChangePage(page, IDD_FOLDER, FolderPageProc); break;
    }
}

// Folder page --------------------------------------------------------------

void OnFolderInit(HWND page) {
    UseCyrillicFont(page);
    SetPageCaption(page, L"Установка %s - шаг 2");
    SetItemPath(page, IDC_INSTALL_PATH, State.InstallPath);
    CheckDlgButton(page, IDC_START_MENU, State.CreateStartMenu ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_DESKTOP_LINKS, State.CreateDesktopLinks ? BST_CHECKED : BST_UNCHECKED);
    if (!State.CreateStartMenu) HideItem(page, IDC_START_MENU);
    if (State.ShortcutCount == 0) HideItem(page, IDC_DESKTOP_LINKS);
}

// The shell's folder browser. Cancelled or not, the edit field then shows
// InstallPath, so text typed but not yet taken over is replaced.
void BrowseForFolder(HWND page) {
    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info = {};
    info.hwndOwner = page;
    info.pszDisplayName = displayName;
    info.lpszTitle = L"Выберите каталог установки:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    if (item) {
        // The display name stands until the full path replaces it.
        if (WideCharToMultiByte(CP_ACP, 0, displayName, -1, State.InstallPath,
                                static_cast<int>(kInstallPathInput), nullptr, nullptr) <= 0)
            State.InstallPath[0] = '\0';
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(item, path) && std::strlen(path) < kInstallPathInput)
            std::strcpy(State.InstallPath, path);
        CoTaskMemFree(item);
    }
    SetItemPath(page, IDC_INSTALL_PATH, State.InstallPath);
}

void OnFolderCommand(HWND page, int id) {
    switch (id) {
    case IDC_EXIT: CloseSelf(page); break;
    case IDC_BACK:
        GetItemPath(page, IDC_INSTALL_PATH, State.InstallPath);
        ChangePage(page, IDD_WELCOME, WelcomePageProc);
        break;
    case IDC_NEXT:
        // A hidden box still holds the state it was given on opening.
        State.CreateStartMenu = IsDlgButtonChecked(page, IDC_START_MENU) == BST_CHECKED;
        State.CreateDesktopLinks = IsDlgButtonChecked(page, IDC_DESKTOP_LINKS) == BST_CHECKED;
        GetItemPath(page, IDC_INSTALL_PATH, State.InstallPath);
        ChangePage(page, IDD_COPY, CopyPageProc);
        break;
    case IDC_BROWSE: BrowseForFolder(page); break;
    }
}

// Copy page ----------------------------------------------------------------

void OnCopyInit(HWND page) {
    UseCyrillicFont(page);
    SetPageCaption(page, L"Установка %s - шаг 3");
    HideItem(page, IDC_PROGRESS_TEXT);
    HideItem(page, IDC_PROGRESS);
    HideItem(page, IDC_PROGRESS_SPARE);
    HideItem(page, IDC_CANCEL_DONE);
    SendDlgItemMessageW(page, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessageW(page, IDC_PROGRESS_SPARE, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

// From here on the page is one-way: no Back, no Exit, only 504.
void StartCopy(HWND page) {
    SetPageCaption(page, L"Установка %s - шаг 4");
    DestroyItem(page, IDC_BACK);
    DestroyItem(page, IDC_NEXT);
    DestroyItem(page, IDC_EXIT);
    DestroyItem(page, IDC_READY_TEXT);
    ShowItem(page, IDC_PROGRESS);
    ShowItem(page, IDC_CANCEL_DONE);
    ShowItem(page, IDC_PROGRESS_TEXT);
    // The focused button is gone; 504 takes the focus. (DM_SETDEFID cannot
    // be used here: it has the number of this page's private message.)
    SetFocus(GetDlgItem(page, IDC_CANCEL_DONE));
    // The copy blocks the page, so the new controls are painted first.
    UpdateWindow(page);
    SendMessageW(page, WM_START_COPY, 0, 0);
}

void OnCopyCommand(HWND page, int id) {
    switch (id) {
    case IDC_EXIT: CloseSelf(page); break;
    case IDC_BACK: ChangePage(page, IDD_FOLDER, FolderPageProc); break;
    case IDC_NEXT: StartCopy(page); break;
    case IDC_CANCEL_DONE:
        if (State.CopyPending)
            CloseSelf(page);
        else
            ChangePage(page, IDD_FINISH, FinishPageProc);
        break;
    }
}

void OnStartCopy(HWND page) {
    InstallPackage(page, 1);
    SetDlgItemTextW(page, IDC_PROGRESS_TEXT, L"Все файлы скопированы.");
    SetDlgItemTextW(page, IDC_CANCEL_DONE, L"Готово");
    State.CopyPending = 0;
}

// Finish page --------------------------------------------------------------

void OnFinishInit(HWND page) {
    UseCyrillicFont(page);
    SetPageCaption(page, L"Установка %s - шаг 5");
    if (State.NeedReboot) {
        CheckRadioButton(page, IDC_REBOOT_NOW, IDC_REBOOT_LATER,
                         State.RestartNow ? IDC_REBOOT_NOW : IDC_REBOOT_LATER);
        return;
    }
    DestroyItem(page, IDC_REBOOT_TEXT);
    DestroyItem(page, IDC_REBOOT_NOW);
    DestroyItem(page, IDC_REBOOT_LATER);
    SetDlgItemTextW(page, IDC_FINISH_TEXT, L"Инсталляция программы успешно выполнена!");
}

void OnFinishCommand(HWND page, int id) {
    switch (id) {
    case IDC_REBOOT_NOW:
        State.RestartNow = 1;
        CheckRadioButton(page, IDC_REBOOT_NOW, IDC_REBOOT_LATER, IDC_REBOOT_NOW);
        break;
    case IDC_REBOOT_LATER:
        State.RestartNow = 0;
        CheckRadioButton(page, IDC_REBOOT_NOW, IDC_REBOOT_LATER, IDC_REBOOT_LATER);
        break;
    case IDC_EXIT:
        EndDialog(page, 0);
        if (State.NeedReboot && State.RestartNow) RestartWindows();
        SendMessageW(State.MainWindow, WM_CLOSE, 0, 0);
        break;
    }
}

} // namespace

// Each procedure answers TRUE only to WM_INITDIALOG, so the default dialog
// handling follows every other message. IDCANCEL is not handled: Esc does
// nothing.

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OnWelcomeInit(page); return TRUE;
    case WM_COMMAND: OnWelcomeCommand(page, LOWORD(wParam)); break;
    case WM_CLOSE: ConfirmAbort(page); break;
    }
    return FALSE;
}

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OnFolderInit(page); return TRUE;
    case WM_COMMAND: OnFolderCommand(page, LOWORD(wParam)); break;
    case WM_CLOSE: ConfirmAbort(page); break;
    }
    return FALSE;
}

INT_PTR CALLBACK CopyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnCopyInit(page); return TRUE;
    case WM_COMMAND: OnCopyCommand(page, LOWORD(wParam)); break;
    case WM_CLOSE: ConfirmAbort(page); break;
    case WM_START_COPY:
        // The dialog manager's DM_SETDEFID shares the number; only the
        // page's own request, both parameters 0, starts the one copy.
        if (wParam == 0 && lParam == 0 && State.CopyPending) OnStartCopy(page);
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OnFinishInit(page); return TRUE;
    case WM_COMMAND: OnFinishCommand(page, LOWORD(wParam)); break;
    case WM_CLOSE: ConfirmAbort(page); break;
    }
    return FALSE;
}
