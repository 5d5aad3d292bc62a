// How Tolvane.ini fills the install state: defaults, absent keys, the
// shortcut list and the two switches derived from it.
#include <gtest/gtest.h>

#include <string>

#include "installer/shell/install_state.h"
#include "tests/support/temp_folder.h"

namespace {

// Writes small settings files, loads them over the defaults and checks the resulting InstallState.
// SetInstallDefaults has to run before LoadInstallSettings, because a key that the file lacks
// leaves its field as it was. Two switches are worked out after reading instead of having a key in
// these files: CreateStartMenu follows StartMenuFolder, and CreateDesktopLinks follows the number
// of shortcuts.
class LoadSettings : public TempFolder {
protected:
    InstallState Load(const std::string& bytes) {
        InstallState s;
        SetInstallDefaults(&s);
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(LoadInstallSettings(WriteFile(bytes).c_str(), &s));
        return s;
    }
};

// Writes a name and a target for each number, in the order given and without a flag line, so
// callers can leave gaps in the list.
std::string Entries(std::initializer_list<int> numbers) {
    std::string text;
    for (int i : numbers) {
        text += "NameLNK_" + std::to_string(i) + " = Link " + std::to_string(i) + "\n";
        text += "FileLNK_" + std::to_string(i) + " = f" + std::to_string(i) + ".exe\n";
    }
    return text;
}

TEST_F(LoadSettings, NoFileKeepsEveryDefault) {
    InstallState s;
    SetInstallDefaults(&s);
    EXPECT_FALSE(LoadInstallSettings(PathOf("Tolvane.ini").c_str(), &s));
    EXPECT_STREQ(s.InstallPath, "C:\\Program files");
    EXPECT_STREQ(s.ProgramName, "");
    EXPECT_EQ(s.NeedReboot, 1);
    EXPECT_EQ(s.AutoSetup, 0);
    EXPECT_EQ(s.CreateStartMenu, 1);
    // Stays 1 although there are no shortcuts: when the file cannot be opened, the two switches
    // are not worked out.
    EXPECT_EQ(s.CreateDesktopLinks, 1);
    EXPECT_EQ(s.CopyPending, 1);
    EXPECT_EQ(s.RestartNow, 1);
    EXPECT_EQ(s.ShortcutCount, 0);
    EXPECT_EQ(s.UseGradient, 1);
    EXPECT_EQ(s.UseHorizontal, 1);
    EXPECT_EQ(s.GradientColors, 255);
    EXPECT_EQ(s.RGBStartColor, MakeColor(0, 0, 224));
    EXPECT_EQ(s.RGBEndColor, MakeColor(0, 0, 32));
    EXPECT_EQ(s.UseBgText, 1);
    EXPECT_STREQ(s.BgFont, "Arial");
    EXPECT_EQ(s.BgFontBold, 1);
    EXPECT_EQ(s.BgFontItalic, 1);
    EXPECT_EQ(s.BgFontSize, 40);
    EXPECT_EQ(s.RGBTextColor, MakeColor(255, 255, 255));
    EXPECT_EQ(s.RGBTextShadowColor, MakeColor(0, 0, 0));
}

TEST_F(LoadSettings, AbsentKeysKeepTheirDefaults) {
    // The folder and the one shortcut are there to keep both derived switches at 1; without them
    // the last two checks would see 0.
    InstallState s = Load("ProgramName = Demo\nStartMenuFolder = Demo\n" + Entries({0}));
    EXPECT_STREQ(s.ProgramName, "Demo");
    EXPECT_STREQ(s.InstallPath, "C:\\Program files");
    EXPECT_EQ(s.NeedReboot, 1);
    EXPECT_EQ(s.GradientColors, 255);
    EXPECT_EQ(s.RGBStartColor, MakeColor(0, 0, 224));
    EXPECT_EQ(s.BgFontSize, 40);
    EXPECT_EQ(s.BgFontItalic, 1);
    EXPECT_EQ(s.CreateStartMenu, 1);
    EXPECT_EQ(s.CreateDesktopLinks, 1);
}

TEST_F(LoadSettings, ShortcutListEndsAtTheFirstGapOrAt32) {
    // Reading stops at the first number that lacks a name or a target, so 0, 1, 3 gives 2 and a
    // list that starts at 1 gives 0. Entries past the 32nd are ignored.
    const struct {
        const char* what;
        std::string file;
        int count;
    } cases[] = {
        {"0, 1, 3", Entries({0, 1, 3}), 2},
        {"starts at 1", Entries({1, 2}), 0},
        {"entry 2 without target", Entries({0, 1}) + "NameLNK_2 = x\n", 2},
        {"40 entries",
         [] {
             std::string t;
             for (int i = 0; i < 40; ++i) t += Entries({i});
             return t;
         }(),
         32},
    };
    for (const auto& c : cases) {
        InstallState s = Load("StartMenuFolder = G\n" + c.file);
        EXPECT_EQ(s.ShortcutCount, c.count) << c.what;
        EXPECT_EQ(s.CreateDesktopLinks, c.count > 0 ? 1 : 0) << c.what;
    }
    InstallState s = Load(Entries({0, 1}));
    EXPECT_STREQ(s.Shortcuts[1].Name, "Link 1");
    EXPECT_STREQ(s.Shortcuts[1].File, "f1.exe");
}

TEST_F(LoadSettings, EmptyStartMenuFolderTurnsTheFolderOff) {
    EXPECT_EQ(Load("StartMenuFolder =\n" + Entries({0})).CreateStartMenu, 0);
    // An absent key counts as an empty one. The line below shows that the folder does not depend
    // on there being shortcuts.
    EXPECT_EQ(Load(Entries({0})).CreateStartMenu, 0);
    EXPECT_EQ(Load("StartMenuFolder = Games\n").CreateStartMenu, 1);
}

TEST_F(LoadSettings, InstallPathTakesAtMost259Characters) {
    InstallState s = Load("InstallPath = " + std::string(300, 'p') + "\n");
    // The field holds 260 characters, the last of them the terminating zero.
    EXPECT_EQ(std::string(s.InstallPath), std::string(259, 'p'));
}

} // namespace
