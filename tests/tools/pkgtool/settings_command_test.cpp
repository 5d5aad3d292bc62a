// pkgtool settings writes files that the installer's loader reads back as
// the options said, keys in an order the prefix rule allows.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "installer/shell/install_state.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs pkgtool settings through the shell and checks the file it leaves in a temporary folder. Run
// gives the exit status, and Load reads the file with the installer's own loader, so writer and
// reader are tested against each other. Where the exact form matters, such as line ends, spacing
// and code-page bytes, the tests compare the raw file instead. A successful Run has to come before
// Load.
class SettingsCommand : public TempFolder {
protected:
    // options reaches the shell as it stands, so a test quotes its own values where they hold
    // spaces. The file comes last, in single quotes. Error texts are dropped; only the status is
    // judged.
    int Run(const std::string& options, const std::string& file) {
        std::string line =
            std::string(PKGTOOL_PATH) + " settings " + options + " '" + file + "' 2>/dev/null";
        int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    InstallState Load(const std::string& file) {
        InstallState s;
        // Comes before the load, so that a key missing from the file keeps a known value.
        SetInstallDefaults(&s);
        EXPECT_TRUE(LoadInstallSettings(file.c_str(), &s));
        return s;
    }
};

TEST_F(SettingsCommand, EveryOptionReadsBack) {
    std::string file = PathOf("Tolvane.ini");
    // The colours use the numbers 1 to 12 once each, so a swapped channel or key would show. The
    // end colour has brackets and spaces, the others do not; both forms must be taken.
    ASSERT_EQ(Run("--comment 'made by a test' --install-path 'D:\\Games' --program-name 'My Game'"
                  " --need-reboot no --use-gradient no --use-horizontal no"
                  " --gradient-colors 16 --start-color 1,2,3 --end-color '(4, 5, 6)'"
                  " --use-title no --title-font Tahoma --title-bold no --title-italic no"
                  " --title-size 24 --title-color 7,8,9 --title-shadow-color 10,11,12"
                  " --auto-setup --start-menu-folder Games"
                  " --shortcut 'Slots,slots.exe,1' --shortcut 'Read,me,doc\\a,b.txt,0'",
                  file),
              0);
    InstallState s = Load(file);
    EXPECT_STREQ(s.InstallPath, "D:\\Games");
    EXPECT_STREQ(s.ProgramName, "My Game");
    EXPECT_EQ(s.NeedReboot, 0);
    EXPECT_EQ(s.UseGradient, 0);
    EXPECT_EQ(s.UseHorizontal, 0);
    EXPECT_EQ(s.GradientColors, 16);
    EXPECT_EQ(s.RGBStartColor, MakeColor(1, 2, 3));
    EXPECT_EQ(s.RGBEndColor, MakeColor(4, 5, 6));
    EXPECT_EQ(s.UseBgText, 0);
    EXPECT_STREQ(s.BgFont, "Tahoma");
    EXPECT_EQ(s.BgFontBold, 0);
    EXPECT_EQ(s.BgFontItalic, 0);
    EXPECT_EQ(s.BgFontSize, 24);
    EXPECT_EQ(s.RGBTextColor, MakeColor(7, 8, 9));
    EXPECT_EQ(s.RGBTextShadowColor, MakeColor(10, 11, 12));
    EXPECT_EQ(s.AutoSetup, 1);
    EXPECT_STREQ(s.StartMenuFolder, "Games");
    // ASSERT, because the lines below index the first two shortcuts.
    ASSERT_EQ(s.ShortcutCount, 2);
    EXPECT_STREQ(s.Shortcuts[0].Name, "Slots");
    EXPECT_EQ(s.Shortcuts[0].Flag, 1);
    // The name ends at the first comma, the flag starts after the last one.
    EXPECT_STREQ(s.Shortcuts[1].Name, "Read");
    // What lies between those two commas is the file, further commas included.
    EXPECT_STREQ(s.Shortcuts[1].File, "me,doc\\a,b.txt");
    EXPECT_EQ(s.Shortcuts[1].Flag, 0);
}

TEST_F(SettingsCommand, OnlyGivenKeysAreWritten) {
    std::string file = PathOf("Tolvane.ini");
    ASSERT_EQ(Run("--program-name Demo --line 'GradientColors=12'", file), 0);
    // The option is written with spaces around the equals sign, the --line text exactly as given;
    // the loader takes both. Lines end in CR LF.
    EXPECT_EQ(ReadFile(file), "ProgramName = Demo\r\nGradientColors=12\r\n");
    InstallState s = Load(file);
    EXPECT_EQ(s.GradientColors, 12);
    // This and the font were not in the file, so they show the defaults.
    EXPECT_EQ(s.NeedReboot, 1);
    EXPECT_STREQ(s.BgFont, "Arial");
}

TEST_F(SettingsCommand, RefusesWhatItCannotWrite) {
    std::string file = PathOf("Tolvane.ini");
    // Run puts the file right after the options, so behind a bare --program-name it stands where
    // the value is due.
    const char* bad[] = {"--gradient-colors many", "--shortcut NoCommas", "--shortcut a,b,x",
                         "--no-such-option 1", "--program-name"};
    for (const char* options : bad) EXPECT_EQ(Run(options, file), 64) << options;
    // The options are good here but the folder does not exist: that gives 1, not the usage status
    // 64.
    EXPECT_EQ(Run("--program-name x", PathOf("missing/Tolvane.ini")), 1);
}

// Texts reach the file as code-page bytes, 1251 unless --codepage says
// otherwise; a text the code page cannot hold leaves no file at all.
TEST_F(SettingsCommand, TextsAreWrittenInTheCodePage) {
    std::string file = PathOf("Tolvane.ini");
    ASSERT_EQ(Run("--comment 'Сборка' --install-path 'C:\\Игры' --program-name 'Слоты'"
                  " --title-font 'Шрифт' --start-menu-folder 'Игры' --line 'Ключ = Да'"
                  " --shortcut 'Слоты,слоты.exe,1'",
                  file),
              0);
    // One byte per letter, where UTF-8 has two. The --line text is converted as well, its key
    // included.
    EXPECT_EQ(ReadFile(file), "# \xD1\xE1\xEE\xF0\xEA\xE0\r\n"
                              "InstallPath = C:\\\xC8\xE3\xF0\xFB\r\n"
                              "ProgramName = \xD1\xEB\xEE\xF2\xFB\r\n"
                              "BgFont = \xD8\xF0\xE8\xF4\xF2\r\n"
                              "StartMenuFolder = \xC8\xE3\xF0\xFB\r\n"
                              "\xCA\xEB\xFE\xF7 = \xC4\xE0\r\n"
                              "\r\n"
                              "NameLNK_0 = \xD1\xEB\xEE\xF2\xFB\r\n"
                              "FileLNK_0 = \xF1\xEB\xEE\xF2\xFB.exe\r\n"
                              "FlagLNK_0 = 1\r\n"
                              "\r\n");

    // Capacities count the stored bytes: 259 Cyrillic letters fit a name.
    std::string longName;
    // 518 bytes on the command line, but 259 once stored; a limit applied before the conversion
    // would refuse the name.
    for (int i = 0; i < 259; ++i) longName += "Ж";
    ASSERT_EQ(Run("--shortcut '" + longName + ",a.exe,0'", file), 0);
    EXPECT_STREQ(Load(file).Shortcuts[0].Name, std::string(259, '\xC6').c_str());

    ASSERT_EQ(Run("--codepage 1252 --program-name 'Café'", file), 0);
    // The whole file is this one line, so the shortcut written before it is gone.
    EXPECT_EQ(ReadFile(file), "ProgramName = Caf\xE9\r\n");

    // The first eight put an unconvertible character into each kind of text in turn. The printf
    // case makes the shell produce byte FF, which UTF-8 never contains. 99999 is above the 65535
    // that ParseCodePage takes, and cp1251 does not start with a digit.
    const std::string refused[] = {
        "--program-name '日本'",
        "--install-path 'C:\\日'",
        "--start-menu-folder '日'",
        "--title-font '日'",
        "--shortcut '日,a.exe,1'",
        "--shortcut 'a,日.exe,1'",
        "--comment '日'",
        "--line 'X = 日'",
        "--program-name \"$(printf 'a\\377b')\"", // not UTF-8
        "--codepage 1252 --program-name 'Слоты'",
        "--codepage 99999 --program-name a",
        "--codepage cp1251 --program-name a",
    };
    // Shared by all the runs, so a file left by one would also fail the checks after it.
    std::string missing = PathOf("not-written.ini");
    for (const std::string& options : refused) {
        EXPECT_EQ(Run(options, missing), 64) << options;
        // Even an empty file fails this, so every text has to be converted before the file is
        // opened.
        EXPECT_FALSE(std::filesystem::exists(missing)) << options;
    }
}

} // namespace
