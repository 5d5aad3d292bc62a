// The POSIX file-system boundary: created and renamed files follow no link
// below the destination folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "installer/extract/file_system.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

// The file-system boundary itself follows no link below the destination, so
// a link put in place after the driver's check leads nowhere either.
TEST(FileSystem, NoLinkFollowedBelowTheDestination) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "outside");
    fs::create_directories(dir.Path() / "dest/real");
    fs::create_symlink(dir.Path() / "outside", dir.Path() / "dest/sub");
    fs::create_symlink(dir.Path() / "outside/absent.txt", dir.Path() / "dest/dangling.txt");
    const std::string dest = dir.Dest();
    FILE* f = nullptr;

    EXPECT_EQ(CreateNewFile((dest + "sub\\x.txt").c_str(), dest.size(), &f), kFileFailed);
    EXPECT_EQ(CreateNewFile((dest + "dangling.txt").c_str(), dest.size(), &f), kFileExists);
    EXPECT_EQ(CreateNewFile((dest + "missing\\x.txt").c_str(), dest.size(), &f), kFilePathMissing);
    EXPECT_TRUE(fs::is_empty(dir.Path() / "outside"));

    // Made in a real folder, which is then swapped for a link.
    ASSERT_EQ(CreateNewFile((dest + "real\\new.tmp").c_str(), dest.size(), &f), kFileCreated);
    std::fclose(f);
    fs::rename(dir.Path() / "dest/real", dir.Path() / "outside/real");
    fs::create_symlink(dir.Path() / "outside/real", dir.Path() / "dest/real");
    EXPECT_FALSE(RenameOverFile((dest + "real\\new.tmp").c_str(), (dest + "real\\x.txt").c_str(),
                                dest.size()));
    EXPECT_FALSE(fs::exists(dir.Path() / "outside/real/x.txt"));

    // Through the destination folder itself a link is followed.
    EXPECT_EQ(CreateNewFile((dir.File("dest/sub/") + "y.txt").c_str(), dest.size() + 4, &f),
              kFileCreated);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(dir.Path() / "outside/y.txt"));
}
