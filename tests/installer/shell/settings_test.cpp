// The settings file as the installer reads it and as the tools write it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/shell/install_state.h"
#include "installer/shell/settings.h"
#include "tests/support/temp_folder.h"

namespace {

// Covers the settings file in both directions: looking up keys, turning values into numbers,
// switches and colours, and writing lines that the reader takes back. A lookup takes the first
// line that begins with the key, so the order of lines decides the answer, and a key that extends
// another has to stand below it. The reading tests go through small files made for each case; the
// writing tests check the bytes and then, in the later ones, read the same file back with the
// reader or with LoadInstallSettings.
class Settings : public TempFolder {
protected:
    // Looks `key` up in a file of `bytes`; "<missing>" when not found.
    std::string Lookup(const std::string& bytes, const char* key, size_t capacity = 512) {
        // Opens the file afresh for each lookup, so no case depends on where an earlier one
        // stopped reading.
        SettingsFile* f = OpenSettingsFile(WriteFile(bytes).c_str());
        EXPECT_NE(f, nullptr);
        std::string value = "<missing>";
        char dest[kSettingsLineCapacity + 8];
        // The filler makes a value that lacks its terminating zero show up as trailing x
        // characters instead of passing by luck.
        std::fill(std::begin(dest), std::end(dest), 'x');
        if (FindSetting(f, key, dest, capacity)) value = dest;
        CloseSettingsFile(f);
        return value;
    }
};

// One lookup: the file's bytes, the key asked for, and the value expected, which is "<missing>"
// when no line answers.
struct LookupCase {
    const char* file;
    const char* key;
    const char* value;
};

TEST_F(Settings, LookupRules) {
    // A line answers only if it starts with the key in the same case. After the key, spaces and
    // equals signs are skipped in any number, but a tab is not, and it becomes part of the value.
    // From there on everything is kept up to the line end: trailing spaces, further equals signs
    // and a #. Asking for NameLNK_1 when NameLNK_10 = b stands first therefore gives "0 = b".
    const LookupCase cases[] = {
        {"InstallPath=D:\\Apps\n", "InstallPath", "D:\\Apps"},
        {"InstallPath = = D:\\Apps\n", "InstallPath", "D:\\Apps"},
        {"InstallPath\tD:\\Apps\n", "InstallPath", "\tD:\\Apps"},
        {"  InstallPath = X\n", "InstallPath", "<missing>"},
        {"installpath = X\n", "InstallPath", "<missing>"},
        {"ProgramName = My Game  \n", "ProgramName", "My Game  "},
        {"ProgramName = \n", "ProgramName", ""},
        {"ProgramName =", "ProgramName", ""},
        {"ProgramName = a = b # c\n", "ProgramName", "a = b # c"},
        // Comments and other lines never answer.
        {"#ProgramName = hidden\nProgramName = shown\n", "ProgramName", "shown"},
        {"\n\n  \nProgramName = after blanks", "ProgramName", "after blanks"},
        // The upper of two lines wins; the last line needs no LF.
        {"ProgramName = one\nProgramName = two\n", "ProgramName", "one"},
        {"A = 1\nProgramName = last", "ProgramName", "last"},
        // Prefix match: a longer key above answers the shorter one.
        {"BgFontSize = 24\nBgFont = Tahoma\n", "BgFont", "Size = 24"},
        {"BgFont = Tahoma\nBgFontSize = 24\n", "BgFont", "Tahoma"},
        {"BgFont = Tahoma\nBgFontSize = 24\n", "BgFontSize", "24"},
        {"NameLNK_1 = a\nNameLNK_10 = b\n", "NameLNK_10", "b"},
        {"NameLNK_10 = b\nNameLNK_1 = a\n", "NameLNK_1", "0 = b"},
        // Text mode: CR LF is LF, a lone CR stays, 0x1A ends the file.
        {"ProgramName = Demo\r\nNext = 1\r\n", "ProgramName", "Demo"},
        {"ProgramName = De\rmo\r\n", "ProgramName", "De\rmo"},
        {"ProgramName = Demo\r", "ProgramName", "Demo\r"},
        {"ProgramName = De\x1Amo\n", "ProgramName", "De"},
        {"A = 1\n\x1AProgramName = Demo\n", "ProgramName", "<missing>"},
        {"", "ProgramName", "<missing>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(c.file, c.key), c.value) << "file: " << c.file << " key: " << c.key;
}

TEST_F(Settings, LongLinesAndValuesAreCut) {
    std::string longValue(600, 'v');
    // The line is cut at 511 characters and the rest of it is skipped, so the
    // tail of the long line is never taken for a line of its own.
    std::string file = "ProgramName = " + longValue + "InstallPath = tail\nBgFont = Arial\n";
    // "ProgramName = " takes 14 of the 511 characters, which leaves 497 for the value.
    EXPECT_EQ(Lookup(file, "ProgramName"), std::string(511 - 14, 'v'));
    EXPECT_EQ(Lookup(file, "InstallPath"), "<missing>");
    EXPECT_EQ(Lookup(file, "BgFont"), "Arial");
    // A value is cut to its field's capacity.
    EXPECT_EQ(Lookup("InstallPath = " + longValue + "\n", "InstallPath", 260),
              std::string(259, 'v'));
    EXPECT_EQ(Lookup("StartMenuFolder = Games\n", "StartMenuFolder", 4), "Gam");
}

TEST_F(Settings, MissingKeyLeavesDestinationAndReportsIt) {
    SettingsFile* f = OpenSettingsFile(WriteFile("Other = 1\n").c_str());
    ASSERT_NE(f, nullptr);
    char dest[16] = "keep";
    // The result is 1 for a missing key and 0 for a found one, the reverse of a success flag. The
    // number, switch and colour getters have no such result and return the fallback they are
    // given.
    EXPECT_EQ(ReadSettingString(f, "ProgramName", dest), 1);
    EXPECT_STREQ(dest, "keep");
    // Found although the lookup before it ran through the file without a match, so each lookup
    // starts again from the top.
    EXPECT_EQ(ReadSettingString(f, "Other", dest), 0);
    EXPECT_STREQ(dest, "1");
    EXPECT_EQ(ReadSettingInt(f, "Absent", 255), 255);
    EXPECT_EQ(ReadSettingBool(f, "Absent", 1), 1);
    EXPECT_EQ(ReadSettingColor(f, "Absent", 0x123456u), 0x123456u);
    CloseSettingsFile(f);
    EXPECT_EQ(OpenSettingsFile(PathOf("no-such.ini").c_str()), nullptr);
}

TEST(SettingValues, YesNo) {
    // Only the first three letters count, in either case, which is why yesterday is a yes and ye
    // is not. A leading space is not skipped here; FindSetting has already dropped the spaces in
    // front of a value read from a file.
    const struct {
        const char* value;
        int yes;
    } cases[] = {
        {"yes", 1}, {"YES", 1},  {"Yes", 1}, {"yesterday", 1}, {"yEs please", 1}, {"y", 0},
        {"ye", 0},  {"true", 0}, {"1", 0},   {"no", 0},        {"", 0},           {" yes", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingBool(c.value), c.yes) << c.value;
}

TEST(SettingValues, Integers) {
    // Leading blanks and one sign are accepted, then digits up to the first other character: 12abc
    // is 12, and 0x10 stops at the x and gives 0. A sign followed by a space has no digits after
    // it and also gives 0. 4294967297 is 2^32 + 1 and wraps to 1.
    const struct {
        const char* value;
        int32_t n;
    } cases[] = {
        {"255", 255},
        {"  40", 40},
        {"\t-7", -7},
        {"+12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"4294967297", 1}, // an over-long number wraps modulo 2^32
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingInt(c.value), c.n) << c.value;
}

TEST(SettingValues, Colours) {
    // The first three runs of digits are red, green and blue, and whatever stands between them
    // only separates, so the 4 in "r1g2b3 and 4" is ignored. Each component is kept modulo 256:
    // 300 gives 44 and 511 gives 255. The very long run is 10^23 - 744; 10^23 is a multiple of
    // 256, so the result is -744 + 768 = 24.
    const struct {
        const char* value;
        uint32_t color;
    } cases[] = {
        {"(0, 128, 255)", MakeColor(0, 128, 255)},
        {"0,128,255", MakeColor(0, 128, 255)},
        {"0 128 255", MakeColor(0, 128, 255)},
        {"(300, 0, 0)", MakeColor(44, 0, 0)},
        {"r1g2b3 and 4", MakeColor(1, 2, 3)},
        {"-5, 6, 7", MakeColor(5, 6, 7)}, // a sign is only a separator
        // Missing components are 0; a digit run of any length is taken mod 256.
        {"(12, 34)", MakeColor(12, 34, 0)},
        {"none", 0},
        {"", 0},
        {"(99999999999999999999256, 1, 2)", MakeColor(24, 1, 2)},
        {"(1000000000000000000001, 0, 0)", MakeColor(1, 0, 0)},
        {"(256, 511, 1024)", MakeColor(0, 255, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSettingColor(c.value), c.color) << c.value;
}

TEST_F(Settings, TypedGettersReadTheFile) {
    SettingsFile* f = OpenSettingsFile(
        WriteFile("UseGradient = YES\r\nGradientColors = 17\r\nRGBEndColor = 1,2,3\r\n").c_str());
    ASSERT_NE(f, nullptr);
    // Each fallback differs from the value in the file, so a lookup that failed could not pass.
    EXPECT_EQ(ReadSettingBool(f, "UseGradient", 0), 1);
    EXPECT_EQ(ReadSettingInt(f, "GradientColors", 0), 17);
    EXPECT_EQ(ReadSettingColor(f, "RGBEndColor", 0), MakeColor(1, 2, 3));
    CloseSettingsFile(f);
}

TEST_F(Settings, ShortcutEntries) {
    SettingsFile* f =
        OpenSettingsFile(WriteFile("NameLNK_0 = Slots\nFileLNK_0 = slots.exe\nFlagLNK_0 = 1\n"
                                   "NameLNK_1 = Readme\nFileLNK_1 = doc\\readme.txt\n"
                                   "NameLNK_2 = Orphan\n")
                             .c_str());
    ASSERT_NE(f, nullptr);
    ShortcutEntry e = {};
    // An entry needs both its name and its target for a result of 0; the flag line is optional.
    EXPECT_EQ(ReadShortcutEntry(f, 0, &e), 0);
    EXPECT_STREQ(e.Name, "Slots");
    EXPECT_STREQ(e.File, "slots.exe");
    EXPECT_EQ(e.Flag, 1);
    // Cleared before each read, because a field without a line keeps its old content: entry 1
    // would otherwise show the flag 1 of entry 0.
    e = {};
    EXPECT_EQ(ReadShortcutEntry(f, 1, &e), 0);
    EXPECT_STREQ(e.File, "doc\\readme.txt");
    EXPECT_EQ(e.Flag, 0); // no flag key: stays as it was
    e = {};
    EXPECT_EQ(ReadShortcutEntry(f, 2, &e), 1); // name but no target
    // The name is stored before the target is looked for, so a failed read can leave an entry half
    // filled.
    EXPECT_STREQ(e.Name, "Orphan");
    EXPECT_EQ(ReadShortcutEntry(f, 3, &e), 1);
    CloseSettingsFile(f);
}

// Has no helpers of its own, because these tests need the open file, its path and its bytes at
// different moments.
class SettingsWriter : public TempFolder {};

TEST_F(SettingsWriter, WritesEachFormWithCrLf) {
    std::string path = PathOf("out.ini");
    SettingsFile* f = CreateSettingsFile(path.c_str());
    ASSERT_NE(f, nullptr);
    // The key # is written without an equals sign, which makes the line a comment to the reader.
    WriteSettingString(f, "#", "made by a test");
    WriteSettingString(f, "ProgramName", "Demo");
    WriteSettingInt(f, "BgFontSize", -24);
    WriteSettingColor(f, "RGBTextColor", MakeColor(255, 128, 1));
    // A nonzero number such as 2 is written as yes, so it reads back as 1 and not as 2.
    WriteSettingBool(f, "AutoSetup", 2);
    WriteSettingBool(f, "NeedReboot", 0);
    ShortcutEntry e = {"Slots", "bin\\slots.exe", 1};
    // An entry is three lines and a blank one. The number passed in goes into the keys; the entry
    // itself does not hold it.
    WriteShortcutEntry(f, 7, &e);
    // Free text gets no line end of its own, but an LF inside it still becomes CR LF.
    WriteSettingText(f, "free\ntext");
    CloseSettingsFile(f);
    EXPECT_EQ(ReadFile(path),
              "# made by a test\r\n"
              "ProgramName = Demo\r\n"
              "BgFontSize = -24\r\n"
              "RGBTextColor = (255, 128, 1)\r\n"
              "AutoSetup = yes\r\n"
              "NeedReboot = no\r\n"
              "NameLNK_7 = Slots\r\nFileLNK_7 = bin\\slots.exe\r\nFlagLNK_7 = 1\r\n\r\n"
              "free\r\ntext");
}

TEST_F(SettingsWriter, CreateTruncatesAnExistingFile) {
    // The old file is much longer than the new content, so leftover bytes would show at the end.
    std::string path = WriteFile(std::string(1000, 'z'), "out.ini");
    SettingsFile* f = CreateSettingsFile(path.c_str());
    ASSERT_NE(f, nullptr);
    WriteSettingBool(f, "AutoSetup", 1);
    CloseSettingsFile(f);
    EXPECT_EQ(ReadFile(path), "AutoSetup = yes\r\n");
}

TEST_F(SettingsWriter, OverlongLineKeepsItsLineEnd) {
    std::string path = PathOf("out.ini");
    SettingsFile* f = CreateSettingsFile(path.c_str());
    ASSERT_NE(f, nullptr);
    WriteSettingString(f, "ProgramName", std::string(700, 'n').c_str());
    WriteSettingString(f, "BgFont", "Arial");
    CloseSettingsFile(f);
    std::string bytes = ReadFile(path);
    // The text is cut to 510 characters, which with its LF makes 511, the most the reader takes as
    // one line. The 14 characters of key and separator leave 496 of the 700 letters.
    EXPECT_EQ(bytes.substr(0, bytes.find('\r')).size(), 510u);
    // If the line end were cut off with the rest, BgFont would run on in the same line and no
    // lookup would find it.
    EXPECT_EQ(bytes.substr(bytes.find('\r')), "\r\nBgFont = Arial\r\n");
    SettingsFile* r = OpenSettingsFile(path.c_str());
    char font[32] = "";
    EXPECT_EQ(ReadSettingString(r, "BgFont", font), 0);
    EXPECT_STREQ(font, "Arial");
    CloseSettingsFile(r);
}

// Entries written by WriteShortcutEntries: a key that extends another
// (NameLNK_10 extends NameLNK_1) stands below it, so all 32 read back.
TEST_F(SettingsWriter, ShortcutEntriesStandInEntryOrder) {
    ShortcutEntry entries[kMaxShortcuts] = {};
    // Gives each entry its own name, target and flag, so that a value read from the wrong entry
    // shows up.
    for (int i = 0; i < kMaxShortcuts; ++i) {
        std::snprintf(entries[i].Name, kPathCapacity, "Link %d", i);
        std::snprintf(entries[i].File, kPathCapacity, "f%d.exe", i);
        entries[i].Flag = i;
    }
    std::string path = PathOf("Tolvane.ini");
    SettingsFile* f = CreateSettingsFile(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteShortcutEntries(f, entries, kMaxShortcuts));
    CloseSettingsFile(f);

    std::vector<std::string> keys;
    std::string bytes = ReadFile(path);
    // Walks from one CR LF to the next; end + 2 steps over both characters.
    for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        std::string line = bytes.substr(start, end - start);
        // The blank line after each entry has no key and is left out, so 32 entries give 96 keys.
        if (!line.empty()) keys.push_back(line.substr(0, line.find(" = ")));
    }
    ASSERT_EQ(keys.size(), 3u * kMaxShortcuts);
    // Compares each key with all those below it. A match over the lower key's full length means
    // that the upper one extends it, as NameLNK_10 above NameLNK_1 would, and would answer its
    // lookup.
    for (size_t upper = 0; upper < keys.size(); ++upper)
        for (size_t lower = upper + 1; lower < keys.size(); ++lower)
            EXPECT_NE(keys[upper].compare(0, keys[lower].size(), keys[lower]), 0)
                << keys[upper] << " is above " << keys[lower];

    InstallState got;
    SetInstallDefaults(&got);
    ASSERT_TRUE(LoadInstallSettings(path.c_str(), &got));
    // A count of 32 also shows that no number was skipped, since the loader stops at the first
    // gap.
    ASSERT_EQ(got.ShortcutCount, kMaxShortcuts);
    for (int i = 0; i < kMaxShortcuts; ++i) {
        EXPECT_STREQ(got.Shortcuts[i].Name, entries[i].Name) << i;
        EXPECT_STREQ(got.Shortcuts[i].File, entries[i].File) << i;
        EXPECT_EQ(got.Shortcuts[i].Flag, i);
    }
}

// Everything the installer reads, written by the writer in an order that
// respects the prefix rule, comes back unchanged.
TEST_F(SettingsWriter, RoundTripThroughTheLoader) {
    // Starts from the defaults and moves the settings away from them, for instance NeedReboot from
    // 1 to 0 and AutoSetup from 0 to 1. A key that was not read back would leave its default in
    // got and fail the comparison.
    InstallState want;
    SetInstallDefaults(&want);
    std::strcpy(want.InstallPath, "D:\\Games\\");
    // The trailing spaces have to survive, as the reader drops only those in front of a value.
    std::strcpy(want.ProgramName, "Brevado  ");
    want.NeedReboot = 0;
    want.UseGradient = 0;
    want.UseHorizontal = 0;
    want.GradientColors = -3;
    want.RGBStartColor = MakeColor(1, 2, 3);
    want.RGBEndColor = MakeColor(250, 251, 252);
    want.UseBgText = 0;
    std::strcpy(want.BgFont, "Times New Roman");
    want.BgFontBold = 0;
    want.BgFontItalic = 0;
    want.BgFontSize = 24;
    want.RGBTextColor = MakeColor(9, 8, 7);
    want.RGBTextShadowColor = MakeColor(100, 0, 200);
    want.AutoSetup = 1;
    // The equals sign inside the value stays, because skipping ends at the first character that is
    // neither a space nor an equals sign.
    std::strcpy(want.StartMenuFolder, "Games = fun");
    // Twelve entries bring in the numbers 10 and 11, whose keys extend those of entry 1.
    want.ShortcutCount = 12;
    for (int i = 0; i < want.ShortcutCount; ++i) {
        std::snprintf(want.Shortcuts[i].Name, kPathCapacity, "Link %d", i);
        std::snprintf(want.Shortcuts[i].File, kPathCapacity, "bin\\f%d.exe", i);
        // Cycles through -1, 0 and 1, so a negative flag makes the trip too.
        want.Shortcuts[i].Flag = i % 3 - 1;
    }

    std::string path = PathOf("Tolvane.ini");
    SettingsFile* f = CreateSettingsFile(path.c_str());
    ASSERT_NE(f, nullptr);
    WriteSettingString(f, "#", "round trip");
    WriteSettingString(f, "InstallPath", want.InstallPath);
    WriteSettingString(f, "ProgramName", want.ProgramName);
    WriteSettingBool(f, "NeedReboot", want.NeedReboot);
    WriteSettingBool(f, "UseGradient", want.UseGradient);
    WriteSettingBool(f, "UseHorizontal", want.UseHorizontal);
    WriteSettingInt(f, "GradientColors", want.GradientColors);
    WriteSettingColor(f, "RGBStartColor", want.RGBStartColor);
    WriteSettingColor(f, "RGBEndColor", want.RGBEndColor);
    WriteSettingBool(f, "UseBgText", want.UseBgText);
    // Has to come before BgFontBold, BgFontItalic and BgFontSize: a lookup of BgFont would
    // otherwise stop at one of those and return the rest of its key as part of the value.
    WriteSettingString(f, "BgFont", want.BgFont);
    WriteSettingBool(f, "BgFontBold", want.BgFontBold);
    WriteSettingBool(f, "BgFontItalic", want.BgFontItalic);
    WriteSettingInt(f, "BgFontSize", want.BgFontSize);
    WriteSettingColor(f, "RGBTextColor", want.RGBTextColor);
    WriteSettingColor(f, "RGBTextShadowColor", want.RGBTextShadowColor);
    WriteSettingBool(f, "AutoSetup", want.AutoSetup);
    WriteSettingString(f, "StartMenuFolder", want.StartMenuFolder);
    // Ascending numbers keep NameLNK_1 above NameLNK_10 and NameLNK_11.
    for (int i = 0; i < want.ShortcutCount; ++i) WriteShortcutEntry(f, i, &want.Shortcuts[i]);
    // Closed before the check, as the loader opens the file again by its path.
    CloseSettingsFile(f);

    InstallState got;
    SetInstallDefaults(&got);
    ASSERT_TRUE(LoadInstallSettings(path.c_str(), &got));
    EXPECT_STREQ(got.InstallPath, want.InstallPath);
    EXPECT_STREQ(got.ProgramName, want.ProgramName);
    EXPECT_EQ(got.NeedReboot, want.NeedReboot);
    EXPECT_EQ(got.UseGradient, want.UseGradient);
    EXPECT_EQ(got.UseHorizontal, want.UseHorizontal);
    EXPECT_EQ(got.GradientColors, want.GradientColors);
    EXPECT_EQ(got.RGBStartColor, want.RGBStartColor);
    EXPECT_EQ(got.RGBEndColor, want.RGBEndColor);
    EXPECT_EQ(got.UseBgText, want.UseBgText);
    EXPECT_STREQ(got.BgFont, want.BgFont);
    EXPECT_EQ(got.BgFontBold, want.BgFontBold);
    EXPECT_EQ(got.BgFontItalic, want.BgFontItalic);
    EXPECT_EQ(got.BgFontSize, want.BgFontSize);
    EXPECT_EQ(got.RGBTextColor, want.RGBTextColor);
    EXPECT_EQ(got.RGBTextShadowColor, want.RGBTextShadowColor);
    EXPECT_EQ(got.AutoSetup, want.AutoSetup);
    EXPECT_STREQ(got.StartMenuFolder, want.StartMenuFolder);
    // Stops the test on a wrong count, so the loop does not go on to compare entries that were not
    // loaded.
    ASSERT_EQ(got.ShortcutCount, want.ShortcutCount);
    for (int i = 0; i < want.ShortcutCount; ++i) {
        EXPECT_STREQ(got.Shortcuts[i].Name, want.Shortcuts[i].Name) << i;
        EXPECT_STREQ(got.Shortcuts[i].File, want.Shortcuts[i].File) << i;
        EXPECT_EQ(got.Shortcuts[i].Flag, want.Shortcuts[i].Flag) << i;
    }
}

} // namespace
