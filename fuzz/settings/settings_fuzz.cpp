// Tolvane.ini bytes through the settings reader: the installer's own load into
// InstallState, then every key it knows looked up with each getter. No crash,
// no leak, no undefined behaviour; every text field stays terminated within
// its capacity; and each lookup gives what a plain model of the file's rules
// gives (text-mode view, comment lines, prefix match from the top, the
// separator run, lines cut to the line buffer, values cut to the field).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "installer/shell/install_state.h"
#include "installer/shell/setting_keys.h"
#include "installer/shell/settings.h"

namespace fs = std::filesystem;

namespace {

fs::path IniPath() { return fuzz::ScratchFolder("settings-fuzz") / "Tolvane.ini"; }

// The file as the reader sees it: lines of the text-mode view, each cut to
// what the line buffer holds.
std::vector<std::string> ModelLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        char c = char(data[i]);
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    if (lines.back().empty()) lines.pop_back(); // no line after a final LF
    for (std::string& l : lines)
        if (l.size() > kSettingsLineCapacity - 1) l.resize(kSettingsLineCapacity - 1);
    return lines;
}

// The value of `key`, cut to `capacity` - 1, or false when it is missing.
bool ModelFind(const std::vector<std::string>& lines, const char* key, size_t capacity,
               std::string* value) {
    const size_t n = std::strlen(key);
    for (const std::string& l : lines) {
        if (!l.empty() && l[0] == '#') continue;
        if (l.size() < n || l.compare(0, n, key) != 0) continue;
        size_t p = n;
        while (p < l.size() && (l[p] == '=' || l[p] == ' ')) ++p;
        std::string v = l.c_str() + p; // the reader copies a C string
        if (v.size() > capacity - 1) v.resize(capacity - 1);
        *value = v;
        return true;
    }
    return false;
}

void CheckTerminated(const char* text, size_t capacity) {
    if (::strnlen(text, capacity) == capacity) std::abort();
}

// A text key through FindSetting and ReadSettingString, into a buffer of
// exactly the field's size so that an overrun is seen.
void CheckText(SettingsFile* f, const std::vector<std::string>& lines, const char* key,
               size_t capacity) {
    std::string want;
    const bool found = ModelFind(lines, key, capacity, &want);
    auto dest = std::make_unique<char[]>(capacity);
    std::memset(dest.get(), 'Q', capacity);
    if (FindSetting(f, key, dest.get(), capacity) != found) std::abort();
    if (found) {
        CheckTerminated(dest.get(), capacity);
        if (want != dest.get()) std::abort();
    } else {
        for (size_t i = 0; i < capacity; ++i)
            if (dest[i] != 'Q') std::abort(); // a missing key leaves the field alone
    }
    if (ReadSettingString(f, key, dest.get(), capacity) != (found ? 0 : 1)) std::abort();
}

// A typed key through its getter: the conversion of the value the model
// finds, or the fallback when it is missing.
void CheckTyped(SettingsFile* f, const std::vector<std::string>& lines, const char* key,
                SettingKind kind) {
    std::string v;
    const bool found = ModelFind(lines, key, kSettingsLineCapacity, &v);
    switch (kind) {
    case SettingKind::kInteger:
        if (ReadSettingInt(f, key, -77) != (found ? ParseSettingInt(v.c_str()) : -77)) std::abort();
        break;
    case SettingKind::kYesNo: {
        const int b = ReadSettingBool(f, key, 7);
        if (b != (found ? ParseSettingBool(v.c_str()) : 7) || (found && b != 0 && b != 1))
            std::abort();
        break;
    }
    case SettingKind::kColor: {
        const uint32_t c = ReadSettingColor(f, key, 0xABCDEF01u);
        if (c != (found ? ParseSettingColor(v.c_str()) : 0xABCDEF01u)) std::abort();
        if (found && c > 0xFFFFFFu) std::abort(); // the top byte of a colour is 0
        break;
    }
    case SettingKind::kText: break;
    }
}

void CheckLoad(const std::string& path) {
    auto state = std::make_unique<InstallState>();
    SetInstallDefaults(state.get());
    if (!LoadInstallSettings(path.c_str(), state.get())) std::abort();
    CheckTerminated(state->InstallPath, kInstallPathInput);
    CheckTerminated(state->ProgramName, sizeof state->ProgramName);
    CheckTerminated(state->BgFont, sizeof state->BgFont);
    CheckTerminated(state->StartMenuFolder, sizeof state->StartMenuFolder);
    if (state->ShortcutCount < 0 || state->ShortcutCount > kMaxShortcuts) std::abort();
    for (int i = 0; i < kMaxShortcuts; ++i) {
        CheckTerminated(state->Shortcuts[i].Name, sizeof state->Shortcuts[i].Name);
        CheckTerminated(state->Shortcuts[i].File, sizeof state->Shortcuts[i].File);
    }
    if (state->StartMenuFolder[0] == '\0' && state->CreateStartMenu) std::abort();
    if (state->ShortcutCount == 0 && state->CreateDesktopLinks) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = IniPath().string();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    if (size && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);

    CheckLoad(path);

    const std::vector<std::string> lines = ModelLines(data, size);
    SettingsFile* f = OpenSettingsFile(path.c_str());
    if (!f) std::abort();
    for (const SettingKey& k : kSettingKeys) {
        if (k.kind == SettingKind::kText)
            CheckText(f, lines, k.key, k.capacity);
        else
            CheckTyped(f, lines, k.key, k.kind);
    }
    for (int n = 0; n <= kMaxShortcuts; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "NameLNK_%d", n);
        CheckText(f, lines, name, kPathCapacity);
        std::snprintf(name, sizeof name, "FileLNK_%d", n);
        CheckText(f, lines, name, kPathCapacity);
        std::snprintf(name, sizeof name, "FlagLNK_%d", n);
        CheckTyped(f, lines, name, SettingKind::kInteger);
        auto entry = std::make_unique<ShortcutEntry>();
        entry->Flag = -5;
        const int r = ReadShortcutEntry(f, n, entry.get());
        if (r != 0 && r != 1) std::abort();
        CheckTerminated(entry->Name, sizeof entry->Name);
        CheckTerminated(entry->File, sizeof entry->File);
    }
    CloseSettingsFile(f);

    // The value conversions on the raw bytes as one text.
    std::string text(reinterpret_cast<const char*>(data), size);
    ParseSettingInt(text.c_str());
    ParseSettingBool(text.c_str());
    if (ParseSettingColor(text.c_str()) > 0xFFFFFFu) std::abort();
    return 0;
}
