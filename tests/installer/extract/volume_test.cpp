// The engine's next volume name, rewritten in place in Engine.ArchiveName.
// The naming rule itself is tested with the format module; these cases are
// what the engine adds: the rewrite, and refusing a name that has no next one
// or would not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "installer/extract/engine_state.h"
#include "installer/extract/volume.h"

TEST(VolumeNames, RewritesTheArchiveNameInPlace) {
    std::strcpy(Engine.ArchiveName, "v1\\data.pkg");
    ASSERT_TRUE(MakeNextVolumeName(false));
    EXPECT_STREQ(Engine.ArchiveName, "v1\\data.p00");
    std::strcpy(Engine.ArchiveName, "disk9.rar");
    ASSERT_TRUE(MakeNextVolumeName(true));
    EXPECT_STREQ(Engine.ArchiveName, "disk10.rar");
}

TEST(VolumeNames, NoNextNameLeavesTheNameAlone) {
    // Without a digit before the last dot there is no next numbered volume.
    std::strcpy(Engine.ArchiveName, "data.pkg");
    EXPECT_FALSE(MakeNextVolumeName(true));
    EXPECT_STREQ(Engine.ArchiveName, "data.pkg");

    // A name that fills the buffer and would grow by a digit does not fit.
    std::string longest = std::string(sizeof Engine.ArchiveName - 1 - 4, '9') + ".pkg";
    std::strcpy(Engine.ArchiveName, longest.c_str());
    EXPECT_FALSE(MakeNextVolumeName(true));
    EXPECT_EQ(std::string(Engine.ArchiveName), longest);
}
