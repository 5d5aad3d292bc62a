// What the scenarios of the game driver share: checks and their report, the
// game process and its windows, input as from the mouse and the keyboard,
// pictures read from the screen, and the game's own texts.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "game/win/resource.h"

namespace gamedriver {

// ---- checks and the report ----------------------------------------------------------

// Output goes out as UTF-8 bytes, whatever the console code page.
void Say(const std::wstring& line);
void Fail(const std::wstring& what);
void Check(bool ok, const std::wstring& what);
void CheckText(const std::wstring& got, const std::wstring& want, const std::wstring& what);
// How many checks have failed so far.
int Failures();

// Waits for a condition the game brings about in its own time (a window
// appearing, a handler finishing). Generous, because the first start of a
// program in a fresh prefix is slow.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000);

// Screenshot points: "SHOT <name>", then the wait for <folder>\<name>.done.
// Without a folder there are none.
void SetShotsFolder(const std::wstring& folder);
void Shot(const std::wstring& name);

// ---- the game process and its windows -------------------------------------------------

struct Game {
    PROCESS_INFORMATION process = {};
    HWND form = nullptr;
    DWORD thread = 0;
};

// A visible top-level window of the process with this caption.
HWND FindTopLevel(DWORD pid, const wchar_t* title);
// Starts the game and waits until its window is ready for input and shows its reels.
bool Launch(const std::wstring& exe, Game& game);
// Waits for the game to end (when `expectExit`) and checks its exit code;
// returns the driver's exit status so far.
int Finish(Game& game, bool expectExit = true);
// A click on Exit, and the check that it closed the window.
void ExitGame(Game& game);
// The About box once it has opened, or nullptr.
HWND WaitForAbout(const Game& game);

HWND Item(HWND form, int id);
// WM_GETTEXT reads a control's own text even across processes.
std::wstring Text(HWND w);
std::wstring Text(HWND form, int id);
void SetText(HWND form, int id, const std::wstring& text);
bool Enabled(HWND form, int id);
HWND Focus(DWORD thread);

// Waits until the game has handled every message posted to it so far.
void Sync(const Game& game);
// A click as the button itself would get it; posted, so a handler that opens a
// modal box does not hold up the driver.
void Click(HWND form, int id);
// A key pressed and released on the control that holds the focus.
void Key(const Game& game, WPARAM vk);

// The reel values, set as the hidden fields' texts.
void SetReels(HWND form, const std::wstring& a, const std::wstring& b, const std::wstring& c);
// Clicks PLAY! and waits until the spin is over.
bool Spin(const Game& game);
void Reset(const Game& game);

// ---- input as from the mouse and the keyboard -----------------------------------------

POINT CentreOnScreen(HWND w);
void SendInputs(std::vector<INPUT> inputs);
INPUT MouseInput(DWORD flags, POINT p = {0, 0});
INPUT KeyInput(WORD vk, bool up);
void MouseTo(POINT p);
// A real mouse click in the middle of the control.
void MouseClick(HWND w);
// Waits until the game has handled all input sent so far.
void InputSync(const Game& game);

// ---- pictures on the screen -------------------------------------------------------------

// A fingerprint of a picture file drawn as a picture box of that client size draws it.
unsigned long long FilePicture(const wchar_t* path, int width, int height);
// A fingerprint of what a picture box shows, read from the screen; `uniform`
// tells whether it is all one grey.
unsigned long long ScreenPicture(HWND box, bool* uniform = nullptr);
// Waits until the three reel boxes show what `want` says and stay so.
bool ReelsShow(HWND form, const unsigned long long want[3]);

// ---- the game's texts ----------------------------------------------------------------

inline constexpr wchar_t kStartMessage[] = L"У вас пока нет денег. Нажмите  PLAY!  для начала.";
inline constexpr wchar_t kLost[] = L"Не всё ещё потеряно!";
inline constexpr wchar_t kWinBack[] = L"Вы можете отыграться!";
inline constexpr wchar_t kGood[] = L"Неплохая игра";
inline constexpr wchar_t kGreat[] = L"Отличная игра!";
inline constexpr wchar_t kTalent[] = L"Похоже, вы талантливый игрок!...";

inline constexpr wchar_t kRules[] =
    L"   Программа \"Brevado\" представляет собой один из вариантов известной игры. Цель игры - "
    L"получить максимальное число очков-\"денег\". При выпадении двух любых одинаковых "
    L"изображений дается 300 очков; при совпадении 3-х рисунков +500 очков; если выпало три "
    L"рисунка руки с мешком денег +1000 очков; три разных рисунка - минус 200 очков; три рисунка "
    L"с изображением монет - минус 3000 очков. ВНИМАНИЕ! Каждое нажатие кнопки Reset отнимает 50 "
    L"очков!";

} // namespace gamedriver
