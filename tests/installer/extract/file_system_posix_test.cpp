// The POSIX file-system boundary: created and renamed files follow no link
// below the destination folder, and a replacement file takes its name only
// when it is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

namespace {

std::string Contents(const fs::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
    std::fclose(f);
    return s;
}

// Every name in `folder`, links included, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The link check below the destination: each existing component, the last one
// included; nothing below a missing component or a plain file.
TEST(FileSystem, PathHasLink) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "outside");
    fs::create_directories(dir.Path() / "dest/real/deep");
    std::fclose(std::fopen((dir.Path() / "dest/real/file").c_str(), "wb"));
    fs::create_symlink(dir.Path() / "outside", dir.Path() / "dest/sub");
    fs::create_symlink(dir.Path() / "outside", dir.Path() / "dest/real/deep/sub");
    fs::create_symlink(dir.Path() / "outside/absent.txt", dir.Path() / "dest/real/dangling.txt");
    fs::create_symlink(dir.Path() / "dest", dir.Path() / "via");
    const std::string dest = dir.Dest();
    struct Case {
        std::string path;
        size_t from;
        bool link;
    };
    const std::vector<Case> cases = {
        {dest + "sub", dest.size(), true},
        {dest + "sub\\x.txt", dest.size(), true},
        {dest + "real\\deep\\sub\\a\\b.txt", dest.size(), true},
        {dest + "real\\dangling.txt", dest.size(), true},
        {dest + "real\\deep\\x.txt", dest.size(), false},
        {dest + "real\\missing\\sub\\x.txt", dest.size(), false},
        {dest + "real\\file\\x.txt", dest.size(), false},
        // The trusted part may hold links.
        {dir.File("via/") + "real\\x.txt", dir.File("via/").size(), false},
        {dir.File("dest/sub/") + "x.txt", dest.size() + 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathHasLink(c.path.c_str(), c.from), c.link) << c.path;
}

// A replacement file takes the name only when RenameOverFile gives it: until
// then the folder shows no name for it (where the file system can make a file
// without one) or only its temporary name; dropping it leaves nothing behind.
TEST(FileSystem, ReplacementFileTakesItsNameOnlyWhenComplete) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "dest/a");
    fs::create_directories(dir.Path() / "outside");
    const std::string dest = dir.Dest();
    const fs::path folder = dir.Path() / "dest/a";
    const std::string path = dest + "a\\x.txt", temporary = dest + "a\\~x.tmp";
    auto create = [&](const std::string& text) {
        FILE* f = nullptr;
        EXPECT_EQ(CreateReplacementFile(path.c_str(), temporary.c_str(), dest.size(), &f),
                  kFileCreated);
        if (!f) return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };

    create("first");
    for (const std::string& name : Names(folder)) EXPECT_EQ(name, "~x.tmp");
    EXPECT_TRUE(RenameOverFile(temporary.c_str(), path.c_str(), dest.size()));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"x.txt"});
    EXPECT_EQ(Contents(folder / "x.txt"), "first");

    // Over an old file.
    create("second");
    EXPECT_EQ(Contents(folder / "x.txt"), "first");
    EXPECT_TRUE(RenameOverFile(temporary.c_str(), path.c_str(), dest.size()));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"x.txt"});
    EXPECT_EQ(Contents(folder / "x.txt"), "second");

    // Dropped.
    fs::remove(folder / "x.txt");
    create("dropped");
    EXPECT_TRUE(RemoveFile(temporary.c_str()));
    EXPECT_TRUE(Names(folder).empty());

    // A link put at the name meanwhile is replaced itself, not followed.
    create("third");
    fs::create_symlink(dir.Path() / "outside/target.txt", folder / "x.txt");
    EXPECT_TRUE(RenameOverFile(temporary.c_str(), path.c_str(), dest.size()));
    EXPECT_FALSE(fs::is_symlink(folder / "x.txt"));
    EXPECT_EQ(Contents(folder / "x.txt"), "third");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"x.txt"});
    EXPECT_TRUE(fs::is_empty(dir.Path() / "outside"));

    // The folder swapped for a link before the file takes its name: it takes
    // none, and dropping it leaves nothing in either place.
    fs::remove(folder / "x.txt");
    create("fourth");
    fs::rename(folder, dir.Path() / "outside/a");
    fs::create_symlink(dir.Path() / "outside/a", folder);
    EXPECT_FALSE(RenameOverFile(temporary.c_str(), path.c_str(), dest.size()));
    RemoveFile(temporary.c_str());
    EXPECT_EQ(Names(dir.Path() / "outside/a"), std::vector<std::string>{});
}

// The folder of the last path stays open from one entry to the next, and a
// path in it is checked and its file made there without a new walk. Whatever
// happens to the folder between two entries, nothing is named through a link
// or outside the destination, and the file comes out when the folder is
// there again.
TEST(FileSystem, KeptFolderNamesNothingOutsideTheDestination) {
    enum Change { kSwappedForLink, kSwappedOverOldFile, kRemovedAndMadeAgain, kRemoved };
    struct Case {
        const char* label;
        Change change;
        bool named; // y.txt comes out in dest/a
    };
    const std::vector<Case> cases = {
        {"folder swapped for a link", kSwappedForLink, false},
        {"folder with an old file swapped for a link", kSwappedOverOldFile, false},
        {"folder removed and made again", kRemovedAndMadeAgain, true},
        {"folder removed", kRemoved, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const fs::path folder = dir.Path() / "dest/a";
        fs::create_directories(folder);
        fs::create_directories(dir.Path() / "outside");
        const std::string dest = dir.Dest();
        // One entry as the engine makes it: check, create, write, name.
        auto entry = [&](const std::string& name, const std::string& text) {
            const std::string path = dest + "a\\" + name, temporary = dest + "a\\~t.tmp";
            if (OutputPathHasLink(path.c_str(), dest.size())) return false;
            if (ExistingFileAt(path.c_str()) == kNotReplaceable) return false;
            FILE* f = nullptr;
            if (CreateReplacementFile(path.c_str(), temporary.c_str(), dest.size(), &f) !=
                kFileCreated)
                return false;
            std::fputs(text.c_str(), f);
            std::fclose(f);
            if (RenameOverFile(temporary.c_str(), path.c_str(), dest.size())) return true;
            RemoveFile(temporary.c_str());
            return false;
        };
        if (c.change == kSwappedOverOldFile) {
            ASSERT_TRUE(entry("y.txt", "old"));
        }
        ASSERT_TRUE(entry("x.txt", "first"));
        const auto moved = Names(folder);
        switch (c.change) {
        case kSwappedForLink:
        case kSwappedOverOldFile:
            fs::rename(folder, dir.Path() / "outside/a");
            fs::create_symlink(dir.Path() / "outside/a", folder);
            break;
        case kRemovedAndMadeAgain:
            fs::remove_all(folder);
            fs::create_directories(folder);
            break;
        case kRemoved: fs::remove_all(folder); break;
        }
        EXPECT_EQ(entry("y.txt", "second"), c.named);
        if (c.change == kSwappedForLink || c.change == kSwappedOverOldFile) {
            EXPECT_TRUE(fs::is_symlink(folder));
            EXPECT_EQ(Names(dir.Path() / "outside/a"), moved);
            EXPECT_EQ(Contents(dir.Path() / "outside/a/x.txt"), "first");
        }
        if (c.change == kSwappedOverOldFile) {
            EXPECT_EQ(Contents(dir.Path() / "outside/a/y.txt"), "old");
        }
        if (c.change == kRemovedAndMadeAgain) {
            EXPECT_EQ(Names(folder), std::vector<std::string>{"y.txt"});
            EXPECT_EQ(Contents(folder / "y.txt"), "second");
        }
        if (c.change == kRemoved) {
            EXPECT_FALSE(fs::exists(folder));
        }
        // A fresh check sees the link.
        if (c.change == kSwappedForLink) {
            EXPECT_TRUE(PathHasLink((dest + "a\\y.txt").c_str(), dest.size()));
        }
        CloseOpenFolders();
    }
}

// A file made by CreateNewFile is removed where its path leads with no link
// followed: a folder swapped for a link meanwhile does not lead the removal
// elsewhere (the file is left in the folder that was moved away).
TEST(FileSystem, RemovalOfAMadeFileFollowsNoLink) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "folder swapped for a link" : "in place");
        ScratchDir dir;
        fs::create_directories(dir.Path() / "dest/a");
        fs::create_directories(dir.Path() / "outside/other");
        std::fclose(std::fopen((dir.Path() / "outside/other/x.txt").c_str(), "wb"));
        const std::string dest = dir.Dest(), path = dest + "a\\x.txt";
        FILE* f = nullptr;
        ASSERT_EQ(CreateNewFile(path.c_str(), dest.size(), &f), kFileCreated);
        std::fclose(f);
        if (swapped) {
            fs::rename(dir.Path() / "dest/a", dir.Path() / "outside/a");
            fs::create_symlink(dir.Path() / "outside/other", dir.Path() / "dest/a");
        }
        EXPECT_EQ(RemoveFile(path.c_str()), !swapped);
        EXPECT_TRUE(fs::exists(dir.Path() / "outside/other/x.txt"));
        if (swapped) {
            EXPECT_TRUE(fs::exists(dir.Path() / "outside/a/x.txt"));
        } else {
            EXPECT_TRUE(fs::is_empty(dir.Path() / "dest/a"));
        }
        CloseOpenFolders();
    }
}
