// Entry selection by mask, the wildcard comparison's dot rules and the path
// helpers.
#include <gtest/gtest.h>

#include "installer/extract/names.h"

// Tables of masks and names run through the wildcard matcher first, then through the mask list
// that selects entries; the path helpers are called directly. The mask list outlives a single
// call, so the tests that fill it empty it before adding masks and again at the end. Letter case
// is ignored for ASCII only: byte C0 does not match E0.
TEST(MatchWildcard, DotRules) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},
        {"*.*", "a.txt", true},
        {"*.*", "a.b.c", true},
        {"*.", "readme", true},
        {"*.", "readme.", true},
        {"*.", "readme.txt", false},
        {"a.*", "a", true},
        {"a.*", "a.txt", true},
        {"abc.", "abc", true},
        {"*.txt", "x.TXT", true},
        {"*.txt", "a.b.txt", true},
        {"*.txt", "atxt", false},
        {"x?z", "xz", false},
        {"x?z", "xyz", true},
        {"?.txt", "B.TXT", true},
        {"*", "", true},
        {"*x", "", false},
        {"a*", "a", true},
        {"*.t[t", "a.t[t", true},
        {"*.t[t", "a.txt", false},
        {"[ab]", "a", false},
        {"readme.txt", "README.TXT", true},
        {"\xC0.txt", "\xE0.txt", false},
        {"\xC0.txt", "\xC0.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

// A mask with wildcards reaches below its own folder, so sub\*.txt takes sub\x\b.txt, while an
// exact name matches in its own folder alone. A drive on the mask is ignored, but a root backslash
// after it still counts.
TEST(EntrySelected, WildcardsReachSubfolders) {
    struct Case {
        const char* mask;
        const char* name;
        bool selected;
    } cases[] = {
        {"*.*", "sub\\deep\\x", true},         {"sub\\*.txt", "sub\\a.txt", true},
        {"sub\\*.txt", "sub\\x\\b.txt", true}, {"sub\\*.txt", "a.txt", false},
        {"readme.txt", "readme.txt", true},    {"readme.txt", "sub\\readme.txt", false},
        {"C:readme.txt", "readme.txt", true},  {"C:\\readme.txt", "readme.txt", false},
        {"SUB\\A.TXT", "sub\\a.txt", true},
    };
    for (const Case& c : cases) {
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
    // The call itself counts a mask as met: of two exact masks, the first call leaves one open and
    // the second none.
    EXPECT_FALSE(AllNamedMasksDone());
    EXPECT_TRUE(AllNamedMasksDone());
    MaskListRelease();
    MaskListAdd("*.txt");
    // A wildcard can match further entries, so it never counts as done here.
    EXPECT_FALSE(AllNamedMasksDone());
    EXPECT_FALSE(AllNamedMasksDone());
    MaskListRelease();
}

TEST(PathHelpers, NameStartAndSplit) {
    EXPECT_STREQ(NameStart("a\\b/c.txt"), "c.txt");
    EXPECT_STREQ(NameStart("C:x.txt"), "x.txt");
    EXPECT_STREQ(NameStart("plain"), "plain");
    SplitPath s = SplitPathName("C:\\dir\\*.t?t", true);
    EXPECT_EQ(s.Folder, "\\dir\\");
    EXPECT_EQ(s.Name, "*.t?t");
    EXPECT_TRUE(s.HasWildcards);
    EXPECT_EQ(CompareNoCase("abc\xE0", "ABC\xE0"), 0);
    EXPECT_NE(CompareNoCase("abc\xE0", "ABC\xC0"), 0);
    EXPECT_EQ(CompareNoCasePrefix("SUB\\x\\", "sub\\", 4), 0);
    // Drives count from 0 for A, so d gives 3; a digit is no drive and gives -1.
    EXPECT_EQ(PathDrive("d:\\x"), 3);
    EXPECT_EQ(PathDrive("1:\\x"), -1);
}
