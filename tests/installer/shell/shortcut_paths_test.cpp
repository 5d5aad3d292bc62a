// The shortcut paths and which links are made from the install state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/shell/install_state.h"
#include "installer/shell/shortcut_paths.h"

namespace {

// Checks how shortcut paths are put together from the install state and which links a plan holds
// for given switches and folders. The first two tests call the Compose functions directly, each of
// which writes its result through `out` and reports by its return value whether the path fits. The
// plan tests start from the sample state of PlanState, change one thing in it, and compare the
// link files in order. A path may have at most 259 characters; a longer one is refused, and in a
// plan its link is left out.
TEST(ShortcutPaths, Composition) {
    std::string out;
    EXPECT_TRUE(ComposeTarget("D:\\Games\\", "slots.exe", &out));
    EXPECT_EQ(out, "D:\\Games\\slots.exe");
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games");
    EXPECT_TRUE(ComposeTarget("D:\\Games\\", "bin\\tool.exe", &out));
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games\\bin");
    EXPECT_TRUE(ComposeTarget("D:\\Games\\\\", "slots.exe", &out));
    EXPECT_EQ(out, "D:\\Games\\\\slots.exe");
    EXPECT_EQ(WorkingFolderOf(out), "D:\\Games\\");
    EXPECT_TRUE(ComposeGroupFolder("C:\\Start\\Programs", "Games", &out));
    EXPECT_EQ(out, "C:\\Start\\Programs\\Games");
    EXPECT_TRUE(ComposeLinkFile("C:\\Desktop", "Slots", &out));
    EXPECT_EQ(out, "C:\\Desktop\\Slots.lnk");
}

TEST(ShortcutPaths, OverlongPathsFailUncut) {
    const std::string folder = "C:\\" + std::string(251, 'f'); // 254 characters
    std::string out;
    EXPECT_TRUE(ComposeLinkFile(folder.c_str(), "", &out));      // 259: fits
    EXPECT_FALSE(ComposeLinkFile(folder.c_str(), "a", &out));    // 260: does not
    // ComposeTarget adds no separator, since the install path brings its own, so 254 + 5 gives
    // 259. A link file costs five characters more than its name, for the backslash and ".lnk", and
    // a group folder costs one.
    EXPECT_TRUE(ComposeTarget(folder.c_str(), "12345", &out));   // 259
    EXPECT_FALSE(ComposeTarget(folder.c_str(), "123456", &out)); // 260
    EXPECT_TRUE(ComposeGroupFolder(folder.c_str(), "1234", &out));
    EXPECT_FALSE(ComposeGroupFolder(folder.c_str(), "12345", &out));
}

InstallState PlanState() {
    InstallState s;
    SetInstallDefaults(&s);
    std::strcpy(s.InstallPath, "D:\\Games\\");
    std::strcpy(s.StartMenuFolder, "Games");
    s.ShortcutCount = 2;
    // The last value asks for a desktop link: Slots can get one, Tool never does, whatever
    // CreateDesktopLinks says.
    s.Shortcuts[0] = {"Slots", "slots.exe", 1};
    s.Shortcuts[1] = {"Tool", "bin\\tool.exe", 0};
    return s;
}

std::vector<std::string> LinkFiles(const ShortcutPlan& plan) {
    std::vector<std::string> files;
    for (const auto& job : plan.links) files.push_back(job.linkFile);
    return files;
}

TEST(ShortcutPlan, FollowsTheSwitchesAndFlags) {
    const char* desk = "C:\\Desk";
    const char* prog = "C:\\Prog";
    using Files = std::vector<std::string>;
    const struct {
        const char* what;
        int startMenu, desktopLinks;
        const char* desktop;
        const char* programs;
        bool group;
        Files files;
    } cases[] = {
        {"both on",
         1,
         1,
         desk,
         prog,
         true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Desk\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
        {"start menu off", 0, 1, desk, prog, false, {"C:\\Desk\\Slots.lnk"}},
        {"desktop off",
         1,
         0,
         desk,
         prog,
         true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
        {"both off", 0, 0, desk, prog, false, {}},
        {"no programs folder", 1, 1, desk, nullptr, false, {"C:\\Desk\\Slots.lnk"}},
        {"no desktop folder",
         1,
         1,
         nullptr,
         prog,
         true,
         {"C:\\Prog\\Games\\Slots.lnk", "C:\\Prog\\Games\\Tool.lnk"}},
    };
    for (const auto& c : cases) {
        InstallState s = PlanState();
        s.CreateStartMenu = c.startMenu;
        s.CreateDesktopLinks = c.desktopLinks;
        ShortcutPlan plan = PlanShortcuts(s, c.desktop, c.programs);
        EXPECT_EQ(plan.makeGroupFolder, c.group) << c.what;
        // The folder name is compared only where a group folder is planned.
        if (c.group) {
            EXPECT_EQ(plan.groupFolder, "C:\\Prog\\Games") << c.what;
        }
        // Order counts here: an entry's group link comes before its desktop link, and the entries
        // keep the order of the state.
        EXPECT_EQ(LinkFiles(plan), c.files) << c.what;
    }
    ShortcutPlan plan = PlanShortcuts(PlanState(), desk, prog);
    // Must stop the test when it fails, because links[2] is read next.
    ASSERT_EQ(plan.links.size(), 3u);
    EXPECT_EQ(plan.links[2].target, "D:\\Games\\bin\\tool.exe");
    EXPECT_EQ(plan.links[2].workingFolder, "D:\\Games\\bin");
}

TEST(ShortcutPlan, SkipsOnlyTheLinksThatWouldBeTooLong) {
    InstallState s = PlanState();
    // A target one character too long drops both links of that entry.
    std::strcpy(s.Shortcuts[0].File, std::string(260 - std::strlen(s.InstallPath), 'x').c_str());
    ShortcutPlan plan = PlanShortcuts(s, "C:\\Desk", "C:\\Prog");
    EXPECT_EQ(LinkFiles(plan), std::vector<std::string>{"C:\\Prog\\Games\\Tool.lnk"});
    // A long name fits the short desktop folder but not the group folder.
    s = PlanState();
    // "C:\Desk\.lnk" has 12 characters, which leaves 247 for the name and a desktop path of
    // exactly 259. In the group folder the same name needs 14 + 247 + 4 = 265.
    std::string name(259 - std::strlen("C:\\Desk\\.lnk"), 'n');
    std::strcpy(s.Shortcuts[0].Name, name.c_str());
    plan = PlanShortcuts(s, "C:\\Desk", "C:\\Prog");
    EXPECT_EQ(LinkFiles(plan), (std::vector<std::string>{"C:\\Desk\\" + name + ".lnk",
                                                         "C:\\Prog\\Games\\Tool.lnk"}));
}

} // namespace
