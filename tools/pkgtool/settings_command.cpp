// pkgtool settings: writes a Tolvane.ini from command-line options.
//
// The options of the keys, the order of their lines and the usage text come
// from the installer's table of keys (installer/shell/setting_keys.h). Only
// the keys given are written, so every other key keeps the installer's
// default. The table's order respects the reader's prefix rule (BgFont above
// BgFontBold), and the shortcut entries follow in entry order (entry 1 above
// entry 10).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "installer/shell/setting_keys.h"
#include "installer/shell/settings.h"
#include "tools/pkgtool/codepage.h"
#include "tools/pkgtool/commands.h"

namespace {

constexpr int kWriteFailedStatus = 1;

// What the command line asks for. The texts are the user's host text (UTF-8
// on POSIX) until ConvertTexts turns them into the file's code page.
struct SettingsRequest {
    std::optional<std::string> values[kSettingKeyCount]; // by row of kSettingKeys
    std::vector<std::string> comments;
    std::vector<std::string> lines;
    std::vector<std::string> shortcutTexts;
    std::vector<ShortcutEntry> shortcuts; // from shortcutTexts, once converted
    int codePage = DefaultCodePage();
    const char* fileName = nullptr;
};

// Usage --------------------------------------------------------------------

const char* ValueName(SettingKind kind) {
    switch (kind) {
    case SettingKind::kText: return "TEXT";
    case SettingKind::kYesNo: return "[yes|no]";
    case SettingKind::kInteger: return "N";
    case SettingKind::kColor: return "R,G,B";
    }
    return "";
}

int Usage() {
    SettingsUsage(stderr);
    return kUsageStatus;
}

// Parse --------------------------------------------------------------------

bool IsYesOrNo(const char* text) {
    return std::strcmp(text, "yes") == 0 || std::strcmp(text, "no") == 0;
}

bool ParseNumber(const char* text, int32_t* n) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end) return false;
    *n = static_cast<int32_t>(value);
    return true;
}

// The row of kSettingKeys whose option `arg` is, or kSettingKeyCount.
size_t FindKeyOption(const char* arg) {
    size_t k = 0;
    while (k < kSettingKeyCount && std::strcmp(arg, kSettingKeys[k].option) != 0) ++k;
    return k;
}

// The value of key row `k`; 0, or the exit status of a refusal.
int TakeKeyValue(size_t k, const char* value, SettingsRequest* r) {
    int32_t n;
    if (kSettingKeys[k].kind == SettingKind::kInteger && !ParseNumber(value, &n)) {
        std::fprintf(stderr, "pkgtool settings: bad value for %s: %s\n", kSettingKeys[k].option,
                     value);
        return kUsageStatus;
    }
    r->values[k] = value;
    return 0;
}

// An option that is not a key's, with its value; 0, or the exit status of a
// refusal.
int TakeOtherOption(const char* arg, const char* value, SettingsRequest* r) {
    if (std::strcmp(arg, "--comment") == 0) {
        r->comments.push_back(value);
    } else if (std::strcmp(arg, "--line") == 0) {
        r->lines.push_back(value);
    } else if (std::strcmp(arg, "--shortcut") == 0) {
        r->shortcutTexts.push_back(value);
    } else if (std::strcmp(arg, "--codepage") == 0) {
        if (!ParseCodePage(value, r->codePage)) {
            std::fprintf(stderr, "pkgtool settings: --codepage needs a code page this machine can "
                                 "convert, such as 1251\n");
            return kUsageStatus;
        }
    } else {
        return Usage();
    }
    return 0;
}

// Reads the command line into `r`; 0, or the exit status of a refusal.
int ParseOptions(int argc, char** argv, SettingsRequest* r) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] != '-') {
            if (r->fileName) return Usage();
            r->fileName = arg;
            continue;
        }
        const size_t k = FindKeyOption(arg);
        // A yes/no option alone means yes.
        if (k < kSettingKeyCount && kSettingKeys[k].kind == SettingKind::kYesNo &&
            (i + 1 >= argc || !IsYesOrNo(argv[i + 1]))) {
            r->values[k] = "yes";
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        const int status =
            k < kSettingKeyCount ? TakeKeyValue(k, value, r) : TakeOtherOption(arg, value, r);
        if (status != 0) return status;
    }
    if (!r->fileName) return Usage();
    if (r->shortcutTexts.size() > static_cast<size_t>(kMaxShortcuts)) {
        std::fprintf(stderr, "pkgtool settings: at most %d shortcuts\n", kMaxShortcuts);
        return kUsageStatus;
    }
    return 0;
}

// Convert ------------------------------------------------------------------

// Turns a text the user gave (host text) into the file's code-page bytes;
// false, with a message naming the option, when the code page cannot hold it.
bool ToCodePage(const char* option, std::string* text, int codePage) {
    std::string bytes;
    if (!HostToCodePage(*text, codePage, bytes)) {
        std::fprintf(stderr,
                     "pkgtool settings: the value of %s is not %s or holds a character that code "
                     "page %d cannot hold: %s\n",
                     option, HostTextName(), codePage, text->c_str());
        return false;
    }
    *text = bytes;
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

// Every text goes into the file in the installer's code page, and the
// capacities count those bytes, so the shortcuts are split only after the
// conversion. 0, or the exit status of a refusal.
int ConvertTexts(SettingsRequest* r) {
    for (size_t k = 0; k < kSettingKeyCount; ++k) {
        if (r->values[k] && kSettingKeys[k].kind == SettingKind::kText &&
            !ToCodePage(kSettingKeys[k].option, &*r->values[k], r->codePage))
            return kUsageStatus;
    }
    for (std::string& c : r->comments)
        if (!ToCodePage("--comment", &c, r->codePage)) return kUsageStatus;
    for (std::string& l : r->lines)
        if (!ToCodePage("--line", &l, r->codePage)) return kUsageStatus;
    for (const std::string& text : r->shortcutTexts) {
        std::string bytes = text;
        if (!ToCodePage("--shortcut", &bytes, r->codePage)) return kUsageStatus;
        ShortcutEntry e{};
        if (!ParseShortcut(bytes.c_str(), &e)) {
            std::fprintf(stderr, "pkgtool settings: bad shortcut %s\n", text.c_str());
            return kUsageStatus;
        }
        r->shortcuts.push_back(e);
    }
    return 0;
}

// Write --------------------------------------------------------------------

// One key's line; the value has passed ParseOptions, so a yes/no is "yes" or
// "no" and an integer is a number.
bool WriteKey(SettingsFile* f, const SettingKey& k, const std::string& value) {
    switch (k.kind) {
    case SettingKind::kText: return WriteSettingString(f, k.key, value.c_str());
    case SettingKind::kYesNo: return WriteSettingBool(f, k.key, value == "yes");
    case SettingKind::kInteger: {
        int32_t n = 0;
        ParseNumber(value.c_str(), &n);
        return WriteSettingInt(f, k.key, n);
    }
    case SettingKind::kColor: return WriteSettingColor(f, k.key, ParseSettingColor(value.c_str()));
    }
    return false;
}

// The comments, the keys in the table's order, the free lines, then the
// shortcut entries after an empty line. Stops at the first failed write.
bool WriteRequest(SettingsFile* f, const SettingsRequest& r) {
    for (const std::string& c : r.comments)
        if (!WriteSettingString(f, "#", c.c_str())) return false;
    for (size_t k = 0; k < kSettingKeyCount; ++k)
        if (r.values[k] && !WriteKey(f, kSettingKeys[k], *r.values[k])) return false;
    for (const std::string& l : r.lines)
        if (!WriteSettingText(f, (l + "\n").c_str())) return false;
    if (r.shortcuts.empty()) return true;
    return WriteSettingText(f, "\n") &&
           WriteShortcutEntries(f, r.shortcuts.data(), static_cast<int>(r.shortcuts.size()));
}

int WriteSettingsFile(const SettingsRequest& r) {
    SettingsFile* f = CreateSettingsFile(r.fileName);
    if (!f) {
        std::fprintf(stderr, "pkgtool settings: cannot create %s\n", r.fileName);
        return kWriteFailedStatus;
    }
    const bool ok = WriteRequest(f, r);
    CloseSettingsFile(f);
    if (!ok) {
        std::fprintf(stderr, "pkgtool settings: write error on %s\n", r.fileName);
        return kWriteFailedStatus;
    }
    return 0;
}

} // namespace

void SettingsUsage(std::FILE* to) {
    std::fprintf(to, "usage: pkgtool settings [options] FILE\n"
                     "Writes FILE, a Tolvane.ini with the keys given and no others.\n"
                     "Keys, written in this order (a yes/no option alone means yes):\n");
    for (const SettingKey& k : kSettingKeys) {
        const std::string option = std::string(k.option) + " " + ValueName(k.kind);
        std::fprintf(to, "  %-28s %s, default %s\n      %s\n", option.c_str(), k.key,
                     FormatSettingDefault(k).c_str(), k.help);
    }
    std::fprintf(
        to,
        "Other lines:\n"
        "  --comment TEXT               a # line, above the keys\n"
        "  --line TEXT                  written as it is, then a line end, below the keys\n"
        "  --shortcut NAME,FILE,FLAG    a shortcut entry, below everything else;\n"
        "                               repeatable, at most 32; the name ends at the\n"
        "                               first comma, the flag (non-zero: also on the\n"
        "                               desktop) follows the last\n"
        "  --codepage CP                code page of the texts in the file (default %s)\n"
        "Exit status: 0 written; 1 the file could not be written; 64 usage error.\n",
        DescribeDefaultCodePage().c_str());
}

int RunSettings(int argc, char** argv) {
    SettingsRequest request;
    if (int status = ParseOptions(argc, argv, &request)) return status;
    if (int status = ConvertTexts(&request)) return status;
    return WriteSettingsFile(request);
}
