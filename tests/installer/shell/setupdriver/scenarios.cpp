/*
 * Plays a user of the setup program in four scenarios: the paged wizard, an unattended run, a run
 * that asks for a volume, and one that ends in an error box. Each launches the program, waits for
 * its background window, then finds pages or boxes, checks what they show and clicks on. A
 * mismatch is counted and the walk continues; a window that does not appear stops it. In the
 * wizard, the steps of Walk hand the current page handle on, because moving forward or back is
 * expected to open a new dialog owned by the one before.
 */
#include "tests/installer/shell/setupdriver/scenarios.h"

#include "installer/shell/win32/resource.h"
#include "tests/installer/shell/setupdriver/driver.h"

namespace {

const wchar_t kWarningText[] =
    L"ВНИМАНИЕ!\n\nПеред началом установки рекомендуется сохранить все открытые документы и "
    L"завершить работу активных приложений. После окончания установки может потребоваться "
    L"перезагрузка системы.";
const wchar_t kReadyText[] =
    L"Все готово для инсталляции программного продукта.\n\nЕсли еще требуется изменить "
    L"какие-либо параметры установки, нажмите кнопку \"Назад\".\n\nДля начала копирования "
    L"файлов дистрибутива в выбранный каталог нажмите кнопку \"Установка\".";
const wchar_t kAbortQuestion[] = L"Вы действительно желаете прервать установку?";

// The fallback applies to a missing key only: a key given with an empty value, such as shots=,
// yields an empty string.
std::wstring Option(const Options& o, const wchar_t* key, const wchar_t* fallback) {
    auto it = o.find(key);
    return it == o.end() ? fallback : it->second;
}

// Steps 1, 2, 3 and 5 belong to separate pages; 4 is the copy page again, once copying has begun.
// With name X, step 3 gives "Установка X - шаг 3".
std::wstring Caption(const std::wstring& name, int step) {
    return L"Установка " + name + L" - шаг " + std::to_wstring(step);
}

// A control that does not exist counts as hidden, because ItemVisible is false for it. Where
// removal matters, CheckGone is the stricter test.
void CheckVisible(HWND dialog, int id, bool visible, const std::wstring& what) {
    Check(ItemVisible(dialog, id) == visible, what + (visible ? L" is shown" : L" is hidden"));
}

void CheckGone(HWND dialog, int id, const std::wstring& what) {
    Check(!ItemExists(dialog, id), what + L" is gone");
}

void CheckButton(HWND dialog, int id, const wchar_t* text) {
    CheckText(ItemText(dialog, id), text, L"button " + std::to_wstring(id));
    CheckVisible(dialog, id, true, L"button " + std::to_wstring(id));
}

// A destroyed handle and a merely hidden window both count as gone. Clicks are posted, so this
// wait keeps the next step from meeting the old box.
void WaitGone(HWND window, const std::wstring& what) {
    WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, what);
}

// A message box owned by `owner`: its caption, text and the buttons it has.
HWND ExpectBox(HWND owner, const wchar_t* caption, const std::wstring& text,
               const std::wstring& what) {
    HWND box = WaitForDialog(DialogKind::kMessageBox, owner);
    Check(GetWindow(box, GW_OWNER) == owner, what + L": owned by the expected window");
    CheckText(Text(box), caption, what + L": caption");
    CheckText(MessageBoxText(box), text, what + L": text");
    return box;
}

void ExpectOkOnly(HWND box, const std::wstring& what) {
    Check(ItemExists(box, IDOK) && !ItemExists(box, IDCANCEL) && !ItemExists(box, IDYES) &&
              !ItemExists(box, IDNO),
          what + L": one OK button");
}

// The abort confirmation of `page`, answered No: the page stays.
void AnswerAbortNo(HWND page, const std::wstring& shot) {
    HWND box = ExpectBox(page, L"Подтверждение", kAbortQuestion, L"abort confirmation");
    Check(ItemExists(box, IDYES) && ItemExists(box, IDNO), L"abort confirmation: Yes and No");
    Check(IsDefaultButton(box, IDNO), L"abort confirmation: No is the default");
    if (!shot.empty()) Screenshot(shot);
    Click(box, IDNO);
    WaitGone(box, L"abort confirmation closing");
    Check(IsWindowVisible(page) != FALSE, L"the page stays after No");
}

// Ends a scenario: the returned value covers the whole run, so one failed check long before gives
// 1 even when the exit status is right.
int ExpectExit(DWORD want) {
    DWORD code = 0;
    if (!WaitForExit(30000, &code)) Abort(L"the program did not end");
    CheckNumber(static_cast<long>(code), static_cast<long>(want), L"exit status");
    Log(Failures() ? L"---- FAILED" : L"---- passed");
    return Failures() ? 1 : 0;
}

HWND WaitForBackground() {
    HWND background = nullptr;
    WaitUntil([&] { return (background = BackgroundWindow()) != nullptr; },
              L"waiting for the background window");
    return background;
}

void CheckBackground(HWND background) {
    RECT r;
    GetWindowRect(background, &r);
    Check(r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
              r.bottom == GetSystemMetrics(SM_CYSCREEN),
          L"the background covers the screen");
    CheckText(Text(background), L"Tolvane", L"background window title");
    LONG style = GetWindowLongW(background, GWL_STYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared: a
    // window with one of them alone has no caption.
    Check((style & WS_CAPTION) != WS_CAPTION && (style & WS_POPUP), L"background has no caption");
}

// State and steps of one wizard run. The steps have to be called in page order, each with the
// handle the one before returned, and the options must outlive the object, since it holds a
// reference to them.
struct Walk {
    const Options& o;
    std::wstring name, shots;
    // Each defaults to true, and any value other than "full" or "yes" turns it off. links, menu
    // and reboot state what the pages are expected to show; full adds the detours.
    bool full, links, menu, reboot;

    explicit Walk(const Options& options)
        : o(options), name(Option(options, L"name", L"")),
          shots(Option(options, L"shots", L"wizard")),
          full(Option(options, L"walk", L"full") == L"full"),
          links(Option(options, L"links", L"yes") == L"yes"),
          menu(Option(options, L"menu", L"yes") == L"yes"),
          reboot(Option(options, L"reboot", L"yes") == L"yes") {}

    std::wstring Shot(const wchar_t* step) const { return shots + L"-" + step; }

    // The expected owner is the background window at the start but the folder page after Back,
    // since going back opens a new welcome page instead of returning to the old one.
    HWND Welcome(HWND owner) {
        HWND page = WaitForDialog(DialogKind::kWelcome);
        Check(GetWindow(page, GW_OWNER) == owner, L"welcome page owner");
        CheckText(Text(page), Caption(name, 1), L"welcome caption");
        return page;
    }

    HWND Folder(HWND owner) {
        HWND page = WaitForDialog(DialogKind::kFolder);
        Check(GetWindow(page, GW_OWNER) == owner, L"folder page owned by the page before");
        CheckText(Text(page), Caption(name, 2), L"folder caption");
        return page;
    }

    HWND Copy(HWND owner) {
        HWND page = WaitForDialog(DialogKind::kCopy);
        Check(GetWindow(page, GW_OWNER) == owner, L"copy page owned by the page before");
        CheckText(Text(page), Caption(name, 3), L"copy page caption");
        return page;
    }

    HWND FirstWelcome(HWND background) {
        HWND page = Welcome(background);
        CheckText(ItemText(page, IDC_WARNING), kWarningText, L"welcome text 405");
        CheckButton(page, IDC_NEXT, L"Далее  >>");
        CheckButton(page, IDC_EXIT, L"Выход");
        Check(IsDefaultButton(page, IDC_NEXT), L"502 is the default button");
        Screenshot(Shot(L"1-welcome"));
        if (full) {
            Click(page, IDC_EXIT);
            AnswerAbortNo(page, Shot(L"1-abort-question"));
        }
        return page;
    }

    HWND FirstFolder(HWND welcome) {
        HWND page = Folder(welcome);
        CheckText(ItemText(page, IDC_FOLDER_PROMPT), L"Выберите каталог для установки программы:",
                  L"folder prompt 403");
        CheckText(ItemText(page, IDC_INSTALL_PATH), Option(o, L"initial", L"C:\\Program files"),
                  L"edit field 550 offers InstallPath");
        CheckText(ItemText(page, IDC_START_MENU), L"Создать папку в меню \"Пуск\"", L"text of 800");
        CheckText(ItemText(page, IDC_DESKTOP_LINKS), L"Добавить ярлык на рабочий стол",
                  L"text of 801");
        CheckVisible(page, IDC_START_MENU, menu, L"check box 800");
        if (menu) Check(ItemChecked(page, IDC_START_MENU), L"check box 800 is ticked");
        CheckVisible(page, IDC_DESKTOP_LINKS, links, L"check box 801");
        if (links) Check(ItemChecked(page, IDC_DESKTOP_LINKS), L"check box 801 is ticked");
        CheckButton(page, IDC_BROWSE, L"Просмотр");
        CheckButton(page, IDC_BACK, L"<<  Назад");
        CheckButton(page, IDC_NEXT, L"Далее  >>");
        CheckButton(page, IDC_EXIT, L"Выход");
        Screenshot(Shot(L"2-folder"));
        return page;
    }

    // Back and Next carry the typed folder; the browser, cancelled, puts
    // InstallPath back; the desktop box keeps its state across the copy page.
    HWND BackAndForth(HWND page) {
        // The folder is traced by two values. C:\Typed is left through Back and has to reappear on
        // the new folder page; C:\Other is then typed but not confirmed by Back or Next, so
        // cancelling the browser has to bring C:\Typed back.
        Type(page, IDC_INSTALL_PATH, L"C:\\Typed");
        Click(page, IDC_BACK);
        HWND welcome = Welcome(page);
        Click(welcome, IDC_NEXT);
        page = Folder(welcome);
        CheckText(ItemText(page, IDC_INSTALL_PATH), L"C:\\Typed",
                  L"Back took over the typed folder");

        Type(page, IDC_INSTALL_PATH, L"C:\\Other");
        Click(page, IDC_BROWSE);
        HWND browser = WaitForDialog(DialogKind::kFolderBrowser, page);
        bool titled = false;
        for (HWND c = FindWindowExW(browser, nullptr, L"Static", nullptr); c;
             c = FindWindowExW(browser, c, L"Static", nullptr))
            titled = titled || Text(c) == L"Выберите каталог установки:";
        Check(titled, L"the folder browser shows its title");
        Screenshot(Shot(L"2-browser"));
        Click(browser, IDCANCEL);
        WaitGone(browser, L"folder browser closing");
        CheckText(ItemText(page, IDC_INSTALL_PATH), L"C:\\Typed",
                  L"cancelled browser restores InstallPath");

        if (links) {
            Click(page, IDC_DESKTOP_LINKS);
            // The click is posted, so the new state has to be awaited; a box that stays ticked
            // stops the run here, not at a later check.
            WaitUntil([&] { return !ItemChecked(page, IDC_DESKTOP_LINKS); }, L"unticking 801");
            Click(page, IDC_NEXT);
            HWND copy = Copy(page);
            Click(copy, IDC_BACK);
            page = Folder(copy);
            Check(ItemVisible(page, IDC_DESKTOP_LINKS) && !ItemChecked(page, IDC_DESKTOP_LINKS),
                  L"801 comes back unticked");
            CheckText(ItemText(page, IDC_INSTALL_PATH), L"C:\\Typed",
                      L"Next took over the typed folder");
            Click(page, IDC_DESKTOP_LINKS);
            WaitUntil([&] { return ItemChecked(page, IDC_DESKTOP_LINKS); }, L"ticking 801 again");
        }
        return page;
    }

    // An unticked 800 is expected to be hidden after the copy page, while 801 comes back visible
    // and unticked. The click toggles, so the box has to be ticked on entry.
    HWND StartMenuOff(HWND page) {
        Click(page, IDC_START_MENU);
        WaitUntil([&] { return !ItemChecked(page, IDC_START_MENU); }, L"unticking 800");
        Click(page, IDC_NEXT);
        HWND copy = Copy(page);
        Click(copy, IDC_BACK);
        page = Folder(copy);
        CheckVisible(page, IDC_START_MENU, false, L"800 after it was unticked");
        return page;
    }

    // The copy page before copying starts, still step 3. The progress text, the bar and button 504
    // are hidden here and appear in Copying; the spare bar stays hidden there too.
    HWND ReadyCopy(HWND folder) {
        HWND page = Copy(folder);
        CheckText(ItemText(page, IDC_READY_TEXT), kReadyText, L"copy page text 551");
        CheckVisible(page, IDC_READY_TEXT, true, L"text 551");
        for (int id : {IDC_PROGRESS_TEXT, IDC_PROGRESS, IDC_PROGRESS_SPARE, IDC_CANCEL_DONE})
            CheckVisible(page, id, false, L"control " + std::to_wstring(id));
        CheckButton(page, IDC_NEXT, L"Установка");
        Check(IsDefaultButton(page, IDC_NEXT), L"502 is the default button");
        CheckButton(page, IDC_BACK, L"<<  Назад");
        CheckButton(page, IDC_EXIT, L"Выход");
        Screenshot(Shot(L"3-ready"));
        if (full) {
            Click(page, IDC_EXIT);
            AnswerAbortNo(page, L"");
        }
        return page;
    }

    // The package option says which outcome to expect: crc brings a checksum box during the copy,
    // missing a box about absent files, and other values no box. All these ways end on the same
    // page with the same final text; only the bar differs, 0 for missing and 100 otherwise.
    void Copying(HWND page) {
        Click(page, IDC_NEXT);
        std::wstring package = Option(o, L"package", L"ok");
        if (package == L"crc") {
            // The page handles nothing while it copies; inside the engine's
            // box its controls can be read.
            HWND box = ExpectBox(page, L"Ошибка", L"Ошибка CRC!", L"checksum error box");
            ExpectOkOnly(box, L"checksum error box");
            CheckText(Text(page), Caption(name, 4), L"copy page caption while copying");
            CheckText(ItemText(page, IDC_PROGRESS_TEXT),
                      L"Копируется " + Option(o, L"crcpath", L"?"), L"text 552 during the copy");
            CheckVisible(page, IDC_PROGRESS_TEXT, true, L"text 552");
            CheckNumber(ProgressPosition(page, IDC_PROGRESS), 100, L"bar 423 at the failed entry");
            CheckText(ItemText(page, IDC_CANCEL_DONE), L"Отмена", L"504 while copying");
            Screenshot(Shot(L"4-crc-error"));
            Click(box, IDOK);
        } else if (package == L"missing") {
            HWND box = ExpectBox(page, L"Ошибка", L"Нет файлов для установки!", L"no package box");
            ExpectOkOnly(box, L"no package box");
            Screenshot(Shot(L"4-no-files"));
            Click(box, IDOK);
        }
        // Button 504 changes its text when the copy ends, which makes that text the signal. Each
        // poll sends messages to the page, so a copy that leaves one unanswered for 10 s aborts
        // the run, whatever is left of WaitUntil's 30 s.
        WaitUntil([&] { return ItemText(page, IDC_CANCEL_DONE) == L"Готово"; },
                  L"waiting for the copy to end");
        CheckText(Text(page), Caption(name, 4), L"copy page caption after copying");
        CheckText(ItemText(page, IDC_PROGRESS_TEXT), L"Все файлы скопированы.", L"text 552 after");
        // These have to be destroyed, not just hidden, whereas the spare bar below may still
        // exist.
        for (int id : {IDC_BACK, IDC_NEXT, IDC_EXIT, IDC_READY_TEXT})
            CheckGone(page, id, L"control " + std::to_wstring(id));
        CheckVisible(page, IDC_PROGRESS, true, L"bar 423");
        CheckVisible(page, IDC_PROGRESS_SPARE, false, L"bar 424");
        CheckVisible(page, IDC_CANCEL_DONE, true, L"button 504");
        CheckNumber(ProgressPosition(page, IDC_PROGRESS), package == L"missing" ? 0 : 100,
                    L"bar 423 after the copy");
        Screenshot(Shot(L"4-copied"));
    }

    // The finish page has three ways out, tested in this order: closing it with end=abort, OK with
    // a restart, and OK without one. Without reboot the restart option has no effect.
    int Finish(HWND copy) {
        Click(copy, IDC_CANCEL_DONE);
        HWND page = WaitForDialog(DialogKind::kFinish);
        Check(GetWindow(page, GW_OWNER) == copy, L"finish page owned by the copy page");
        CheckText(Text(page), Caption(name, 5), L"finish caption");
        CheckButton(page, IDC_EXIT, L"OK");
        if (reboot) {
            CheckText(ItemText(page, IDC_FINISH_TEXT),
                      L"Основная часть инсталляции успешно выполнена!", L"text 422");
            CheckText(ItemText(page, IDC_REBOOT_TEXT),
                      L"Для завершения установки требуется перезагрузить компьютер.", L"text 480");
            CheckText(ItemText(page, IDC_REBOOT_NOW), L"Перезагрузить компьютер сейчас",
                      L"text of 540");
            CheckText(ItemText(page, IDC_REBOOT_LATER), L"Не перезагружать компьютер",
                      L"text of 541");
            Check(ItemChecked(page, IDC_REBOOT_NOW) && !ItemChecked(page, IDC_REBOOT_LATER),
                  L"540 is preselected");
        } else {
            CheckText(ItemText(page, IDC_FINISH_TEXT), L"Инсталляция программы успешно выполнена!",
                      L"text 422");
            for (int id : {IDC_REBOOT_TEXT, IDC_REBOOT_NOW, IDC_REBOOT_LATER})
                CheckGone(page, id, L"control " + std::to_wstring(id));
        }
        Screenshot(Shot(L"5-finish"));

        if (Option(o, L"end", L"ok") == L"abort") {
            CloseBox(page);
            HWND box = ExpectBox(page, L"Подтверждение", kAbortQuestion,
                                 L"abort confirmation on the finish page");
            Click(box, IDYES);
            return ExpectExit(0);
        }
        if (reboot && Option(o, L"restart", L"later") == L"now") {
            // The restart request ends every program of the session, this
            // one included; what it did is judged by a watcher's file.
            Log(Failures() ? L"---- FAILED before the restart request"
                           : L"---- passed up to the restart request");
            Click(page, IDC_EXIT);
            DWORD code;
            // Only gives the restart time to happen: neither the result nor the status is looked
            // at, so the return value rests on the checks made before.
            WaitForExit(30000, &code);
            return Failures() ? 1 : 0;
        }
        if (reboot) {
            Click(page, IDC_REBOOT_LATER);
            WaitUntil([&] { return ItemChecked(page, IDC_REBOOT_LATER); }, L"choosing 541");
            Check(!ItemChecked(page, IDC_REBOOT_NOW), L"540 is cleared");
        }
        Click(page, IDC_EXIT);
        return ExpectExit(0);
    }
};

} // namespace

// One pass from the background window to the exit. The optional detours end on a newly opened
// folder page, so page has to be replaced with the handle they return before anything more is
// typed or clicked.
int RunWizard(const Options& options) {
    Walk walk(options);
    Launch(L"Tolvane.exe");
    HWND background = WaitForBackground();
    CheckBackground(background);
    HWND page = walk.FirstWelcome(background);
    Click(page, IDC_NEXT);
    page = walk.FirstFolder(page);
    if (walk.full) page = walk.BackAndForth(page);
    if (Option(options, L"startmenu", L"keep") == L"off") page = walk.StartMenuOff(page);
    Type(page, IDC_INSTALL_PATH, Option(options, L"path", L"C:\\Program files"));
    Click(page, IDC_NEXT);
    page = walk.ReadyCopy(page);
    walk.Copying(page);
    return walk.Finish(page);
}

// No page is walked here: the success box is the first thing to answer, and the background window
// owns it. With args=/s the line started is "Tolvane.exe /s".
int RunUnattended(const Options& options) {
    // The program ignores its command line; args= gives it one to ignore.
    std::wstring line = L"Tolvane.exe";
    if (options.count(L"args")) line += L" " + options.at(L"args");
    Launch(line.c_str());
    HWND background = WaitForBackground();
    CheckBackground(background);
    HWND box = ExpectBox(background, L"Tolvane", L"Установка дистрибутива выполнена успешно!",
                         L"success box");
    ExpectOkOnly(box, L"success box");
    Screenshot(Option(options, L"shots", L"unattended") + L"-success");
    Click(box, IDOK);
    return ExpectExit(0);
}

// Two requests in a row: the first Retry comes before the driver has supplied the volume, so the
// same box has to return. Before the second, the file named by from is copied to the path in to,
// and Retry then has to lead to success.
int RunVolumePrompt(const Options& options) {
    Launch(L"Tolvane.exe");
    HWND background = WaitForBackground();
    const std::wstring text = Option(options, L"text", L"?");
    for (int round = 1; round <= 2; ++round) {
        std::wstring what = L"volume request " + std::to_wstring(round);
        HWND box = ExpectBox(background, L"Tolvane", text, what);
        Check(ItemExists(box, IDRETRY) && ItemExists(box, IDCANCEL) && !ItemExists(box, IDOK),
              what + L": Retry and Cancel");
        if (round == 1) {
            Screenshot(Option(options, L"shots", L"volume") + L"-request");
        } else {
            // TRUE refuses to overwrite, so this check also fails if a file was already in place
            // at the target.
            Check(CopyFileW(Option(options, L"from", L"").c_str(),
                            Option(options, L"to", L"").c_str(), TRUE) != FALSE,
                  L"the volume is put in place");
        }
        Click(box, IDRETRY);
        // Both requests look alike, with the same owner, caption and text. Without this wait round
        // 2 could find the box of round 1 and check it twice.
        WaitGone(box, what + L" closing");
    }
    HWND box = ExpectBox(background, L"Tolvane", L"Установка дистрибутива выполнена успешно!",
                         L"success box");
    Click(box, IDOK);
    return ExpectExit(0);
}

// Expects an error box and, after OK, the status given in the options, 5 by default. That option
// has to start with a number, because std::stoul throws otherwise.
int RunFatal(const Options& options) {
    Launch(L"Tolvane.exe");
    HWND background = WaitForBackground();
    HWND box = ExpectBox(background, L"Ошибка", Option(options, L"text", L"Write error"),
                         L"fatal error box");
    ExpectOkOnly(box, L"fatal error box");
    Screenshot(Option(options, L"shots", L"fatal") + L"-error");
    Click(box, IDOK);
    return ExpectExit(static_cast<DWORD>(std::stoul(Option(options, L"status", L"5"))));
}
