// The Win32 operations of the setup program and its one program-wide record.
#pragma once

#include <windows.h>

#include <string>

#include "installer/shell/install_state.h"

extern InstallState State;

// Start-up and the install sequence.
void InstallPackage(HWND window, int showProgress);

// The full-screen background window.
BOOL RegisterBackgroundClass();
HWND CreateBackgroundWindow();
LRESULT CALLBACK BackgroundWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PaintGradient(HDC dc, const RECT& rect, COLORREF start, COLORREF end, int bands,
                   BOOL horizontal);
void DrawTitleText(HDC dc, int x, int y, const char* text);
void DrawBanner(HWND window, HDC dc, const wchar_t* bannerText);

// The wizard pages.
INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Shortcuts and the restart request.
void CreateShortcuts();
int CreateShellLink(const char* target, const char* linkFile, const char* workingFolder);
void RestartWindows();

// Texts that arrive as bytes: the system's ANSI code page or UTF-8.
std::wstring AnsiToWide(const char* text);
std::wstring Utf8ToWide(const char* text);
// Replaces the first %s of a UTF-8 format with an ANSI text.
std::wstring FormatUtf8WithAnsi(const char* utf8Format, const char* ansiText);
