/*
 * Turns the kind and default of a settings row into display text, in a notation chosen by the
 * kind.
 */
#include "installer/shell/setting_keys.h"

#include <cstdio>

const char* SettingKindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::kText: return "text";
    case SettingKind::kYesNo: return "yes/no";
    case SettingKind::kInteger: return "integer";
    case SettingKind::kColor: return "colour";
    }
    return "";
}

std::string FormatSettingDefault(const SettingKey& k) {
    const uint32_t v = k.defaultValue;
    char text[32];
    switch (k.kind) {
    case SettingKind::kText: return k.defaultText[0] ? k.defaultText : "empty";
    case SettingKind::kYesNo: return v ? "yes" : "no";
    case SettingKind::kInteger:
        // The default is stored unsigned; the cast to int32_t restores the sign, so 0xFFFFFFFF
        // prints as -1.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int32_t>(v)));
        return text;
    case SettingKind::kColor:
        // Red is the low byte, so 0xE00000 prints as (0, 0, 224).
        std::snprintf(text, sizeof text, "(%u, %u, %u)", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
        return text;
    }
    return "";
}
