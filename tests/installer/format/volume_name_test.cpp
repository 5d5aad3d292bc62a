// The next volume's name in both modes, as the reader follows a set and the
// writer names the volumes it makes.
#include <gtest/gtest.h>

#include <string>

#include "installer/format/volume_name.h"

// Runs NextVolumeName, which rewrites its argument, over names in both modes, then checks which
// names CanNumberVolumes accepts. Without numeric the extension counts up and carries into its
// first character: p99 gives q00, 999 gives A00. With numeric a run of digits counts up and may
// grow, as disk9 to disk10.
TEST(VolumeName, BothModes) {
    struct Case {
        const char* from;
        bool numeric;
        const char* to; // nullptr: no next name
    };
    const Case cases[] = {
        {"data.pkg", false, "data.p00"},
        {"data.p00", false, "data.p01"},
        {"data.p99", false, "data.q00"},
        {"setup.exe", false, "setup.r00"},
        {"SETUP.EXE", false, "SETUP.r00"},
        {"setup.Sfx", false, "setup.r00"},
        {"x.r99", false, "x.s00"},
        {"x.999", false, "x.A00"},
        {"noext", false, "noext.r00"},
        {"empty.", false, "empty.r00"},
        {"x.exe1", false, "x.e00"},
        {"disk1.rar", true, "disk2.rar"},
        {"disk9.rar", true, "disk10.rar"},
        {"disk09.rar", true, "disk10.rar"},
        {"set.part01.rar", true, "set.part02.rar"},
        {"data1.exe", true, "data2.rar"},
        {"dir7\\data.pkg", true, "dir8\\data.pkg"},
        {"data.pkg", true, nullptr},
    };
    for (const Case& c : cases) {
        std::string name = c.from;
        bool found = NextVolumeName(name, c.numeric);
        EXPECT_EQ(found, c.to != nullptr) << c.from;
        if (c.to) {
            EXPECT_EQ(name, c.to) << c.from;
        }
    }
}

// Stricter than NextVolumeName, which counts up the 7 of dir7: the digit must be in the file name
// itself, before a dot, so data1 without an extension is refused.
TEST(VolumeName, NumberedOnlyWithADigitInTheFileName) {
    EXPECT_TRUE(CanNumberVolumes("out/data1.pkg"));
    EXPECT_TRUE(CanNumberVolumes("part7x.pkg"));
    EXPECT_FALSE(CanNumberVolumes("dir7/data.pkg"));
    EXPECT_FALSE(CanNumberVolumes("dir7\\data.pkg"));
    EXPECT_FALSE(CanNumberVolumes("data1"));
}
