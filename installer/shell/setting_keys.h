// The keys of Tolvane.ini that fill InstallState, in one table. The
// installer's defaults and its loader read it, and so does `pkgtool settings`
// for its options, the order of the lines it writes and its usage text; a new
// key is one row here (and one row in the README's table, which a test keeps
// in step).
//
// The rows are in the order of the loader's lookups and of the lines pkgtool
// writes. Every lookup is a prefix match from the top of the file, so a key
// that extends another (BgFontBold extends BgFont) must come below it, or its
// line would answer the shorter key; a test checks every such pair. The
// shortcut keys NameLNK_i, FileLNK_i and FlagLNK_i are not rows: there are 32
// of each, and settings.h reads and writes them in entry order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>

#include "installer/shell/install_state.h"

enum class SettingKind { kText, kYesNo, kInteger, kColor };

struct SettingKey {
    const char* key;  // also the name of the InstallState field it fills
    size_t field;     // offset of that field in InstallState
    size_t fieldSize; // its size, so that the table can be checked below
    SettingKind kind;
    size_t capacity;         // text: what the file may fill, terminator included
    const char* defaultText; // text: the default
    uint32_t defaultValue;   // yes/no (0 or 1), integer or colour: the default
    const char* option;      // the option of pkgtool settings
    const char* help;        // what the key does, for pkgtool's usage text
};

// A row names its key once: the field carries the key's name.
#define TOLVANE_SETTING_FIELD(name) #name, offsetof(InstallState, name), sizeof(InstallState::name)

inline constexpr SettingKey kSettingKeys[] = {
    {TOLVANE_SETTING_FIELD(InstallPath), SettingKind::kText, kInstallPathInput, "C:\\Program files",
     0, "--install-path", "install folder (the wizard lets the user change it)"},
    {TOLVANE_SETTING_FIELD(ProgramName), SettingKind::kText, kLongTextCapacity, "", 0,
     "--program-name", "product name in every caption and as the background title"},
    {TOLVANE_SETTING_FIELD(NeedReboot), SettingKind::kYesNo, 0, nullptr, 1, "--need-reboot",
     "restart at the end (unattended) or offer it (wizard)"},
    {TOLVANE_SETTING_FIELD(UseGradient), SettingKind::kYesNo, 0, nullptr, 1, "--use-gradient",
     "no: one solid RGBStartColor"},
    {TOLVANE_SETTING_FIELD(UseHorizontal), SettingKind::kYesNo, 0, nullptr, 1, "--use-horizontal",
     "yes: bands from top to bottom; no: from left to right"},
    {TOLVANE_SETTING_FIELD(GradientColors), SettingKind::kInteger, 0, nullptr, 255,
     "--gradient-colors", "number of colour bands; fewer than 2: one solid colour"},
    {TOLVANE_SETTING_FIELD(RGBStartColor), SettingKind::kColor, 0, nullptr, MakeColor(0, 0, 224),
     "--start-color", "colour of the first band"},
    {TOLVANE_SETTING_FIELD(RGBEndColor), SettingKind::kColor, 0, nullptr, MakeColor(0, 0, 32),
     "--end-color", "colour of the last band"},
    {TOLVANE_SETTING_FIELD(UseBgText), SettingKind::kYesNo, 0, nullptr, 1, "--use-title",
     "draw ProgramName as a shadowed title"},
    {TOLVANE_SETTING_FIELD(BgFont), SettingKind::kText, kLongTextCapacity, "Arial", 0,
     "--title-font", "font face of the title"},
    {TOLVANE_SETTING_FIELD(BgFontBold), SettingKind::kYesNo, 0, nullptr, 1, "--title-bold",
     "bold title"},
    {TOLVANE_SETTING_FIELD(BgFontItalic), SettingKind::kYesNo, 0, nullptr, 1, "--title-italic",
     "italic title"},
    {TOLVANE_SETTING_FIELD(BgFontSize), SettingKind::kInteger, 0, nullptr, 40, "--title-size",
     "character height of the title in pixels"},
    {TOLVANE_SETTING_FIELD(RGBTextColor), SettingKind::kColor, 0, nullptr, MakeColor(255, 255, 255),
     "--title-color", "colour of the title"},
    {TOLVANE_SETTING_FIELD(RGBTextShadowColor), SettingKind::kColor, 0, nullptr, MakeColor(0, 0, 0),
     "--title-shadow-color", "colour of the title's shadow"},
    {TOLVANE_SETTING_FIELD(AutoSetup), SettingKind::kYesNo, 0, nullptr, 0, "--auto-setup",
     "install unattended, without the wizard"},
    {TOLVANE_SETTING_FIELD(StartMenuFolder), SettingKind::kText, kPathCapacity, "", 0,
     "--start-menu-folder", "Start-menu folder for the shortcuts; empty: none"},
};

#undef TOLVANE_SETTING_FIELD

inline constexpr size_t kSettingKeyCount = std::size(kSettingKeys);

// Yes/no and integer fields share one type, so one accessor serves both.
static_assert(std::is_same_v<int, int32_t>);

// Each row fits its field: a text with its default inside the field, every
// other kind in a 32-bit field.
consteval bool SettingKeysFitTheirFields() {
    for (const SettingKey& k : kSettingKeys) {
        if (k.kind != SettingKind::kText) {
            if (k.fieldSize != sizeof(uint32_t) || k.capacity != 0 || k.defaultText) return false;
            if (k.kind == SettingKind::kYesNo && k.defaultValue > 1) return false;
            continue;
        }
        if (k.capacity == 0 || k.capacity > k.fieldSize || !k.defaultText) return false;
        if (std::char_traits<char>::length(k.defaultText) >= k.capacity) return false;
    }
    return true;
}
static_assert(SettingKeysFitTheirFields());

// The field of `state` that row `k` fills, by the row's kind.
inline char* SettingText(InstallState* state, const SettingKey& k) {
    return reinterpret_cast<char*>(state) + k.field;
}
inline int32_t* SettingNumber(InstallState* state, const SettingKey& k) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(state) + k.field);
}
inline uint32_t* SettingColor(InstallState* state, const SettingKey& k) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(state) + k.field);
}

// "text", "yes/no", "integer" or "colour".
const char* SettingKindName(SettingKind kind);
// The default as the README and the usage text show it: the text or "empty",
// "yes" or "no", the number, or "(r, g, b)".
std::string FormatSettingDefault(const SettingKey& k);
