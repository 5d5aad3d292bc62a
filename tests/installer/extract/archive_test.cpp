// A package or volume that ends inside a header is cut: the user is told
// once, instead of the walk ending as if the archive were complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "installer/extract/archive.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/file_system.h"
#include "installer/format/little_endian.h"
#include "tests/support/archive_builder.h"
#include "tests/support/extraction.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test compares the returned messages as a whole list, so a message shown twice, or in
// another order, fails just as a missing one does.
const std::string kBadFormat = "Неправильный формат архива!";
const std::string kNothing = "Нет файлов для установки!";
const std::string kCrcError = "Ошибка CRC!";

// Offsets of a new-layout archive built by NewArchive: the archive start is
// 20 bytes, an entry 32 bytes plus its name and data.
constexpr size_t kStart = 20;
// The bytes one new-layout entry takes in the archive. For a.txt holding "alpha" that is 32 + 5 +
// 5 = 42, so an entry after it starts at 20 + 42 = 62.
size_t EntryBytes(const TestEntry& e) { return 32 + e.Name.size() + e.Data.size(); }

// A block of a type the reader skips: 7 header bytes plus `extra` more.
Bytes OtherBlock(uint8_t type, uint16_t headSize, uint16_t flags = 0) {
    // headSize is the size of the whole block, the 7 fixed bytes included: 20 gives 13 zero bytes
    // after them, and 7 gives none. The checksum field is written as 0.
    Bytes b;
    AppendLe16(b, 0);
    b.push_back(type);
    AppendLe16(b, flags);
    AppendLe16(b, headSize);
    b.resize(headSize, 0);
    return b;
}

// Returns paths relative to root, sorted because a directory walk has no set order. A missing root
// gives an empty list, so a case that never creates the destination compares equal to {}. Folders
// are left out.
std::vector<std::string> Files(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(CutArchive, EndsInsideAHeader) {
    const TestEntry a{"a.txt", Text("alpha")}, b{"b.txt", Text("bravo")};
    const Bytes two = NewArchive({a, b});
    const size_t second = kStart + EntryBytes(a); // where b's header starts
    Bytes commented = NewArchive({a});
    // The 7-byte signature comes first, so offset 12 is the low byte of the header's size field,
    // after its checksum, type and flags. The size has to grow along with the 20 bytes inserted
    // below, or they would be taken for the next block.
    commented[12] = 13 + 20; // archive header size: a 20-byte comment follows
    commented.insert(commented.begin() + kStart, 20, 'c');
    const Bytes one = NewArchive({a});
    const Bytes old = OldArchive({a, b});
    // In the old layout the first entry follows the 7-byte archive start, and an entry is 21 bytes
    // plus its name and data: b's header starts at 7 + 21 + 5 + 5 = 38.
    const size_t oldSecond = 7 + 21 + a.Name.size() + a.Data.size();

    struct Case {
        const char* Label;
        Bytes Archive;
        std::vector<std::string> Messages;
        std::vector<std::string> Files;
    };
    // The second argument of Cut is the length kept. A cut before any entry could be read adds
    // kNothing after kBadFormat; once a.txt is out, kBadFormat stands alone. A cut in an entry's
    // data is reported by the checksum instead, and that entry leaves no file.
    const std::vector<Case> cases = {
        // Cut where the archive ends cleanly, or inside data: as before.
        {"whole archive", two, {}, {"a.txt", "b.txt"}},
        {"end marker block at the end",
         Concat(two, OtherBlock(0x7B, 7, 0x4000)),
         {},
         {"a.txt", "b.txt"}},
        {"inside the last entry's data", Cut(two, two.size() - 2), {kCrcError}, {"a.txt"}},
        // Cut inside a header.
        {"archive header, fixed part", Cut(two, 7 + 5), {kBadFormat, kNothing}, {}},
        {"archive header, just the signature", Cut(two, 7), {kBadFormat, kNothing}, {}},
        {"archive header, its comment", Cut(commented, kStart + 10), {kBadFormat, kNothing}, {}},
        {"file header, first bytes", Cut(two, second + 3), {kBadFormat}, {"a.txt"}},
        {"file header, fixed part", Cut(two, second + 20), {kBadFormat}, {"a.txt"}},
        {"file header, one byte short", Cut(two, second + 31), {kBadFormat}, {"a.txt"}},
        {"file name", Cut(two, second + 32 + 2), {kBadFormat}, {"a.txt"}},
        {"comment block header",
         Concat(one, Cut(OtherBlock(0x75, 20), 15)),
         {kBadFormat},
         {"a.txt"}},
        {"subblock header beyond its first 32 bytes",
         Concat(one, Cut(OtherBlock(0x77, 40), 35)),
         {kBadFormat},
         {"a.txt"}},
        {"long block header without its data size",
         Concat(one, Cut(OtherBlock(0x76, 7, 0x8000), 9)),
         {kBadFormat},
         {"a.txt"}},
        {"old layout, file header", Cut(old, oldSecond + 10), {kBadFormat}, {"a.txt"}},
        {"old layout, file name", Cut(old, oldSecond + 21 + 2), {kBadFormat}, {"a.txt"}},
        {"old layout, archive header's extent",
         Cut(OldArchive({a}, 30), 7 + 10),
         {kBadFormat, kNothing},
         {}},
        {"old layout, whole archive", old, {}, {"a.txt", "b.txt"}},
    };
    // Each case gets its own scratch folder, so files from one case cannot satisfy the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchDir dir;
        WriteFile(dir.File("data.pkg"), c.Archive);
        EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()), c.Messages);
        EXPECT_EQ(Files(dir.Path() / "dest"), c.Files);
    }
}

// Three volumes: first.txt and span.bin's first part; span.bin's second part,
// mid.txt and tail.bin's first part; tail.bin's second part. The middle
// volume is cut.
TEST(CutArchive, MiddleVolume) {
    // Builds one part of a split entry. Data holds just this part, while UnpSize and Crc describe
    // the whole file, so the checksum matches only when both parts were joined. Flag 0x01 marks a
    // part continued from the volume before, 0x02 one that goes on in the next.
    auto part = [](const char* name, const std::string& data, uint16_t flags, const Bytes& whole) {
        TestEntry e{name, Text(data), flags};
        e.UnpSize = uint32_t(whole.size());
        e.Crc = Crc32(whole);
        e.CrcGiven = true;
        return e;
    };
    const Bytes span = Text("span-one|span-two"), tail = Text("tail-one|tail-two");
    const TestEntry first{"first.txt", Text("first")};
    const TestEntry spanTwo = part("span.bin", "span-two", 0x01, span);
    const TestEntry mid{"mid.txt", Text("mid")};
    const Bytes middle = NewArchive({spanTwo, mid, part("tail.bin", "tail-one", 0x02, tail)}, 0x01);
    // With 48 bytes for span.bin's part and 42 for mid.txt this is 20 + 48 + 42 = 110, so the
    // later cut, at 122, falls after all of mid.txt.
    const size_t tailHeader = kStart + EntryBytes(spanTwo) + EntryBytes(mid);

    struct Case {
        const char* Label;
        size_t Length;
        std::vector<std::string> Messages;
        std::vector<std::string> Files;
    };
    // What is cut decides the messages. In tail.bin's header no entry is open, so only the format
    // error comes. In the two earlier places span.bin is still waiting for its second part: it
    // fails its checksum first, leaves no file, and the format error follows.
    const std::vector<Case> cases = {
        {"whole", middle.size(), {}, {"first.txt", "mid.txt", "span.bin", "tail.bin"}},
        {"inside a later file header",
         tailHeader + 12,
         {kBadFormat},
         {"first.txt", "mid.txt", "span.bin"}},
        {"inside the continued entry's header",
         kStart + 12,
         {kCrcError, kBadFormat},
         {"first.txt"}},
        {"inside the archive header", 7 + 6, {kCrcError, kBadFormat}, {"first.txt"}},
    };
    // Only data.p00 varies. The first and last volumes are whole in every case, so a difference in
    // the result comes from the cut alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchDir dir;
        WriteFile(dir.File("data.pkg"),
                  NewArchive({first, part("span.bin", "span-one|", 0x02, span)}, 0x01));
        WriteFile(dir.File("data.p00"), Cut(middle, c.Length));
        WriteFile(dir.File("data.p01"),
                  NewArchive({part("tail.bin", "|tail-two", 0x01, tail)}, 0x01));
        EXPECT_EQ(ExtractAll(dir.File("data.pkg"), dir.Dest()), c.Messages);
        EXPECT_EQ(Files(dir.Path() / "dest"), c.Files);
    }
}

// For a tool that walks the headers itself: Reader.CutHeader tells a cut
// archive from a complete one.
TEST(CutArchive, ReaderTellsACutFromTheEnd) {
    const TestEntry a{"a.txt", Text("alpha")};
    // With 0 nothing follows the entry and the archive is complete; with 10 it is followed by the
    // first 10 bytes of another file header.
    for (size_t cut : {size_t(0), size_t(10)}) {
        SCOPED_TRACE(cut);
        ScratchDir dir;
        Bytes header;
        AppendFileHeader(header, a);
        WriteFile(dir.File("data.pkg"), Concat(NewArchive({a}), Cut(header, cut)));
        std::strcpy(Engine.ArchiveName, dir.File("data.pkg").c_str());
        ASSERT_TRUE(OpenArchiveFile());
        ASSERT_TRUE(LocateArchive());
        // The archive header may be longer than what was consumed so far. The rest must be
        // skipped, or NextBlock would start reading inside it.
        SkipInFile(Reader.ArchiveFile, Reader.Archive.HeadSize - Reader.ConsumedHeaderBytes);
        EXPECT_GT(NextBlock(false), 0);
        EXPECT_FALSE(Reader.CutHeader);
        // NextBlock reads a header and not the data behind it, so the walker has to move to the
        // next block itself.
        SeekFile(Reader.ArchiveFile, Reader.NextBlockPos);
        // The return value is 0 in both cases; CutHeader is the only thing here that tells them
        // apart, so it has to be looked at after the walk ends.
        EXPECT_EQ(NextBlock(false), 0);
        EXPECT_EQ(Reader.CutHeader, cut != 0);
        CloseArchiveFile();
    }
}
