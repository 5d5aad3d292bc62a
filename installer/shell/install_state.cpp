#include "installer/shell/install_state.h"

#include <cstring>

#include "installer/shell/setting_keys.h"

namespace {

void SetDefault(InstallState* s, const SettingKey& k) {
    switch (k.kind) {
    case SettingKind::kText: std::strcpy(SettingText(s, k), k.defaultText); break;
    case SettingKind::kYesNo:
    case SettingKind::kInteger: *SettingNumber(s, k) = static_cast<int32_t>(k.defaultValue); break;
    case SettingKind::kColor: *SettingColor(s, k) = k.defaultValue; break;
    }
}

// A key that is missing leaves its field as it was: a text keeps its
// content, every other kind its default.
void ReadKey(SettingsFile* f, const SettingKey& k, InstallState* s) {
    switch (k.kind) {
    case SettingKind::kText: ReadSettingString(f, k.key, SettingText(s, k), k.capacity); break;
    case SettingKind::kYesNo:
        *SettingNumber(s, k) = ReadSettingBool(f, k.key, *SettingNumber(s, k));
        break;
    case SettingKind::kInteger:
        *SettingNumber(s, k) = ReadSettingInt(f, k.key, *SettingNumber(s, k));
        break;
    case SettingKind::kColor:
        *SettingColor(s, k) = ReadSettingColor(f, k.key, *SettingColor(s, k));
        break;
    }
}

} // namespace

void SetInstallDefaults(InstallState* s) {
    std::memset(s, 0, sizeof *s);
    for (const SettingKey& k : kSettingKeys) SetDefault(s, k);
    // The wizard's switches, which no key sets directly.
    s->CreateStartMenu = 1;
    s->CreateDesktopLinks = 1;
    s->CopyPending = 1;
    s->RestartNow = 1;
}

bool LoadInstallSettings(const char* fileName, InstallState* s) {
    SettingsFile* f = OpenSettingsFile(fileName);
    if (!f) return false;
    // Every lookup starts at the top of the file, so the table's order only
    // matters for which fields a broken file leaves alone; it is kept as
    // documented.
    for (const SettingKey& k : kSettingKeys) ReadKey(f, k, s);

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
