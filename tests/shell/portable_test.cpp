// The background's bands, the captions, the command-line tail and the
// shortcut paths: everything of the program that needs no window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/shell/caption.h"
#include "installer/shell/command_line.h"
#include "installer/shell/gradient.h"
#include "installer/shell/install_state.h"
#include "installer/shell/shortcut_paths.h"

namespace {

TEST(MulDivRound, RoundsHalvesAwayFromZero) {
    // The quotient is rounded to nearest, with halves going outwards: 255 / 2 = 127.5 gives 128
    // and -127.5 gives -128. The product needs more than 32 bits, since 65536 * 65535 / 2 still
    // fits the result. The failure value -1 is also a proper quotient (2 * -1 / 3), so it does not
    // by itself tell a failure.
    const struct { int32_t a, b, c, result; } cases[] = {
        {1, 255, 2, 128},    {1, -255, 2, -128}, {-1, 255, 2, -128}, {1, 255, -2, -128},
        {-1, -255, -2, -128}, {-1, 255, -2, 128}, {1, 1, 3, 0},       {2, 1, 3, 1},       {1, -1, 3, 0},
        {2, -1, 3, -1},      {253, -192, 254, -191}, {0, 5, 7, 0},   {7, 0, 3, 0},
        {1, 1, 0, -1},  // no divisor
        {65536, 65536, 2, -1},  // the result does not fit
        {65536, 65535, 2, 2147450880},
        {-65536, 65535, 2, -2147450880},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

// Blue lies in bits 16 to 23 of a colour, above the other two components.
uint32_t Blue(uint32_t c) { return c >> 16 & 0xFF; }

TEST(Gradient, DefaultsOn1024By768) {
    // 768 / 255 gives bands of 3 rows, which cover 765; the last 3 rows become the leftover strip.
    auto strips = ComputeGradientStrips(0, 0, 1024, 768, MakeColor(0, 0, 224),
                                        MakeColor(0, 0, 32), 255, true);
    ASSERT_EQ(strips.size(), 256u);  // 255 bands and the leftover strip
    EXPECT_EQ(strips[0].top, 0);
    EXPECT_EQ(strips[0].bottom, 3);
    EXPECT_EQ(strips[0].left, 0);
    EXPECT_EQ(strips[0].right, 1024);
    EXPECT_EQ(strips[0].color, MakeColor(0, 0, 224));
    // One step is 192 / 254 = 0.76, which rounds to 1, so blue falls from 224 to 223.
    EXPECT_EQ(Blue(strips[1].color), 223u);
    EXPECT_EQ(strips[254].top, 762);
    EXPECT_EQ(strips[254].color, MakeColor(0, 0, 32));
    EXPECT_EQ(strips[255].top, 765);
    EXPECT_EQ(strips[255].bottom, 768);
    EXPECT_EQ(strips[255].color, MakeColor(0, 0, 32));
    // Rounding must not make a band lighter than the one above it. The leftover strip is left out,
    // as its colour is checked above.
    for (size_t i = 1; i < 255; ++i) EXPECT_LE(Blue(strips[i].color), Blue(strips[i - 1].color));
}

TEST(Gradient, Cases) {
    struct Case {
        const char* what;
        int32_t right, bottom;
        uint32_t start, end;
        int32_t bands;
        bool horizontal;
        size_t count;        // strips, the leftover one included
        int32_t firstWidth;  // extent of the first strip along the gradient
        int32_t rest;        // extent of the leftover strip, 0 for none
    };
    // The extent is divided by the number of bands and the remainder becomes a strip in the end
    // colour: 1024 / 255 is 4, leaving 1024 - 1020 = 4. More bands than pixels are held to one
    // pixel each, and zero or negative counts act as one band. At a height of one pixel the single
    // strip counts as the leftover, so it has the end colour and not the start colour.
    const Case cases[] = {
        {"vertical strips", 1024, 768, 0, 0xFF, 255, false, 256, 4, 4},
        {"more bands than pixels", 1024, 768, 0, 0xFF, 1000, true, 768, 1, 0},
        {"no bands", 1024, 768, 7, 9, 0, true, 1, 768, 0},
        {"one band", 1024, 768, 7, 9, 1, false, 1, 1024, 0},
        {"negative bands", 1024, 768, 7, 9, -5, true, 1, 768, 0},
        {"two bands, odd height", 10, 5, 0, 0xFF, 2, true, 3, 2, 1},
        {"height of one pixel", 10, 1, 0, 0xFF, 255, true, 1, 1, 1},
    };
    for (const auto& c : cases) {
        auto strips = ComputeGradientStrips(0, 0, c.right, c.bottom, c.start, c.end, c.bands,
                                            c.horizontal);
        ASSERT_EQ(strips.size(), c.count) << c.what;
        const auto& first = strips.front();
        const auto& last = strips.back();
        // Horizontal bands are stacked from top to bottom, so their extent is a height; for
        // vertical ones it is a width.
        EXPECT_EQ(c.horizontal ? first.bottom - first.top : first.right - first.left,
                  c.firstWidth) << c.what;
        if (c.rest > 0) {
            EXPECT_EQ(c.horizontal ? last.bottom - last.top : last.right - last.left, c.rest)
                << c.what;
            EXPECT_EQ(last.color, c.end) << c.what;
        }
        // A single band has no second colour to move towards and keeps the start colour.
        if (c.bands < 2) {
            EXPECT_EQ(first.color, c.start) << c.what;
        }
    }
}

TEST(Gradient, MiddleBandRoundsHalvesAwayFromZero) {
    // The middle band is half way: red changes by -127.5, rounded to -128, and gives 127, while
    // blue changes by 127.5, rounded to 128. The two therefore do not mirror each other.
    auto strips = ComputeGradientStrips(0, 0, 30, 300, MakeColor(255, 0, 0),
                                        MakeColor(0, 0, 255), 3, true);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0].color, MakeColor(255, 0, 0));
    EXPECT_EQ(strips[1].color, MakeColor(127, 0, 128));
    EXPECT_EQ(strips[2].color, MakeColor(0, 0, 255));
}

TEST(Gradient, OffsetRectangle) {
    // The arguments are edges, not sizes: the width is 110 - 100 = 10, so five bands are 2 wide
    // and the third starts at 100 + 2 * 2 = 104.
    auto strips = ComputeGradientStrips(100, 50, 110, 60, 0, 0xFFFFFF, 5, false);
    ASSERT_EQ(strips.size(), 5u);
    EXPECT_EQ(strips[2].left, 104);
    EXPECT_EQ(strips[2].right, 106);
    EXPECT_EQ(strips[2].top, 50);
    EXPECT_EQ(strips[2].bottom, 60);
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(Caption, FormatsAndCutsTheName) {
    const std::u16string step = u"Установка %s - шаг 1";
    const size_t fixed = step.size() - 2;  // 18, so a name of 109 fits 127
    // Only the name is shortened, never the text around it. Lengths count UTF-16 units, and the
    // emoji takes two: after 108 letters a cut at 109 would keep half of it, so it goes entirely,
    // while after 107 letters it just fits.
    const struct {
        const char* what;
        std::u16string name;
        std::u16string caption;
    } cases[] = {
        {"plain", u"Demo", u"Установка Demo - шаг 1"},
        {"empty", u"", u"Установка  - шаг 1"},
        {"109 fits", Repeat(u'я', 109), u"Установка " + Repeat(u'я', 109) + u" - шаг 1"},
        {"110 is cut", Repeat(u'я', 110), u"Установка " + Repeat(u'я', 109) + u" - шаг 1"},
        {"500 is cut", Repeat(u'a', 500), u"Установка " + Repeat(u'a', 109) + u" - шаг 1"},
        {"no half pair", Repeat(u'a', 108) + u"\U0001F600", u"Установка " + Repeat(u'a', 108) +
                                                                u" - шаг 1"},
        {"whole pair", Repeat(u'a', 107) + u"\U0001F600",
         u"Установка " + Repeat(u'a', 107) + u"\U0001F600" + u" - шаг 1"},
    };
    for (const auto& c : cases) {
        std::u16string got = FormatCaption(step, c.name);
        EXPECT_TRUE(got == c.caption) << c.what;
        EXPECT_LE(got.size(), kCaptionCapacity - 1) << c.what;
    }
    EXPECT_EQ(fixed, 18u);
}

TEST(CommandLineTail, SkipsTheProgramName) {
    // The name ends at its closing quote or, unquoted, at the first space; the spaces after it are
    // skipped, but those inside the tail stay. No space is needed after a closing quote. When the
    // quote is never closed, the whole line comes back, quote included.
    const struct { const char* line; const char* tail; } cases[] = {
        {"Tolvane.exe", ""},
        {"Tolvane.exe /s  x", "/s  x"},
        {"Tolvane.exe    a", "a"},
        {"\"C:\\My Setup\\Tolvane.exe\" -x", "-x"},
        {"\"C:\\My Setup\\Tolvane.exe\"", ""},
        {"\"C:\\My Setup\\Tolvane.exe\"arg", "arg"},
        {"\"unclosed quote", "\"unclosed quote"},
        {"Tolvane.exe\targ", ""},  // only spaces separate
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(CommandLineTail(c.line), c.tail) << c.line;
}

TEST(ShortcutPaths, Composition) {
    std::string out;
    // ComposeTarget joins its two parts as they are, so the install folder must bring its own
    // backslash. ComposeGroupFolder and ComposeLinkFile put one in themselves.
    EXPECT_TRUE(ComposeTarget("D:\\Games\\", "slots.exe", &out));
    EXPECT_EQ(out, "D:\\Games\\slots.exe");
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games");
    EXPECT_TRUE(ComposeTarget("D:\\Games\\", "bin\\tool.exe", &out));
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games\\bin");
    EXPECT_TRUE(ComposeTarget("D:\\Games\\\\", "slots.exe", &out));
    EXPECT_EQ(out, "D:\\Games\\\\slots.exe");
    // Only the last backslash and what follows it are removed, so of a doubled one the first
    // stays.
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games\\");
    EXPECT_TRUE(ComposeGroupFolder("C:\\Start\\Programs", "Games", &out));
    EXPECT_EQ(out, "C:\\Start\\Programs\\Games");
    EXPECT_TRUE(ComposeLinkFile("C:\\Desktop", "Slots", &out));
    EXPECT_EQ(out, "C:\\Desktop\\Slots.lnk");
}

TEST(ShortcutPaths, OverlongPathsFailUncut) {
    const std::string folder = "C:\\" + std::string(251, 'f');  // 254 characters
    std::string out;
    // An empty name still adds the backslash and ".lnk", 5 characters: 254 + 5 = 259.
    EXPECT_TRUE(ComposeLinkFile(folder.c_str(), "", &out));      // 259: fits
    EXPECT_FALSE(ComposeLinkFile(folder.c_str(), "a", &out));    // 260: does not
    EXPECT_TRUE(ComposeTarget(folder.c_str(), "12345", &out));   // 259
    EXPECT_FALSE(ComposeTarget(folder.c_str(), "123456", &out)); // 260
    // The inserted backslash takes one character, so only 4 are left here where ComposeTarget has
    // room for 5.
    EXPECT_TRUE(ComposeGroupFolder(folder.c_str(), "1234", &out));
    EXPECT_FALSE(ComposeGroupFolder(folder.c_str(), "12345", &out));
}

InstallState PlanState() {
    InstallState s;
    // The defaults come first, so that they cannot overwrite the fields set below. The last test
    // of FollowsTheSwitchesAndFlags also relies on them to have both kinds of link switched on.
    SetInstallDefaults(&s);
    std::strcpy(s.InstallPath, "D:\\Games\\");
    std::strcpy(s.StartMenuFolder, "Games");
    s.ShortcutCount = 2;
    // The last value decides on the desktop link: Slots has 1 and gets one, Tool has 0 and appears
    // in the start menu only.
    s.Shortcuts[0] = {"Slots", "slots.exe", 1};
    s.Shortcuts[1] = {"Tool", "bin\\tool.exe", 0};
    return s;
}

// The files keep the order of the plan, so comparing the lists checks the order of the links too.
std::vector<std::string> LinkFiles(const ShortcutPlan& plan) {
    std::vector<std::string> files;
    for (const auto& job : plan.links) files.push_back(job.linkFile);
    return files;
}

TEST(ShortcutPlan, FollowsTheSwitchesAndFlags) {
    const char* desk = "C:\\Desk";
    const char* prog = "C:\\Prog";
    using Files = std::vector<std::string>;
    // The links go shortcut by shortcut, the start menu before the desktop. A null folder works
    // like its switch turned off, and without a programs folder no group folder is planned either.
    const struct {
        const char* what;
        int startMenu, desktopLinks;
        const char* desktop;
        const char* programs;
        bool group;
        Files files;
    } cases[] = {
        {"both on", 1, 1, desk, prog, true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Desk\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
        {"start menu off", 0, 1, desk, prog, false, {"C:\\Desk\\Slots.lnk"}},
        {"desktop off", 1, 0, desk, prog, true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
        {"both off", 0, 0, desk, prog, false, {}},
        {"no programs folder", 1, 1, desk, nullptr, false, {"C:\\Desk\\Slots.lnk"}},
        {"no desktop folder", 1, 1, nullptr, prog, true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
    };
    for (const auto& c : cases) {
        InstallState s = PlanState();
        s.CreateStartMenu = c.startMenu;
        s.CreateDesktopLinks = c.desktopLinks;
        ShortcutPlan plan = PlanShortcuts(s, c.desktop, c.programs);
        EXPECT_EQ(plan.makeGroupFolder, c.group) << c.what;
        if (c.group) {
            EXPECT_EQ(plan.groupFolder, "C:\\Prog\\Games") << c.what;
        }
        EXPECT_EQ(LinkFiles(plan), c.files) << c.what;
    }
    ShortcutPlan plan = PlanShortcuts(PlanState(), desk, prog);
    ASSERT_EQ(plan.links.size(), 3u);
    // The third link is Tool's, after the two of Slots. Its working folder is the one that holds
    // the program, not the install folder.
    EXPECT_EQ(plan.links[2].target, "D:\\Games\\bin\\tool.exe");
    EXPECT_EQ(plan.links[2].workingFolder, "D:\\Games\\bin");
}

TEST(ShortcutPlan, SkipsOnlyTheLinksThatWouldBeTooLong) {
    InstallState s = PlanState();
    // A target one character too long drops both links of that entry.
    std::strcpy(s.Shortcuts[0].File, std::string(260 - std::strlen(s.InstallPath), 'x').c_str());
    // The install path has 9 characters, so the file name gets 251 and the target 260, one above
    // the limit. Tool must still be planned.
    ShortcutPlan plan = PlanShortcuts(s, "C:\\Desk", "C:\\Prog");
    EXPECT_EQ(LinkFiles(plan), std::vector<std::string>{"C:\\Prog\\Games\\Tool.lnk"});
    // A long name fits the short desktop folder but not the group folder.
    s = PlanState();
    // The desktop path without the name has 12 characters, so the name gets 247 and the link file
    // exactly 259. In the group folder the same name makes 14 + 247 + 4 = 265.
    std::string name(259 - std::strlen("C:\\Desk\\.lnk"), 'n');
    std::strcpy(s.Shortcuts[0].Name, name.c_str());
    plan = PlanShortcuts(s, "C:\\Desk", "C:\\Prog");
    EXPECT_EQ(LinkFiles(plan), (std::vector<std::string>{"C:\\Desk\\" + name + ".lnk",
                                                         "C:\\Prog\\Games\\Tool.lnk"}));
}

}  // namespace
