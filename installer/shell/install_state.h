// The installer's one program-wide record and how Tolvane.ini fills it.
#pragma once

#include <cstdint>

#include "installer/shell/settings.h"

// The platform's handle types are pointers to these; naming them here keeps
// this header free of the platform's own headers.
struct HINSTANCE__;
struct HWND__;

constexpr int kMaxShortcuts = 32;

// Capacity of InstallPath: 259 characters from the settings file or the
// folder page, plus the backslash appended when copying starts, plus the
// terminator. The extra byte is why the field is one larger than a path.
constexpr size_t kInstallPathCapacity = kPathCapacity + 1;
// What the settings file and the folder page may put into InstallPath.
constexpr size_t kInstallPathInput = kPathCapacity;

// Colours are laid out with red in the low byte.
constexpr uint32_t MakeColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

struct InstallState {
    HINSTANCE__* Instance;
    HWND__* MainWindow;
    char InstallPath[kInstallPathCapacity];
    char ProgramName[kLongTextCapacity];
    int NeedReboot;
    int AutoSetup;
    char StartMenuFolder[kPathCapacity];
    int CreateStartMenu;
    int CreateDesktopLinks;
    int CopyPending;
    int RestartNow;
    ShortcutEntry Shortcuts[kMaxShortcuts];
    int32_t ShortcutCount;
    int UseGradient;
    int UseHorizontal;
    int32_t GradientColors;
    uint32_t RGBStartColor;
    uint32_t RGBEndColor;
    int UseBgText;
    char BgFont[kLongTextCapacity];
    int BgFontBold;
    int BgFontItalic;
    int32_t BgFontSize;
    uint32_t RGBTextColor;
    uint32_t RGBTextShadowColor;
};

// Every field to its default (the keys' defaults are in setting_keys.h); the
// handles to null.
void SetInstallDefaults(InstallState* state);

// Reads the settings file into `state` in the order of setting_keys.h, then
// the shortcut entries, then turns off the Start-menu folder and the desktop
// shortcuts that have nothing to work on. A file that does not open leaves
// every field as it was; returns whether it opened.
bool LoadInstallSettings(const char* fileName, InstallState* state);
