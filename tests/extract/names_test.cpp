/*
 * Checks the engine's name handling and progress arithmetic with tables of inputs and expected
 * results, without reading an archive. Masks go into a list shared by the whole engine, so the
 * tests that use it empty it before adding masks and again at the end. The volume name tests work
 * through Engine.ArchiveName, which the call under test reads and rewrites in place. The remaining
 * helpers are checked by their return values alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "installer/extract/destination.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/names.h"
#include "installer/extract/packed_io.h"
#include "installer/extract/volume.h"

// "*.*" also takes names without a dot, and a mask ending in a dot takes only names without an
// extension. "[" is an ordinary character. Case is ignored for ASCII letters only: the bytes C0
// and E0 stay different, while the extension after them still matches in either case.
TEST(MatchWildcard, DotRules) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},      {"*.*", "a.txt", true},       {"*.*", "a.b.c", true},
        {"*.", "readme", true},      {"*.", "readme.", true},      {"*.", "readme.txt", false},
        {"a.*", "a", true},          {"a.*", "a.txt", true},       {"abc.", "abc", true},
        {"*.txt", "x.TXT", true},    {"*.txt", "a.b.txt", true},   {"*.txt", "atxt", false},
        {"x?z", "xz", false},        {"x?z", "xyz", true},         {"?.txt", "B.TXT", true},
        {"*", "", true},             {"*x", "", false},            {"a*", "a", true},
        {"*.t[t", "a.t[t", true},    {"*.t[t", "a.txt", false},    {"[ab]", "a", false},
        {"readme.txt", "README.TXT", true}, {"\xC0.txt", "\xE0.txt", false},
        {"\xC0.txt", "\xC0.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

// A wildcard mask covers its folder and everything below it, so "sub\*.txt" takes sub\x\b.txt but
// not a.txt. A mask without wildcards must equal the whole stored path. A drive letter in the mask
// is ignored, but a leading backslash after it is not.
TEST(EntrySelected, WildcardsReachSubfolders) {
    struct Case {
        const char* mask;
        const char* name;
        bool selected;
    } cases[] = {
        {"*.*", "sub\\deep\\x", true},   {"sub\\*.txt", "sub\\a.txt", true},
        {"sub\\*.txt", "sub\\x\\b.txt", true}, {"sub\\*.txt", "a.txt", false},
        {"readme.txt", "readme.txt", true}, {"readme.txt", "sub\\readme.txt", false},
        {"C:readme.txt", "readme.txt", true}, {"C:\\readme.txt", "readme.txt", false}, {"SUB\\A.TXT", "sub\\a.txt", true},
    };
    for (const Case& c : cases) {
        // Without this, "*.*" from the first case would stay in the list and select every later
        // name.
        MaskListRelease();
        MaskListAdd(c.mask);
        EXPECT_EQ(EntrySelected(c.name), c.selected) << c.mask << " vs " << c.name;
    }
    MaskListRelease();
}

TEST(EntrySelected, ExactMasksStopAfterAllMet) {
    MaskListRelease();
    MaskListAdd("a.txt");
    MaskListAdd("b.txt");
    // The call itself advances the state: with two exact masks the first call gives false and the
    // second true, with nothing in between. Calling it an extra time would shift the result.
    EXPECT_FALSE(AllNamedMasksDone());
    EXPECT_TRUE(AllNamedMasksDone());
    MaskListRelease();
    MaskListAdd("*.txt");
    // A wildcard mask can match any number of entries, so repeated calls stay false.
    EXPECT_FALSE(AllNamedMasksDone());
    EXPECT_FALSE(AllNamedMasksDone());
    MaskListRelease();
}

TEST(PathHelpers, NameStartAndSplit) {
    EXPECT_STREQ(NameStart("a\\b/c.txt"), "c.txt");
    EXPECT_STREQ(NameStart("C:x.txt"), "x.txt");
    EXPECT_STREQ(NameStart("plain"), "plain");
    SplitPath s = SplitPathName("C:\\dir\\*.t?t", true);
    // The drive is left out of the folder, which keeps its closing backslash.
    EXPECT_EQ(s.Folder, "\\dir\\");
    EXPECT_EQ(s.Name, "*.t?t");
    EXPECT_TRUE(s.HasWildcards);
    EXPECT_EQ(CompareNoCase("abc\xE0", "ABC\xE0"), 0);
    EXPECT_NE(CompareNoCase("abc\xE0", "ABC\xC0"), 0);
    // Only the first 4 characters count, so the "x\" that follows is ignored.
    EXPECT_EQ(CompareNoCasePrefix("SUB\\x\\", "sub\\", 4), 0);
    // Drives are numbered from a = 0, which makes d 3; anything but a letter before the colon
    // gives -1.
    EXPECT_EQ(PathDrive("d:\\x"), 3);
    EXPECT_EQ(PathDrive("1:\\x"), -1);
}

// Without numeric mode the extension counts up: .p09 gives .p10, .r99 carries into the letter as
// .s00, and .999 goes on to .A00. In numeric mode the last number before the last dot counts up,
// growing when needed (disk9 to disk10) and keeping leading zeros (part01 to part02). That number
// may even be in a folder name, as in v1\data.pkg.
TEST(VolumeNames, BothModes) {
    struct Case {
        const char* from;
        bool numeric;
        const char* to;
    } cases[] = {
        {"data.pkg", false, "data.p00"},     {"data.p00", false, "data.p01"},
        {"data.p09", false, "data.p10"},     {"arc.rar", false, "arc.r00"},
        {"arc.r99", false, "arc.s00"},       {"arc.999", false, "arc.A00"},
        {"setup.exe", false, "setup.r00"},   {"setup.SFX", false, "setup.r00"},
        {"noext", false, "noext.r00"},       {"trail.", false, "trail.r00"},
        {"disk1.rar", true, "disk2.rar"},    {"disk9.rar", true, "disk10.rar"},
        {"disk09.rar", true, "disk10.rar"},  {"set.part01.rar", true, "set.part02.rar"},
        {"9.pkg", true, "10.pkg"},           {"v1\\data.pkg", true, "v2\\data.pkg"},
        {"disk1.exe", true, "disk2.rar"},
    };
    for (const Case& c : cases) {
        // The previous case left its result here, so the name is set afresh each time.
        std::strcpy(Engine.ArchiveName, c.from);
        ASSERT_TRUE(MakeNextVolumeName(c.numeric)) << c.from;
        EXPECT_STREQ(Engine.ArchiveName, c.to) << c.from;
    }
    // Without a digit before the last dot there is no next numbered volume.
    std::strcpy(Engine.ArchiveName, "data.pkg");
    EXPECT_FALSE(MakeNextVolumeName(true));
}

// Drives, leading backslashes and parts made only of dots and blanks are dropped. ".." is removed,
// not resolved, so a\..\..\b\c.txt becomes a\b\c.txt. Dots within a real name stay, as in a..b and
// "c.".
TEST(EntryNames, AlwaysInsideTheDestination) {
    struct Case {
        const char* stored;
        const char* relative;
    } cases[] = {
        {"C:\\abs.txt", "abs.txt"},       {"\\root.txt", "root.txt"},
        {".\\dot.txt", "dot.txt"},        {"..\\up.txt", "up.txt"},
        {"a\\..\\..\\b\\c.txt", "a\\b\\c.txt"}, {"..\\..\\x", "x"},
        {"\\\\srv\\share", "srv\\share"}, {"a\\. \\.. \\...\\b", "a\\b"},
        {"x:..\\y", "y"},                 {"ok\\name.txt", "ok\\name.txt"},
        {"a..b\\c.", "a..b\\c."},
    };
    for (const Case& c : cases) EXPECT_EQ(RelativeEntryName(c.stored), c.relative) << c.stored;
}

// The percentage is cut, not rounded, so 999999 of 1000000 is still 99. A total of zero gives 0,
// and more done than the total is held at 100.
TEST(Progress, PercentDone) {
    EXPECT_EQ(PercentDone(2500, 5000), 50);
    EXPECT_EQ(PercentDone(999999, 1000000), 99);
    EXPECT_EQ(PercentDone(10000, 40000), 25);
    EXPECT_EQ(PercentDone(0, 0), 0);
    EXPECT_EQ(PercentDone(700, 500), 100);
    // Entries of 2 GiB and more.
    EXPECT_EQ(PercentDone(3000000000LL, 4000000000LL), 75);
    // Multiplying this size by 100 gives 429496729500, which no longer fits in 32 bits.
    EXPECT_EQ(PercentDone(4294967295LL, 4294967295LL), 100);
}
