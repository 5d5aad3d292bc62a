// The test driver's tools: start the setup program, find its windows, read
// what a user would see, act as a user would, and record the checks.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Results ------------------------------------------------------------------

void Log(const std::wstring& line);
void Check(bool ok, const std::wstring& what);
void CheckText(const std::wstring& got, const std::wstring& want, const std::wstring& what);
void CheckNumber(long got, long want, const std::wstring& what);
int Failures();
// Ends the run at once: the program under test is stopped, status 1.
[[noreturn]] void Abort(const std::wstring& why);

// The program under test ---------------------------------------------------

// Starts `commandLine` in the current folder; aborts when it cannot.
void Launch(const wchar_t* commandLine);
DWORD ProgramId();
// Waits for the program to end; false if it has not within `ms`.
bool WaitForExit(DWORD ms, DWORD* exitCode);

// Windows ------------------------------------------------------------------

enum class DialogKind { kWelcome, kFolder, kCopy, kFinish, kMessageBox, kFolderBrowser };

// The visible dialog of that kind shown by the program, waiting up to 30 s
// for it; aborts when none comes. A message box may be required to have a
// given owner.
HWND WaitForDialog(DialogKind kind, HWND owner = nullptr);
// The visible dialog of that kind now, or null.
HWND FindDialog(DialogKind kind, HWND owner = nullptr);
// Polls `done` up to 30 s; aborts with `what` when it never holds.
void WaitUntil(const std::function<bool()>& done, const std::wstring& what);
// The program's full-screen window.
HWND BackgroundWindow();

std::wstring Text(HWND window);
std::wstring ItemText(HWND dialog, int id);
bool ItemExists(HWND dialog, int id);
bool ItemVisible(HWND dialog, int id);
bool ItemChecked(HWND dialog, int id);
int ProgressPosition(HWND dialog, int id);
bool IsDefaultButton(HWND dialog, int id);

// A message box's text (its static text, not the caption).
std::wstring MessageBoxText(HWND box);

// Acting as a user ---------------------------------------------------------

// Clicks a button (or check box, radio button) of a dialog.
void Click(HWND dialog, int id);
// Replaces the text of an edit field, as typing over it would.
void Type(HWND dialog, int id, const std::wstring& text);
// The close box of a window's caption.
void CloseBox(HWND window);

// Saves the whole screen as <screenshot folder>/<name>.png once the program
// has painted; nothing when the run has no screenshot folder.
void Screenshot(const std::wstring& name);
