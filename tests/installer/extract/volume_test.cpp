// The engine's next volume name, rewritten in place in Engine.ArchiveName.
#include <gtest/gtest.h>

#include <cstring>

#include "installer/extract/engine_state.h"
#include "installer/extract/volume.h"

TEST(VolumeNames, BothModes) {
    struct Case {
        const char* from;
        bool numeric;
        const char* to;
    } cases[] = {
        {"data.pkg", false, "data.p00"},    {"data.p00", false, "data.p01"},
        {"data.p09", false, "data.p10"},    {"arc.rar", false, "arc.r00"},
        {"arc.r99", false, "arc.s00"},      {"arc.999", false, "arc.A00"},
        {"setup.exe", false, "setup.r00"},  {"setup.SFX", false, "setup.r00"},
        {"noext", false, "noext.r00"},      {"trail.", false, "trail.r00"},
        {"disk1.rar", true, "disk2.rar"},   {"disk9.rar", true, "disk10.rar"},
        {"disk09.rar", true, "disk10.rar"}, {"set.part01.rar", true, "set.part02.rar"},
        {"9.pkg", true, "10.pkg"},          {"v1\\data.pkg", true, "v2\\data.pkg"},
        {"disk1.exe", true, "disk2.rar"},
    };
    for (const Case& c : cases) {
        std::strcpy(Engine.ArchiveName, c.from);
        ASSERT_TRUE(MakeNextVolumeName(c.numeric)) << c.from;
        EXPECT_STREQ(Engine.ArchiveName, c.to) << c.from;
    }
    // Without a digit before the last dot there is no next numbered volume.
    std::strcpy(Engine.ArchiveName, "data.pkg");
    EXPECT_FALSE(MakeNextVolumeName(true));
}
