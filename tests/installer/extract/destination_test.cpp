// The destination side: entry names kept inside the destination, nothing
// written through a link, and an old file replaced only by an entry that
// verified.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "installer/extract/destination.h"
#include "installer/extract/engine_state.h"
#include "packer/archive_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/extraction.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kCannotCreate = "Невозможно создать файл!";
const std::string kCrcError = "Ошибка CRC!";

struct Item {
    std::string Name;
    std::string Data;
    bool Folder = false;
};

// Stored entries, or one method 2.0 stream over all of them (solid), so that
// an entry decoded without being written must still keep the stream in step.
void WritePackage(const std::string& path, const std::vector<Item>& items, bool solid) {
    if (!solid) {
        std::vector<TestEntry> entries;
        for (const Item& i : items) {
            TestEntry e{i.Name, i.Folder ? Bytes{} : Text(i.Data)};
            if (i.Folder) e.Attr = 0x10;
            entries.push_back(e);
        }
        WriteFile(path, NewArchive(entries));
        return;
    }
    std::vector<packer::SourceEntry> entries;
    for (const Item& i : items) {
        packer::SourceEntry e;
        e.name = i.Name;
        e.directory = i.Folder;
        e.attributes = i.Folder ? 0x10 : 0x20;
        e.content = std::make_shared<Bytes>(Text(i.Data));
        e.size = i.Data.size();
        entries.push_back(e);
    }
    packer::ArchiveOptions o;
    o.solid = true;
    std::string error;
    ASSERT_TRUE(packer::WriteArchive(path, entries, o, &error)) << error;
}

// Every file and folder below `root`, links not followed; files with their
// contents, links with their targets.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[rel] = "/";
        else {
            Bytes b = ReadFile(e.path());
            out[rel] = std::string(b.begin(), b.end());
        }
    }
    return out;
}

// A text that compresses against itself, so later entries of a solid stream
// refer back into the entry before them.
std::string Phrase(const std::string& word) {
    std::string s;
    for (int i = 0; i < 40; i++) s += word + " and the reels spin " + std::to_string(i % 7) + "\n";
    return s;
}

} // namespace

TEST(EntryNames, AlwaysInsideTheDestination) {
    struct Case {
        const char* stored;
        const char* relative;
    } cases[] = {
        {"C:\\abs.txt", "abs.txt"},
        {"\\root.txt", "root.txt"},
        {".\\dot.txt", "dot.txt"},
        {"..\\up.txt", "up.txt"},
        {"a\\..\\..\\b\\c.txt", "a\\b\\c.txt"},
        {"..\\..\\x", "x"},
        {"\\\\srv\\share", "srv\\share"},
        {"a\\. \\.. \\...\\b", "a\\b"},
        {"x:..\\y", "y"},
        {"ok\\name.txt", "ok\\name.txt"},
        {"a..b\\c.", "a..b\\c."},
    };
    for (const Case& c : cases) EXPECT_EQ(RelativeEntryName(c.stored), c.relative) << c.stored;
}

// The destination holds a link where an entry is to go. Nothing is written
// outside the destination, the link stays, the entry is refused (a folder
// entry silently), and in a solid set the entries after it come out right.
TEST(Links, NothingIsWrittenThroughALink) {
    struct Case {
        const char* Label;
        const char* LinkName;   // in the destination
        const char* LinkTarget; // relative to the scratch folder
        Item Entry;
        std::vector<std::string> Messages;
    };
    const std::vector<Case> cases = {
        {"file link", "x.txt", "outside/target.txt", {"x.txt", "planted"}, {kCannotCreate}},
        {"dangling link", "x.txt", "outside/absent.txt", {"x.txt", "planted"}, {kCannotCreate}},
        {"folder link", "sub", "outside/dir", {"sub\\x.txt", "planted"}, {kCannotCreate}},
        {"folder link deeper down",
         "a/sub",
         "outside/dir",
         {"a\\sub\\b\\x.txt", "planted"},
         {kCannotCreate}},
        {"folder link, folder entry below it", "sub", "outside/dir", {"sub\\made", "", true}, {}},
        {"link to a device", "x.txt", "/dev/null", {"x.txt", "planted"}, {kCannotCreate}},
    };
    for (bool solid : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Label) + (solid ? ", solid" : ", stored"));
            ScratchDir dir;
            WriteFile(dir.Path() / "outside/target.txt", Text("secret"));
            fs::create_directories(dir.Path() / "outside/dir");
            fs::path link = dir.Path() / "dest" / c.LinkName;
            fs::create_directories(link.parent_path());
            fs::path target =
                c.LinkTarget[0] == '/' ? fs::path(c.LinkTarget) : dir.Path() / c.LinkTarget;
            fs::create_symlink(target, link);
            auto outsideBefore = Tree(dir.Path() / "outside");

            WritePackage(
                dir.File("data.pkg"),
                {{"before.txt", Phrase("before")}, c.Entry, {"after.txt", Phrase("before")}},
                solid);
            EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()), c.Messages);

            EXPECT_EQ(Tree(dir.Path() / "outside"), outsideBefore);
            EXPECT_TRUE(fs::is_symlink(link));
            auto dest = Tree(dir.Path() / "dest");
            EXPECT_EQ(dest["before.txt"], Phrase("before"));
            EXPECT_EQ(dest["after.txt"], Phrase("before"));
            size_t expected = 2 + 1 + (std::string(c.LinkName).find('/') != std::string::npos);
            EXPECT_EQ(dest.size(), expected) << "only the two files, the link and its folder";
        }
    }
}

// The destination folder itself may be a link: the user chose it.
TEST(Links, DestinationFolderMayBeALink) {
    ScratchDir dir;
    fs::create_directories(dir.Path() / "real");
    fs::create_symlink(dir.Path() / "real", dir.Path() / "dest");
    WritePackage(dir.File("data.pkg"), {{"a\\x.txt", "new"}}, false);
    EXPECT_TRUE(ExtractAll(dir.File("data.pkg"), dir.Dest()).empty());
    EXPECT_EQ(ReadFile(dir.Path() / "real/a/x.txt"), Text("new"));
}

// An entry that fails leaves the old file of its name as it was, and no
// temporary file behind; an old file that cannot be replaced refuses the
// entry before it is decoded.
TEST(Output, OldFileStaysUnlessTheEntryVerifies) {
    struct Case {
        const char* Label;
        bool BadChecksum;
        mode_t OldMode; // 0: the old file is a folder
        std::vector<std::string> Messages;
        bool Replaced;
    };
    const std::vector<Case> cases = {
        {"verified entry", false, 0644, {}, true},
        {"checksum mismatch", true, 0644, {kCrcError}, false},
        {"read-only old file", false, 0444, {kCannotCreate}, false},
        {"read-only old file, damaged entry", true, 0444, {kCannotCreate}, false},
        {"a folder in the way", false, 0, {kCannotCreate}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchDir dir;
        fs::path old = dir.Path() / "dest/sub/x.txt";
        if (c.OldMode) {
            WriteFile(old, Text("old contents"));
            chmod(old.c_str(), c.OldMode);
        } else {
            fs::create_directories(old / "inner");
        }
        TestEntry e{"sub\\x.txt", Text("new")};
        if (c.BadChecksum) {
            e.Crc = 1234;
            e.CrcGiven = true;
        }
        WriteFile(dir.File("data.pkg"), NewArchive({e, {"next.txt", Text("next")}}));
        EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()), c.Messages);

        auto dest = Tree(dir.Path() / "dest");
        EXPECT_EQ(dest["next.txt"], "next");
        if (!c.OldMode)
            EXPECT_EQ(dest["sub/x.txt/inner"], "/");
        else
            EXPECT_EQ(dest["sub/x.txt"], c.Replaced ? "new" : "old contents");
        EXPECT_EQ(dest.size(), c.OldMode ? 3u : 4u) << "no temporary file is left";
    }
}

// A solid set: an entry refused because of a read-only old file is decoded
// without being written, so the entries after it still come out right.
TEST(Output, RefusedEntryKeepsASolidStreamInStep) {
    ScratchDir dir;
    fs::path old = dir.Path() / "dest/x.txt";
    WriteFile(old, Text("old contents"));
    chmod(old.c_str(), 0444);
    WritePackage(dir.File("data.pkg"),
                 {{"x.txt", Phrase("first")}, {"after.txt", Phrase("first") + Phrase("more")}},
                 true);
    EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()),
              std::vector<std::string>{kCannotCreate});
    EXPECT_EQ(ReadFile(old), Text("old contents"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/after.txt"), Text(Phrase("first") + Phrase("more")));
}

// An entry whose decoder reads past its packed data is damaged even when the
// bytes it made match the stored checksum (these vectors are made so): the
// old file of its name stays.
TEST(Output, ReadPastItsDataKeepsTheOldFile) {
    for (const char* vector : {"m20-arbitrary-0", "m15-arbitrary-2"}) {
        SCOPED_TRACE(vector);
        ScratchDir dir;
        fs::copy_file(fs::path(VECTORS_DIR) / "compressed" / vector / "data.pkg",
                      dir.File("data.pkg"));
        fs::create_directories(dir.Path() / "dest");
        std::string name = std::string("junk") + vector[std::strlen(vector) - 1] + ".bin";
        WriteFile(dir.Path() / "dest" / name, Text("old contents"));
        EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()),
                  std::vector<std::string>{kCrcError});
        EXPECT_EQ(ReadFile(dir.Path() / "dest" / name), Text("old contents"));
        EXPECT_EQ(Tree(dir.Path() / "dest").size(), 1u) << "no temporary file is left";
    }
}

// A destination path of the full length with a short last name: its
// temporary name beside it is longer, and must not refuse the entry.
TEST(Output, FullLengthPathWithAShortName) {
    ScratchDir dir;
    std::string folder(263 - dir.Dest().size() - 2, 'f');
    WriteFile(dir.File("data.pkg"), NewArchive({{folder + "\\x", Text("fits")}}));
    EXPECT_TRUE(ExtractAll(dir.File("data.pkg"), dir.Dest()).empty());
    EXPECT_EQ(ReadFile(dir.Path() / "dest" / folder / "x"), Text("fits"));
}

namespace {

// A host that acts on the destination while an entry is being unpacked (its
// output opened, nothing judged yet).
class ActingHost : public RecordingHost {
public:
    std::function<void()> During;
    void SetProgressText(const char* f, const char* p) override {
        RecordingHost::SetProgressText(f, p);
        if (During && std::string(p).find("x.txt") != std::string::npos) During();
    }
};

} // namespace

// A new file appears only once its entry has verified, and what changed at
// its name or its folder meanwhile is treated as at an old file's: a file or
// a link that came is replaced (the link not followed), a folder swapped for
// a link gets nothing through it, and a damaged entry leaves nothing.
TEST(Output, NewFileAppearsOnlyOnceItsEntryVerifies) {
    enum Change { kNothing, kFileCame, kLinkCame, kFolderSwapped };
    struct Case {
        const char* Label;
        Change During;
        bool BadChecksum;
        std::vector<std::string> Messages;
        std::string Result; // of dest/sub/x.txt; empty: no such file
    };
    const std::vector<Case> cases = {
        {"verified", kNothing, false, {}, "new"},
        {"checksum mismatch", kNothing, true, {kCrcError}, ""},
        {"a file came at the name", kFileCame, false, {}, "new"},
        {"a link came at the name", kLinkCame, false, {}, "new"},
        {"the folder swapped for a link", kFolderSwapped, false, {kCannotCreate}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchDir dir;
        const fs::path folder = dir.Path() / "dest/sub";
        fs::create_directories(folder);
        WriteFile(dir.Path() / "outside/target.txt", Text("secret"));
        auto outsideBefore = Tree(dir.Path() / "outside");
        TestEntry e{"sub\\x.txt", Text("new")};
        if (c.BadChecksum) {
            e.Crc = 1234;
            e.CrcGiven = true;
        }
        WriteFile(dir.File("data.pkg"), NewArchive({e, {"next.txt", Text("next")}}));

        ActingHost host;
        bool nothingYet = false;
        host.During = [&] {
            nothingYet = fs::is_empty(folder);
            switch (c.During) {
            case kNothing: break;
            case kFileCame: WriteFile(folder / "x.txt", Text("came meanwhile")); break;
            case kLinkCame:
                fs::create_symlink(dir.Path() / "outside/target.txt", folder / "x.txt");
                break;
            case kFolderSwapped:
                fs::rename(folder, dir.Path() / "outside/sub");
                fs::create_symlink(dir.Path() / "outside/sub", folder);
                outsideBefore = Tree(dir.Path() / "outside");
                break;
            }
        };
        EXPECT_EQ(ExtractWith(host, dir.File("data.pkg"), dir.Dest(), "*.*", 0), c.Messages);
        EXPECT_TRUE(nothingYet) << "no name in the folder while the entry is unpacked";

        EXPECT_EQ(ReadFile(dir.Path() / "dest/next.txt"), Text("next"));
        if (c.During == kFolderSwapped) {
            EXPECT_TRUE(fs::is_symlink(folder));
        } else {
            auto names = Tree(folder);
            EXPECT_EQ(names.size(), c.Result.empty() ? 0u : 1u) << "nothing else in the folder";
            if (!c.Result.empty()) {
                EXPECT_EQ(names["x.txt"], c.Result);
            }
        }
        EXPECT_EQ(Tree(dir.Path() / "outside"), outsideBefore);
    }
}

// A damaged new file in a folder that did not exist: the folder is made, as
// for any entry, and the file is not.
TEST(Output, DamagedNewFileInAMissingFolder) {
    ScratchDir dir;
    TestEntry e{"a\\b\\x.txt", Text("new")};
    e.Crc = 1234;
    e.CrcGiven = true;
    WriteFile(dir.File("data.pkg"), NewArchive({e}));
    fs::create_directories(dir.Path() / "dest");
    EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()), std::vector<std::string>{kCrcError});
    EXPECT_TRUE(fs::is_directory(dir.Path() / "dest/a/b"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "dest/a/b"));
}

// An entry held in memory that turns out longer than its header said, and
// longer than is held, goes on in a temporary file, which becomes the file
// once the entry verifies and is deleted if it does not.
TEST(Output, HeldEntryOutgrowingItsSizeGoesOnInAFile) {
    for (bool verified : {true, false}) {
        SCOPED_TRACE(verified ? "verified" : "damaged");
        ScratchDir dir;
        fs::create_directories(dir.Path() / "dest");
        const std::string dest = dir.Dest(), path = dest + "x.bin";
        std::strcpy(Engine.DestFolder, dest.c_str());
        Bytes data(kHeldOutputLimit + 1000);
        for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);

        ASSERT_TRUE(OpenEntryOutput(path, true, 10));
        EXPECT_EQ(Engine.OutputFile, nullptr) << "held";
        for (size_t done = 0; done < data.size(); done += 0x8000)
            WriteEntryOutput(data.data() + done,
                             int32_t(std::min<size_t>(0x8000, data.size() - done)));
        EXPECT_TRUE(fs::is_empty(dir.Path() / "dest")) << "no name before the entry verifies";
        EXPECT_TRUE(FinishEntryOutput(path, verified));
        CurrentOutputName[0] = '\0';
        if (verified) {
            EXPECT_EQ(ReadFile(dir.Path() / "dest/x.bin"), data);
        } else {
            EXPECT_TRUE(fs::is_empty(dir.Path() / "dest"));
        }
        Engine.DestFolder[0] = '\0';
    }
}
