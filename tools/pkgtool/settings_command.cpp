// pkgtool settings: writes a Tolvane.ini from command-line options.
//
// Only the keys given are written, so every other key keeps the installer's
// default. Keys go out in an order that respects the reader's prefix rule
// (BgFont above BgFontBold, entry 1 above entry 10).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "installer/shell/settings.h"
#include "tools/pkgtool/codepage.h"
#include "tools/pkgtool/commands.h"

namespace {

enum class Kind { kText, kYesNo, kInt, kColor };

struct KeyOption {
    const char* option;
    const char* key;
    Kind kind;
};

// In the order the keys are written.
const KeyOption kKeys[] = {
    {"--install-path", "InstallPath", Kind::kText},
    {"--program-name", "ProgramName", Kind::kText},
    {"--need-reboot", "NeedReboot", Kind::kYesNo},
    {"--use-gradient", "UseGradient", Kind::kYesNo},
    {"--use-horizontal", "UseHorizontal", Kind::kYesNo},
    {"--gradient-colors", "GradientColors", Kind::kInt},
    {"--start-color", "RGBStartColor", Kind::kColor},
    {"--end-color", "RGBEndColor", Kind::kColor},
    {"--use-title", "UseBgText", Kind::kYesNo},
    {"--title-font", "BgFont", Kind::kText},
    {"--title-bold", "BgFontBold", Kind::kYesNo},
    {"--title-italic", "BgFontItalic", Kind::kYesNo},
    {"--title-size", "BgFontSize", Kind::kInt},
    {"--title-color", "RGBTextColor", Kind::kColor},
    {"--title-shadow-color", "RGBTextShadowColor", Kind::kColor},
    {"--auto-setup", "AutoSetup", Kind::kYesNo},
    {"--start-menu-folder", "StartMenuFolder", Kind::kText},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

int Usage() {
    std::fprintf(stderr,
                 "usage: pkgtool settings [options] FILE\n"
                 "  --install-path PATH        --program-name TEXT\n"
                 "  --need-reboot [yes|no]     --auto-setup [yes|no]   (alone: yes)\n"
                 "  --start-menu-folder NAME   --shortcut NAME,FILE,FLAG (repeatable)\n"
                 "  --use-gradient yes|no      --use-horizontal yes|no\n"
                 "  --gradient-colors N        --start-color R,G,B   --end-color R,G,B\n"
                 "  --use-title yes|no         --title-font FACE     --title-size N\n"
                 "  --title-bold yes|no        --title-italic yes|no\n"
                 "  --title-color R,G,B        --title-shadow-color R,G,B\n"
                 "  --comment TEXT (a # line)  --line TEXT (written as it is, then a line end)\n"
                 "  --codepage CP              code page of the texts in the file (default 1251)\n");
    return 64;
}

bool ParseYesNo(const char* text, int* flag) {
    if (std::strcmp(text, "yes") == 0) *flag = 1;
    else if (std::strcmp(text, "no") == 0) *flag = 0;
    else return false;
    return true;
}

bool ParseNumber(const char* text, int32_t* n) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end) return false;
    *n = static_cast<int32_t>(value);
    return true;
}

// NAME,FILE,FLAG; the name may not hold a comma, the file may.
bool ParseShortcut(const char* text, ShortcutEntry* entry) {
    std::string s = text;
    size_t first = s.find(',');
    size_t last = s.rfind(',');
    if (first == std::string::npos || last == first) return false;
    std::string name = s.substr(0, first);
    std::string file = s.substr(first + 1, last - first - 1);
    if (name.size() >= kPathCapacity || file.size() >= kPathCapacity) return false;
    *entry = ShortcutEntry{};
    std::strcpy(entry->Name, name.c_str());
    std::strcpy(entry->File, file.c_str());
    return ParseNumber(s.c_str() + last + 1, &entry->Flag);
}

bool WriteKey(SettingsFile* f, const KeyOption& k, const std::string& value) {
    switch (k.kind) {
        case Kind::kText: return WriteSettingString(f, k.key, value.c_str());
        case Kind::kYesNo: {
            int flag = 0;
            ParseYesNo(value.c_str(), &flag);
            return WriteSettingBool(f, k.key, flag);
        }
        case Kind::kInt: {
            int32_t n = 0;
            ParseNumber(value.c_str(), &n);
            return WriteSettingInt(f, k.key, n);
        }
        case Kind::kColor: return WriteSettingColor(f, k.key, ParseSettingColor(value.c_str()));
    }
    return false;
}

// Turns a text the user gave (UTF-8) into the file's code-page bytes; false,
// with a message naming the option, when the code page cannot hold it.
bool ToCodePage(const char* option, std::string* text, int codePage) {
    std::string bytes;
    if (!Utf8ToCodePage(*text, codePage, bytes)) {
        std::fprintf(stderr,
                     "pkgtool settings: the value of %s is not UTF-8 or holds a character that code "
                     "page %d cannot hold: %s\n",
                     option, codePage, text->c_str());
        return false;
    }
    *text = bytes;
    return true;
}

}  // namespace

int RunSettings(int argc, char** argv) {
    std::optional<std::string> values[kKeyCount];
    std::vector<std::string> comments;
    std::vector<std::string> lines;
    std::vector<std::string> shortcutTexts;
    int codePage = kDefaultCodePage;
    const char* fileName = nullptr;

    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] != '-') {
            if (fileName) return Usage();
            fileName = arg;
            continue;
        }
        size_t k = 0;
        while (k < kKeyCount && std::strcmp(arg, kKeys[k].option) != 0) ++k;
        // A yes/no option alone means yes.
        if (k < kKeyCount && kKeys[k].kind == Kind::kYesNo &&
            (i + 1 >= argc || (std::strcmp(argv[i + 1], "yes") != 0 &&
                               std::strcmp(argv[i + 1], "no") != 0))) {
            values[k] = "yes";
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (std::strcmp(arg, "--comment") == 0) {
            comments.push_back(value);
        } else if (std::strcmp(arg, "--line") == 0) {
            lines.push_back(value);
        } else if (std::strcmp(arg, "--shortcut") == 0) {
            shortcutTexts.push_back(value);
        } else if (std::strcmp(arg, "--codepage") == 0) {
            if (!ParseCodePage(value, codePage)) {
                std::fprintf(stderr, "pkgtool settings: --codepage needs a code page this machine can "
                                     "convert, such as 1251\n");
                return 64;
            }
        } else {
            if (k == kKeyCount) return Usage();
            int32_t n;
            if (kKeys[k].kind == Kind::kInt && !ParseNumber(value, &n)) {
                std::fprintf(stderr, "pkgtool settings: bad value for %s: %s\n", arg, value);
                return 64;
            }
            values[k] = value;
        }
    }
    if (!fileName) return Usage();
    if (shortcutTexts.size() > 32) {
        std::fprintf(stderr, "pkgtool settings: at most 32 shortcuts\n");
        return 64;
    }

    // Every text goes into the file in the installer's code page; the
    // capacities count those bytes.
    for (size_t k = 0; k < kKeyCount; ++k)
        if (values[k] && kKeys[k].kind == Kind::kText && !ToCodePage(kKeys[k].option, &*values[k], codePage))
            return 64;
    for (auto& c : comments)
        if (!ToCodePage("--comment", &c, codePage)) return 64;
    for (auto& l : lines)
        if (!ToCodePage("--line", &l, codePage)) return 64;
    std::vector<ShortcutEntry> shortcuts;
    for (const std::string& text : shortcutTexts) {
        std::string bytes = text;
        if (!ToCodePage("--shortcut", &bytes, codePage)) return 64;
        ShortcutEntry e{};
        if (!ParseShortcut(bytes.c_str(), &e)) {
            std::fprintf(stderr, "pkgtool settings: bad shortcut %s\n", text.c_str());
            return 64;
        }
        shortcuts.push_back(e);
    }

    SettingsFile* f = CreateSettingsFile(fileName);
    if (!f) {
        std::fprintf(stderr, "pkgtool settings: cannot create %s\n", fileName);
        return 1;
    }
    bool ok = true;
    for (const auto& c : comments) ok = ok && WriteSettingString(f, "#", c.c_str());
    for (size_t k = 0; k < kKeyCount; ++k)
        if (values[k]) ok = ok && WriteKey(f, kKeys[k], *values[k]);
    for (const auto& l : lines) ok = ok && WriteSettingText(f, (l + "\n").c_str());
    if (!shortcuts.empty()) ok = ok && WriteSettingText(f, "\n");
    for (size_t i = 0; i < shortcuts.size(); ++i)
        ok = ok && WriteShortcutEntry(f, static_cast<int>(i), &shortcuts[i]);
    CloseSettingsFile(f);
    if (!ok) {
        std::fprintf(stderr, "pkgtool settings: write error on %s\n", fileName);
        return 1;
    }
    return 0;
}
