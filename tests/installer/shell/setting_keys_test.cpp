// The table of the Tolvane.ini keys: its order keeps the prefix rule, each
// row fills its own field, and the README's table shows every row as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "installer/shell/install_state.h"
#include "installer/shell/setting_keys.h"
#include "tests/support/temp_folder.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Lookups are prefix matches from the top, and the rows are written and read
// top to bottom: a key that extends another must come after it.
TEST(SettingKeys, ALongerKeyComesBelowTheKeyItExtends) {
    for (size_t upper = 0; upper < kSettingKeyCount; ++upper) {
        for (size_t lower = upper + 1; lower < kSettingKeyCount; ++lower) {
            const std::string above = kSettingKeys[upper].key;
            const std::string below = kSettingKeys[lower].key;
            EXPECT_FALSE(StartsWith(above, below)) << above << " is above " << below;
        }
    }
}

// The shortcut entries are written below every key of the table, so no key
// may extend a shortcut key; and the entries' own keys stand in entry order.
TEST(SettingKeys, NoKeyExtendsAShortcutKey) {
    for (const SettingKey& k : kSettingKeys) {
        for (int i = 0; i < kMaxShortcuts; ++i) {
            for (const char* format : {"NameLNK_%d", "FileLNK_%d", "FlagLNK_%d"}) {
                char shortcutKey[32];
                std::snprintf(shortcutKey, sizeof shortcutKey, format, i);
                EXPECT_FALSE(StartsWith(k.key, shortcutKey)) << k.key << " extends " << shortcutKey;
            }
        }
    }
}

TEST(SettingKeys, KeysOptionsAndFieldsAreDistinct) {
    for (size_t a = 0; a < kSettingKeyCount; ++a) {
        for (size_t b = a + 1; b < kSettingKeyCount; ++b) {
            EXPECT_STRNE(kSettingKeys[a].key, kSettingKeys[b].key);
            EXPECT_STRNE(kSettingKeys[a].option, kSettingKeys[b].option);
            EXPECT_NE(kSettingKeys[a].field, kSettingKeys[b].field) << kSettingKeys[a].key;
        }
    }
}

// A value for one row that differs from its default, as the file writes it
// and as the field then holds it.
struct RowValue {
    std::string line;
    std::string text;
    uint32_t number;
};

RowValue OtherValue(const SettingKey& k) {
    const std::string key = k.key;
    switch (k.kind) {
    case SettingKind::kText: return {key + " = value of " + key, "value of " + key, 0};
    case SettingKind::kYesNo:
        return {key + (k.defaultValue ? " = no" : " = yes"), "", k.defaultValue ? 0u : 1u};
    case SettingKind::kInteger: return {key + " = -1234", "", static_cast<uint32_t>(-1234)};
    case SettingKind::kColor: return {key + " = (7, 8, 9)", "", MakeColor(7, 8, 9)};
    }
    return {};
}

// A file with every key in the table's order, each at its default but row
// `changed` at `value`.
std::string FileWith(const SettingKey& changed, const RowValue& value) {
    std::string file;
    for (const SettingKey& k : kSettingKeys) {
        if (&k == &changed)
            file += value.line;
        else if (k.kind == SettingKind::kText)
            file += std::string(k.key) + " = " + k.defaultText;
        else
            file += std::string(k.key) + " = " + FormatSettingDefault(k);
        file += "\n";
    }
    return file;
}

class SettingRows : public TempFolder {};

// Through the loader, each key changes its own field and no other field of
// the table.
TEST_F(SettingRows, EachKeyFillsItsOwnField) {
    for (const SettingKey& k : kSettingKeys) {
        const RowValue value = OtherValue(k);
        InstallState s;
        SetInstallDefaults(&s);
        ASSERT_TRUE(LoadInstallSettings(WriteFile(FileWith(k, value)).c_str(), &s));
        for (const SettingKey& other : kSettingKeys) {
            const bool changed = &other == &k;
            const std::string what = std::string(k.key) + " set, " + other.key + " read";
            if (other.kind == SettingKind::kText) {
                const char* want = changed ? value.text.c_str() : other.defaultText;
                EXPECT_STREQ(SettingText(&s, other), want) << what;
            } else {
                const uint32_t got = other.kind == SettingKind::kColor
                                         ? *SettingColor(&s, other)
                                         : static_cast<uint32_t>(*SettingNumber(&s, other));
                EXPECT_EQ(got, changed ? value.number : other.defaultValue) << what;
            }
        }
    }
}

// The README's table of the keys, one row per key: the first cell (the key)
// to the cells of its row, backticks removed.
std::map<std::string, std::vector<std::string>> ReadmeKeyRows() {
    std::ifstream in(README_PATH);
    std::map<std::string, std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (StartsWith(line, "#")) inSection = line == "### `Tolvane.ini`";
        if (!inSection || !StartsWith(line, "| `")) continue;
        std::vector<std::string> cells;
        std::stringstream cellsOf(line.substr(1));
        std::string cell;
        while (std::getline(cellsOf, cell, '|')) {
            std::string plain;
            for (char c : cell)
                if (c != '`') plain += c;
            plain.erase(0, plain.find_first_not_of(' '));
            plain.erase(plain.find_last_not_of(' ') + 1);
            cells.push_back(plain);
        }
        rows[cells[0]] = cells;
    }
    return rows;
}

TEST(SettingKeys, TheReadmeShowsEveryKey) {
    const auto rows = ReadmeKeyRows();
    ASSERT_FALSE(rows.empty()) << "no table of keys in " << README_PATH;
    for (const SettingKey& k : kSettingKeys) {
        auto row = rows.find(k.key);
        if (row == rows.end() || row->second.size() < 4) {
            ADD_FAILURE() << k.key << " has no row of four cells or more in the README";
            continue;
        }
        const std::vector<std::string>& cells = row->second;
        EXPECT_EQ(cells[1], SettingKindName(k.kind)) << k.key << ": kind";
        EXPECT_EQ(cells[2], FormatSettingDefault(k)) << k.key << ": default";
        EXPECT_EQ(cells[3], k.option) << k.key << ": option of pkgtool settings";
    }
}

} // namespace
