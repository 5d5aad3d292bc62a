#include "installer/shell/install_state.h"

#include <cstring>

void SetInstallDefaults(InstallState* s) {
    std::memset(s, 0, sizeof *s);
    std::strcpy(s->InstallPath, "C:\\Program files");
    s->NeedReboot = 1;
    s->AutoSetup = 0;
    s->CreateStartMenu = 1;
    s->CreateDesktopLinks = 1;
    s->CopyPending = 1;
    s->RestartNow = 1;
    s->UseGradient = 1;
    s->UseHorizontal = 1;
    s->GradientColors = 255;
    s->RGBStartColor = MakeColor(0, 0, 224);
    s->RGBEndColor = MakeColor(0, 0, 32);
    s->UseBgText = 1;
    std::strcpy(s->BgFont, "Arial");
    s->BgFontBold = 1;
    s->BgFontItalic = 1;
    s->BgFontSize = 40;
    s->RGBTextColor = MakeColor(255, 255, 255);
    s->RGBTextShadowColor = MakeColor(0, 0, 0);
}

bool LoadInstallSettings(const char* fileName, InstallState* s) {
    SettingsFile* f = OpenSettingsFile(fileName);
    if (!f) return false;
    // Every lookup starts at the top of the file, so this order only matters
    // for which fields a broken file leaves alone; it is kept as documented.
    ReadSettingString(f, "InstallPath", s->InstallPath, kInstallPathInput);
    ReadSettingString(f, "ProgramName", s->ProgramName);
    s->NeedReboot = ReadSettingBool(f, "NeedReboot", s->NeedReboot);
    s->UseGradient = ReadSettingBool(f, "UseGradient", s->UseGradient);
    s->UseHorizontal = ReadSettingBool(f, "UseHorizontal", s->UseHorizontal);
    s->GradientColors = ReadSettingInt(f, "GradientColors", s->GradientColors);
    s->RGBStartColor = ReadSettingColor(f, "RGBStartColor", s->RGBStartColor);
    s->RGBEndColor = ReadSettingColor(f, "RGBEndColor", s->RGBEndColor);
    s->UseBgText = ReadSettingBool(f, "UseBgText", s->UseBgText);
    ReadSettingString(f, "BgFont", s->BgFont);
    s->BgFontBold = ReadSettingBool(f, "BgFontBold", s->BgFontBold);
    s->BgFontItalic = ReadSettingBool(f, "BgFontItalic", s->BgFontItalic);
    s->BgFontSize = ReadSettingInt(f, "BgFontSize", s->BgFontSize);
    s->RGBTextColor = ReadSettingColor(f, "RGBTextColor", s->RGBTextColor);
    s->RGBTextShadowColor = ReadSettingColor(f, "RGBTextShadowColor", s->RGBTextShadowColor);
    s->AutoSetup = ReadSettingBool(f, "AutoSetup", s->AutoSetup);
    ReadSettingString(f, "StartMenuFolder", s->StartMenuFolder);

    // Entries are numbered from 0 without gaps; the first incomplete number
    // ends the list.
    std::memset(s->Shortcuts, 0, sizeof s->Shortcuts);
    s->ShortcutCount = 0;
    while (s->ShortcutCount < kMaxShortcuts &&
           ReadShortcutEntry(f, s->ShortcutCount, &s->Shortcuts[s->ShortcutCount]) == 0)
        ++s->ShortcutCount;

    if (s->StartMenuFolder[0] == '\0') s->CreateStartMenu = 0;
    if (s->ShortcutCount == 0) s->CreateDesktopLinks = 0;
    CloseSettingsFile(f);
    return true;
}
