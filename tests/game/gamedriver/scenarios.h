// The game driver's scenarios, each a whole run of the game from its start to
// its exit, with its checks reported through driver.h.
#pragma once

#include <string>

namespace gamedriver {

// The window as it opens, the program file, then Enter on PLAY!.
void ScenarioStart(const std::wstring& exe);
// Space, Enter, Tab and Shift+Tab.
void ScenarioKeyboard(const std::wstring& exe);
// Reel rolling on movement over the window's surface only; the pointers.
void ScenarioMouse(const std::wstring& exe);
// Every row of the scoring and message tables.
void ScenarioScoring(const std::wstring& exe);
// r e s e t: its cost, PLAY! re-armed, the message kept.
void ScenarioReset(const std::wstring& exe);
// The About box: modal, closed by OK, Enter and Esc.
void ScenarioAbout(const std::wstring& exe);
// The reel pictures and the back picture from c:\Brevado.
void ScenarioPictures(const std::wstring& exe);
// Missing and unreadable picture files.
void ScenarioMissing(const std::wstring& exe);
// Every text of the game window and the About box fits its control
// (text_fit.cpp); a screenshot of each message.
void ScenarioTextFit(const std::wstring& exe);

} // namespace gamedriver
