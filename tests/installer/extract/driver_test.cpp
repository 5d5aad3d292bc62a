// The driver through its public operations, on archives built by the tests.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/archive_builder.h"
#include "tests/support/extraction.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Splits one stored entry's data into parts over numbered volumes.
void WriteSpanningEntry(const ScratchDir& dir, const std::vector<std::string>& names,
                        const Bytes& data, const std::string& entry, uint16_t archiveFlags = 0x01) {
    // Rounded up, so that no bytes are left over after the last volume: 100000 bytes over three
    // volumes give parts of 33334, 33334 and 33332.
    size_t part = (data.size() + names.size() - 1) / names.size();
    for (size_t i = 0; i < names.size(); i++) {
        TestEntry e;
        e.Name = entry;
        // The last part may be shorter than the others, so its end is held to the end of the data.
        size_t from = i * part, to = std::min(data.size(), from + part);
        e.Data.assign(data.begin() + long(from), data.begin() + long(to));
        // Each volume's header repeats the size and checksum of the whole entry, not of its own
        // part.
        e.UnpSize = uint32_t(data.size());
        e.Crc = Crc32(data);
        e.CrcGiven = true;
        // 0x01 says the data began in an earlier volume, 0x02 that it goes on in a later one.
        // Three volumes get 0x02, 0x03 and 0x01; a single one would get 0.
        e.Flags = uint16_t((i > 0 ? 0x01 : 0) | (i + 1 < names.size() ? 0x02 : 0));
        WriteFile(dir.File(names[i]), NewArchive({e}, archiveFlags));
    }
}

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0 and byte 256 is 1. A
// block copied to the wrong place therefore changes the result.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

} // namespace

TEST(Driver, StoredEntryAcrossThreeVolumes) {
    ScratchDir dir;
    Bytes data = Pattern(100000);
    WriteSpanningEntry(dir, {"data.pkg", "data.p00", "data.p01"}, data, "span.bin");
    RecordingHost host;
    EXPECT_TRUE(ExtractWith(host, dir.File("data.pkg"), dir.Dest()).empty());
    EXPECT_EQ(ReadFile(dir.Path() / "dest/span.bin"), data);
    // This has to stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.Percents.empty());
    EXPECT_EQ(host.Percents.back(), 100);
    // The progress text is set once for the entry, although its data crosses two volume borders.
    ASSERT_EQ(host.Texts.size(), 1u);
    EXPECT_EQ(host.Texts[0], "Копируется " + dir.Dest() + "span.bin");
}

TEST(Driver, MissingVolumeFailsTheEntryAndDeletesIt) {
    ScratchDir dir;
    WriteSpanningEntry(dir, {"data.pkg", "data.p00", "data.p01"}, Pattern(5000), "span.bin");
    fs::remove(dir.File("data.p01"));
    RecordingHost host;
    // The first two parts are read before the gap is met, yet what was unpacked of them must not
    // stay under the entry's name.
    EXPECT_EQ(ExtractWith(host, dir.File("data.pkg"), dir.Dest()),
              std::vector<std::string>{"Ошибка CRC!"});
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/span.bin"));
}

TEST(Driver, RemovableDriveAsksForTheVolume) {
    ScratchDir dir;
    WriteSpanningEntry(dir, {"data.pkg", "data.p00"}, Pattern(5000), "span.bin");
    fs::remove(dir.File("data.p00"));
    RecordingHost host;
    host.Removable = true;
    // The volume never appears, so both allowed retries fail and a third request is turned down,
    // which makes the three requests expected below.
    host.RetriesAllowed = 2;
    ExtractWith(host, dir.File("data.pkg"), dir.Dest());
    EXPECT_EQ(host.VolumeRequests, 3) << "two retries, then the user gave up";
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/span.bin"));
}

TEST(Driver, ChecksumMismatchDeletesOnlyThatFile) {
    ScratchDir dir;
    TestEntry bad{"bad.txt", Text("payload")};
    // A checksum set by hand, with CrcGiven beside it, stands in the header in place of the right
    // one. The data itself is intact, so the checksum comparison alone rejects the entry.
    bad.Crc = 1234;
    bad.CrcGiven = true;
    TestEntry good{"good.txt", Text("fine")};
    // The good entry comes second to show that the walk goes on after a failed one.
    WriteFile(dir.File("data.pkg"), NewArchive({bad, good}));
    RecordingHost host;
    EXPECT_EQ(ExtractWith(host, dir.File("data.pkg"), dir.Dest()),
              std::vector<std::string>{"Ошибка CRC!"});
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/bad.txt"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/good.txt"), Text("fine"));
}

TEST(Driver, NothingToInstall) {
    ScratchDir dir;
    RecordingHost host;
    EXPECT_EQ(ExtractWith(host, dir.File("absent.pkg"), dir.Dest()),
              std::vector<std::string>{"Нет файлов для установки!"});
    // An empty archive: found, but nothing in it.
    WriteFile(dir.File("empty.pkg"), NewArchive({}));
    // A second host keeps the records of the two runs apart.
    RecordingHost host2;
    EXPECT_EQ(ExtractWith(host2, dir.File("empty.pkg"), dir.Dest()),
              std::vector<std::string>{"Нет файлов для установки!"});
}

TEST(Driver, ExactMaskStopsAfterItsEntry) {
    ScratchDir dir;
    // The second a.txt is there to catch a walk that goes on: it would overwrite the first, and
    // the file would read "second a".
    WriteFile(
        dir.File("data.pkg"),
        NewArchive({{"a.txt", Text("a")}, {"b.txt", Text("b")}, {"a.txt", Text("second a")}}));
    RecordingHost host;
    EXPECT_TRUE(ExtractWith(host, dir.File("data.pkg"), dir.Dest(), "a.txt").empty());
    EXPECT_EQ(ReadFile(dir.Path() / "dest/a.txt"), Text("a")) << "the walk stops at the match";
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/b.txt"));
}

TEST(Driver, OverLongDestinationIsRefusedNotCut) {
    ScratchDir dir;
    // The length is chosen so that destination and name together make 300 characters, whatever the
    // length of the scratch path.
    std::string longName(300 - dir.Dest().size(), 'x');
    WriteFile(dir.File("data.pkg"), NewArchive({{longName, Text("1")}, {"short.txt", Text("2")}}));
    RecordingHost host;
    EXPECT_EQ(ExtractWith(host, dir.File("data.pkg"), dir.Dest()),
              std::vector<std::string>{"Невозможно создать файл!"});
    EXPECT_EQ(ReadFile(dir.Path() / "dest/short.txt"), Text("2"));
    size_t count = 0;
    // A shortened name would be one more regular file, so counting the files shows that the long
    // entry was refused and not written under a cut name.
    for (auto& e : fs::recursive_directory_iterator(dir.Path() / "dest"))
        count += e.is_regular_file();
    EXPECT_EQ(count, 1u);
}

TEST(Driver, FolderEntryWithDataIsNotReadAsHeaders) {
    ScratchDir dir;
    // The folder entry carries data that looks like a file header.
    TestEntry inner{"evil.txt", Text("x")};
    // If the reader moved on by the folder's header alone, these bytes would be parsed as an entry
    // named evil.txt. Finding after.txt shows that the whole data was passed over.
    Bytes fake;
    AppendFileHeader(fake, inner);
    TestEntry folder{"dir", fake};
    folder.Attr = 0x10;
    WriteFile(dir.File("data.pkg"), NewArchive({folder, {"after.txt", Text("ok")}}));
    RecordingHost host;
    EXPECT_TRUE(ExtractWith(host, dir.File("data.pkg"), dir.Dest()).empty());
    EXPECT_TRUE(fs::is_directory(dir.Path() / "dest/dir"));
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/evil.txt"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/after.txt"), Text("ok"));
}

TEST(Driver, OverwritesAndCreatesParents) {
    ScratchDir dir;
    // The old contents are longer than the new ones, so a file overwritten without being shortened
    // would keep a tail and fail the comparison.
    WriteFile(dir.Path() / "dest/a/b/c.txt", Text("old contents"));
    WriteFile(dir.File("data.pkg"),
              NewArchive({{"a/b/c.txt", Text("new")}, {"x\\y\\z.txt", Text("deep")}}));
    RecordingHost host;
    EXPECT_TRUE(ExtractWith(host, dir.File("data.pkg"), dir.Dest()).empty());
    EXPECT_EQ(ReadFile(dir.Path() / "dest/a/b/c.txt"), Text("new"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/x/y/z.txt"), Text("deep"));
}

TEST(Driver, NextVolumeWithoutFileHeaderFails) {
    ScratchDir dir;
    TestEntry first{"span.bin", Pattern(10)};
    // The entry promises 20 bytes, holds 10 and is marked as going on, so the driver has to turn
    // to data.p00 for the rest.
    first.Flags = 0x02;
    first.UnpSize = 20;
    WriteFile(dir.File("data.pkg"), NewArchive({first}, 0x01));
    WriteFile(dir.File("data.p00"), NewArchive({}, 0x01)); // an archive with no entries
    RecordingHost host;
    EXPECT_EQ(ExtractWith(host, dir.File("data.pkg"), dir.Dest()),
              std::vector<std::string>{"Ошибка CRC!"});
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/span.bin"));
}

// A solid set opened at a later volume looks for the first volume with the
// extensions rar and exe; names that lead back to themselves end in the fatal
// error instead of a loop.
TEST(DriverFatal, LaterSolidVolumeWithoutFirstVolume) {
    ScratchDir dir;
    TestEntry cont{"x.bin", Pattern(10)};
    cont.Flags = 0x01;
    // Both files hold the same continued entry and are marked as solid volumes (0x08 and 0x01), so
    // going from one name to the other never reaches a volume where the set starts.
    WriteFile(dir.File("set.rar"), NewArchive({cont}, 0x08 | 0x01));
    WriteFile(dir.File("set.exe"), NewArchive({cont}, 0x08 | 0x01));
    // The fatal text, where the death test can see it.
    struct FatalToStderr : RecordingHost {
        void TellFatal(const char* t) override { std::fprintf(stderr, "fatal: %s\n", t); }
    } host;
    // The statement runs in a child process, so what the host records is lost to this one; only
    // the exit code and the text on stderr can be checked.
    EXPECT_EXIT(ExtractWith(host, dir.File("set.rar"), dir.Dest()), testing::ExitedWithCode(2),
                "fatal: The package starts in an earlier volume; open its first volume");
}

// A device node of its own (the one /dev/null is), not a link to one: links
// are refused before anything is opened.
TEST(DriverFatal, OutputIsACharacterDevice) {
    ScratchDir dir;
    WriteFile(dir.File("data.pkg"), NewArchive({{"dev.txt", Text("to a device")}}));
    fs::create_directories(dir.Path() / "dest");
    std::string node = dir.Path() / "dest/dev.txt";
    // Making a device node usually needs root rights, so the test is skipped where that fails.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no right to make a device node here";
    RecordingHost host;
    // The empty pattern matches any output: only exit code 5 counts.
    EXPECT_EXIT(ExtractWith(host, dir.File("data.pkg"), dir.Dest()), testing::ExitedWithCode(5),
                "");
    // The child worked on the same file system, so this shows that the node was neither deleted
    // nor replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file(node));
}

TEST(DriverFatal, NoMemoryForTheWindow) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space of its own";
#else
    ScratchDir dir;
    WriteFile(dir.File("data.pkg"), NewArchive({{"a.txt", Text("a")}}));
    RecordingHost host;
    // The limit is set inside the child, which leaves this process and later tests their memory.
    // It is the address space in use, read in pages from statm, plus 512 KiB, so a request for 1
    // MiB cannot be met.
    EXPECT_EXIT(
        {
            // Room for what is mapped already, not for a 1 MiB window; large
            // blocks must come from fresh mappings, not from a heap that
            // earlier tests left with free space.
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            malloc_trim(0);
            struct rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            FILE* maps = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (std::fscanf(maps, "%lu", &pages) != 1) pages = 0;
            std::fclose(maps);
            limit.rlim_cur = pages * unsigned(getpagesize()) + 512 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            ExtractWith(host, dir.File("data.pkg"), dir.Dest());
        },
        testing::ExitedWithCode(8), "");
    // Running out of memory must end the run before any output file appears.
    EXPECT_FALSE(fs::exists(dir.Path() / "dest/a.txt"));
#endif
}
