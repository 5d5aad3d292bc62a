// What the archive writer puts into the headers, how it splits volumes, and
// what it refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "installer/format/checksum.h"
#include "installer/format/layout.h"
#include "installer/format/little_endian.h"
#include "installer/format/volume_name.h"
#include "packer/archive_writer.h"
#include "tests/packer/corpus.h"
#include "tests/packer/support.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// One file header of the new layout as found in a volume.
struct Part {
    // The tests look at these bits: 0x01 for an entry continued from the volume before, 0x02 for
    // one that goes on in the next, 0x10 for a file packed solid with earlier ones, 0xE0 for a
    // folder, and 0x8000, which is expected on every part.
    uint16_t flags;
    std::string name;
    // `packed` counts the bytes in this volume alone, while `unpacked` and `crc` describe the
    // whole entry and are repeated in each of its parts.
    uint32_t packed, unpacked, crc, time, attributes;
    uint8_t host, version, method;
    // Whether the stored 16-bit header checksum matches the one worked out from the header bytes.
    bool headerCrcOk;
};

struct Volume {
    uint16_t archiveFlags;
    bool archiveCrcOk;
    std::vector<Part> parts;
};

// Reads a volume written by the writer, whose archive starts at `offset`.
Volume ParseVolume(const Bytes& file, size_t offset) {
    // Walks the volume front to back: 7 signature bytes, a 13-byte archive header, then file
    // headers, each followed by its data. The checks in here are EXPECTs, because the function
    // returns a value and an ASSERT needs a void one. It expects a complete volume, as the fields
    // are read at fixed offsets.
    Volume v{};
    size_t at = offset;
    EXPECT_EQ(std::memcmp(file.data() + at, kNewSignature, 7), 0);
    at += 7;
    v.archiveFlags = uint16_t(GetLe16(file.data() + at + 3));
    EXPECT_EQ(file[at + 2], 0x73);
    EXPECT_EQ(GetLe16(file.data() + at + 5), 13u);
    // The checksum is the low half of a CRC-32 over the header without the checksum field itself:
    // 13 - 2 = 11 bytes.
    v.archiveCrcOk = (Crc32(0, file.data() + at + 2, 11) & 0xFFFF) == GetLe16(file.data() + at);
    at += 13;
    while (at < file.size()) {
        Part p{};
        // The header size includes the name, so "pay\ro.txt" with its 10 characters gives 42.
        size_t headSize = GetLe16(file.data() + at + 5);
        EXPECT_EQ(file[at + 2], 0x74);
        p.flags = uint16_t(GetLe16(file.data() + at + 3));
        p.packed = GetLe32(file.data() + at + 7);
        p.unpacked = GetLe32(file.data() + at + 11);
        p.host = file[at + 15];
        p.crc = GetLe32(file.data() + at + 16);
        p.time = GetLe32(file.data() + at + 20);
        p.version = file[at + 24];
        p.method = file[at + 25];
        size_t nameLen = GetLe16(file.data() + at + 26);
        p.attributes = GetLe32(file.data() + at + 28);
        p.name.assign(reinterpret_cast<const char*>(file.data() + at + 32), nameLen);
        EXPECT_EQ(headSize, 32 + nameLen);
        p.headerCrcOk =
            (Crc32(0, file.data() + at + 2, headSize - 2) & 0xFFFF) == GetLe16(file.data() + at);
        v.parts.push_back(p);
        // `packed` is the length of the data after this header, so the sum leads to the next
        // header or to the end of the file.
        at += headSize + p.packed;
    }
    // A wrong size in any header would make the walk end beyond the file; an exact hit shows that
    // headers and data fill the volume without a gap.
    EXPECT_EQ(at, file.size());
    return v;
}

// Packs one small tree in four ways, splits it into volumes and checks the header fields of each
// part, first volume by volume and then entry by entry. The second pass needs the parts grouped by
// name, because the split flags, the size and the checksum of an entry make sense only across its
// volumes.
TEST(Headers, PinnedFieldsOverVolumes) {
    ScratchDir s;
    fs::path src = s.Path() / "pay";
    WriteFile(src / "big.txt", corpus::Mixed(900000, 1));
    WriteFile(src / "ro.txt", corpus::Text(3000, 2));
    // Read-only on disk must come out as attribute bit 0x01, so this file is expected with 0x21
    // and the others with 0x20.
    chmod((src / "ro.txt").c_str(), 0444);
    WriteFile(src / "sub" / "small.bin", corpus::Noise(100, 3));
    fs::create_directories(src / "empty");
    // A known time: 2004-05-06 07:08:10 local.
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 104 and 4 mean May 2004.
    tm.tm_year = 104, tm.tm_mon = 4, tm.tm_mday = 6, tm.tm_hour = 7, tm.tm_min = 8, tm.tm_sec = 10;
    // Leaves it to mktime to find out whether daylight saving time applies, so the local time
    // holds in any time zone.
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    utime((src / "ro.txt").c_str(), &times);
    // The DOS date and time format: years since 1980, month and day in the upper half, then hour,
    // minute and seconds halved in the lower. 2004 becomes 24 and 10 seconds become 5; the even
    // second matters, as an odd one would be lost in the halving.
    const uint32_t wantTime = (24u << 9 | 5u << 5 | 6u) << 16 | (7u << 11 | 8u << 5 | 5u);

    struct Case {
        const char* name;
        const char* archive;
        packer::Method method;
        int level;
        bool solid, numbered;
    };
    const Case cases[] = {
        {"extension names", "data.pkg", packer::Method::kMethod20, 2, false, false},
        {"numbered solid", "data1.pkg", packer::Method::kMethod20, 4, true, true},
        {"stored", "data.pkg", packer::Method::kStore, 3, false, false},
        {"method 1.5", "data.pkg", packer::Method::kMethod15, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path work = s.Path() / "w";
        fs::create_directories(work);
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error)) << error;
        packer::ArchiveOptions o;
        o.method = c.method;
        o.level = c.level;
        o.solid = c.solid;
        o.numberedVolumes = c.numbered;
        // Small enough for big.txt to cover three volumes in each case: stored, its 900000 bytes
        // need at least nine of 100000. Packed data is shorter, so its volumes are smaller too.
        o.volumeSize = c.method == packer::Method::kStore ? 100000 : 30000;
        std::vector<std::string> names;
        bool ok = packer::WriteArchive((work / c.archive).string(), entries, o, &error, &names);
        // A failure with method 1.5 counts as a build without that encoder and skips the case;
        // with the other methods it fails the test below.
        if (!ok && c.method == packer::Method::kMethod15) {
            std::printf("[  SKIP    ] %s: %s\n", c.name, error.c_str());
            // The next case uses the same folder name, so it is cleared on this way out as well.
            fs::remove_all(work);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        std::string expectName = (work / c.archive).string();
        std::map<std::string, std::vector<Part>> byEntry;
        std::vector<std::string> order;
        for (size_t vi = 0; vi < names.size(); ++vi) {
            EXPECT_EQ(names[vi], expectName);
            // Steps `expectName` on in place, so it must come after the comparison with the
            // current volume. When there is no next name the string is emptied, and a further
            // volume would then fail the comparison.
            if (!NextVolumeName(expectName, c.numbered)) expectName.clear();
            Volume v = ParseVolume(ReadFile(names[vi]), 0);
            EXPECT_TRUE(v.archiveCrcOk);
            // The bits add up: the numbered solid case expects 0x01 + 0x08 + 0x10 = 0x19.
            EXPECT_EQ(v.archiveFlags, 0x01 | (c.solid ? 0x08 : 0) | (c.numbered ? 0x10 : 0));
            for (const Part& p : v.parts) {
                SCOPED_TRACE(p.name);
                EXPECT_TRUE(p.headerCrcOk);
                EXPECT_EQ(p.host, 2);
                EXPECT_TRUE(p.flags & 0x8000);
                bool folder = p.name == "pay" || p.name == "pay\\sub" || p.name == "pay\\empty";
                // For a file these three bits must be clear, so the value tells files and folders
                // apart.
                EXPECT_EQ(p.flags & 0xE0, folder ? 0xE0 : 0);
                EXPECT_EQ(p.version, c.method == packer::Method::kMethod15 ? 15 : 20);
                if (folder) {
                    EXPECT_EQ(p.attributes, 0x10u);
                    EXPECT_EQ(p.method, '0');
                    EXPECT_EQ(p.packed, 0u);
                } else {
                    EXPECT_EQ(p.attributes, p.name == "pay\\ro.txt" ? 0x21u : 0x20u);
                    // A file that does not shrink may be stored even when a packing method is
                    // chosen, so '0' is accepted here. Otherwise the byte is the digit of the
                    // level, for example '4' for level 4.
                    if (p.method != '0') {
                        EXPECT_EQ(p.method, '1' + c.level - 1);
                    }
                    if (c.method == packer::Method::kStore) {
                        EXPECT_EQ(p.method, '0');
                    }
                }
                if (p.name == "pay\\ro.txt") {
                    EXPECT_EQ(p.time, wantTime);
                }
                // The map sorts by name, but the solid check below depends on the order in the
                // archive, so the first appearance of each name is noted. The test for an empty
                // list has to come before the part is added.
                if (byEntry[p.name].empty()) order.push_back(p.name);
                byEntry[p.name].push_back(p);
            }
        }
        bool threeVolumes = false;
        bool firstFile = true;
        for (const std::string& name : order) {
            const auto& parts = byEntry[name];
            threeVolumes |= parts.size() >= 3;
            // A folder falls through to the empty content, whose size and CRC are both 0.
            Bytes content = name == "pay\\big.txt"          ? ReadFile(src / "big.txt")
                            : name == "pay\\ro.txt"         ? ReadFile(src / "ro.txt")
                            : name == "pay\\sub\\small.bin" ? ReadFile(src / "sub" / "small.bin")
                                                            : Bytes();
            for (size_t i = 0; i < parts.size(); ++i) {
                // An entry in three parts carries 0x02, then 0x03, then 0x01; one that fits a
                // single volume carries neither bit.
                EXPECT_EQ(bool(parts[i].flags & 0x01), i > 0) << name;
                EXPECT_EQ(bool(parts[i].flags & 0x02), i + 1 < parts.size()) << name;
                EXPECT_EQ(parts[i].unpacked, content.size()) << name;
                EXPECT_EQ(parts[i].crc, Crc32(0, content.data(), content.size())) << name;
                if (i + 1 < parts.size()) {
                    // A part that goes on in the next volume must hold some data; a header alone
                    // at the end of a volume is not allowed.
                    EXPECT_GT(parts[i].packed, 0u);
                }
            }
            bool folder = parts[0].attributes & 0x10;
            if (!folder) {
                // The first file has nothing before it to build on, so its solid bit stays clear
                // even in a solid archive. Folders hold no data and do not count as that first
                // file.
                EXPECT_EQ(bool(parts[0].flags & 0x10), c.solid && !firstFile) << name;
                firstFile = false;
            }
        }
        // Guards the test itself: without an entry in three parts, a middle part with both split
        // bits would never have been checked.
        EXPECT_TRUE(threeVolumes) << "some entry should span three volumes";
        fs::remove_all(work);
    }
}

// Every refusal leaves what was there before untouched and adds no file.
// Entries that pack no smaller are stored, and read a second time for it
// only when they are too large to keep from the first read: too short for
// any method 2.0 stream (whose first table alone takes 10 bytes), one byte
// longer, and noise within and beyond what is kept. All extract.
TEST(Headers, IncompressibleEntriesStoredWithoutSecondRead) {
    ScratchDir s;
    fs::path src = s.Path() / "src";
    // The names serve as keys twice, for the expected content and for the count of second reads.
    const std::map<std::string, Bytes> files = {{"f1", Bytes(1, 'a')},
                                                {"f10", Bytes(10, 'b')},
                                                {"f11", Bytes(11, 'c')},
                                                {"noise", corpus::Noise(60000, 1)},
                                                {"big", corpus::Noise(200000, 2)}};
    for (const auto& [name, bytes] : files) WriteFile(src / name, bytes);
    std::vector<packer::SourceEntry> entries;
    std::string error;
    ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error)) << error;
    std::map<std::string, int> secondReads;
    packer::ArchiveOptions o;
    // The hook is told the number of the read, so 2 marks a file that is opened again to be
    // stored. It may be called several times in one read, hence the test for more than zero below.
    o.onRead = [&](const packer::SourceEntry& e, int read, uint64_t) {
        if (read == 2) ++secondReads[fs::path(e.path).filename().string()];
    };
    const fs::path archive = s.Path() / "data.pkg";
    ASSERT_TRUE(packer::WriteArchive(archive.string(), entries, o, &error)) << error;
    for (const Part& p : ParseVolume(ReadFile(archive), 0).parts) {
        // The folder entry has no data and is not part of this check.
        if (p.name == "src") continue;
        const std::string file = p.name.substr(p.name.rfind('\\') + 1);
        SCOPED_TRACE(file);
        EXPECT_EQ(p.method, kMethodStored);
        // Compares two bools, so it fails both when "big" is not read again and when another file
        // is. A name that was never counted is created here with 0.
        EXPECT_EQ(secondReads[file] > 0, file == "big");
    }
    EXPECT_TRUE(support::Extract(archive, s.Path() / "out").empty());
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadFile(s.Path() / "out" / "src" / name), bytes);
}

// Runs through settings that the writer must refuse, with a part of the expected message, and the
// longest values that it must still accept. Each case starts with an older file under the archive
// name, which shows whether a refused run touched it.
TEST(Refusals, ClearErrorsAndNothingLeftBehind) {
    ScratchDir s;
    fs::path src = s.Path() / "pay";
    WriteFile(src / "a.txt", corpus::Text(5000, 1));
    auto stubWithSignature = corpus::Noise(2000, 5);
    // The seven signature bytes, two bytes in the place of the header checksum, and the 0x73 that
    // an archive header has after them. Placed at offset 500, they look like the start of an
    // archive inside the stub.
    const uint8_t sig[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0, 0x73};
    std::memcpy(stubWithSignature.data() + 500, sig, sizeof sig);
    Bytes oldStub(200, 'x');
    Bytes oldStubMarked = oldStub;
    std::memcpy(oldStubMarked.data() + 28, "RSFX", 4);

    struct Case {
        const char* name;
        std::string archive;
        packer::ArchiveOptions options;
        Bytes stub;
        bool useStub;
        std::string extraName; // an entry with this name is added
        const char* expect;    // part of the message; null: must succeed
    };
    // Lets a table row start from default options and change just what it needs.
    auto opts = [](auto f) {
        packer::ArchiveOptions o;
        f(o);
        return o;
    };
    // Limits come in pairs where the allowed side is tested too: a stub of 131054 bytes fails and
    // one of 131053 passes, as do names of 260 and 259 characters. A null `expect` marks the
    // passing side.
    std::vector<Case> cases = {
        {"numbered without digit",
         "data.pkg",
         opts([](auto& o) { o.volumeSize = 5000, o.numberedVolumes = true; }),
         {},
         false,
         "",
         "digit before its last '.'"},
        {"new stub too long", "s.exe", {}, Bytes(131054, 'x'), true, "", "at most 131053"},
        {"new stub longest", "s.exe", {}, Bytes(131053, 'x'), true, "", nullptr},
        {"stub holds signature",
         "s.exe",
         {},
         stubWithSignature,
         true,
         "",
         "signature at offset 500"},
        {"stub of three bytes", "s.exe", {}, Bytes(3, 'x'), true, "", "1 to 6 bytes"},
        {"old stub unmarked", "o.exe",
         opts([](auto& o) { o.oldLayout = true, o.method = packer::Method::kStore; }), oldStub,
         true, "", "52 53 46 58"},
        {"old stub too long", "o.exe",
         opts([](auto& o) { o.oldLayout = true, o.method = packer::Method::kStore; }),
         Bytes(131060, 'x'), true, "", "at most 131059"},
        {"name too long", "data.pkg", {}, {}, false, std::string(260, 'n'), "at most 259"},
        {"name longest", "data.pkg", {}, {}, false, std::string(259, 'n'), nullptr},
        {"old name too long",
         "data.pkg",
         opts([](auto& o) { o.oldLayout = true, o.method = packer::Method::kStore; }),
         {},
         false,
         std::string(81, 'n'),
         "at most 80"},
        {"solid stored",
         "data.pkg",
         opts([](auto& o) { o.solid = true, o.method = packer::Method::kStore; }),
         {},
         false,
         "",
         "cannot use --method store"},
        {"old layout method 2.0",
         "data.pkg",
         opts([](auto& o) { o.oldLayout = true; }),
         {},
         false,
         "",
         "method 1.5 or stored"},
        {"volume too small",
         "data.pkg",
         opts([](auto& o) { o.volumeSize = 40; }),
         {},
         false,
         "",
         "too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path work = s.Path() / "w";
        fs::create_directories(work);
        // Stands for an archive from an earlier run; a refusal must leave these three bytes as
        // they are.
        WriteFile(work / c.archive, {'o', 'l', 'd'});
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error));
        // The extra entry lives in memory, so its name may be longer than the file system would
        // take.
        if (!c.extraName.empty()) {
            packer::SourceEntry e;
            e.name = c.extraName;
            e.content = std::make_shared<Bytes>(Bytes{1, 2, 3});
            e.size = 3;
            e.attributes = 0x20;
            entries.push_back(e);
        }
        packer::ArchiveOptions o = c.options;
        if (c.useStub) {
            // The stub is kept outside `work`, or it would be counted among the files there below.
            WriteFile(s.Path() / "stub", c.stub);
            o.sfxStub = (s.Path() / "stub").string();
        }
        bool ok = packer::WriteArchive((work / c.archive).string(), entries, o, &error);
        if (c.expect == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            EXPECT_EQ(ReadFile(work / c.archive), (Bytes{'o', 'l', 'd'}));
            int files = 0;
            for (auto it = fs::directory_iterator(work); it != fs::directory_iterator(); ++it)
                ++files;
            // Just the older archive: neither a temporary file nor a volume may have been added.
            EXPECT_EQ(files, 1);
        }
        fs::remove_all(work);
    }
}

// Covers input that fails at different stages: while collecting, before the first byte is read,
// and in the middle of writing. The stage decides which call has to return false.
TEST(Refusals, InputProblems) {
    ScratchDir s;
    std::vector<packer::SourceEntry> entries;
    std::string error;
    EXPECT_FALSE(packer::CollectEntries((s.Path() / "missing").string(), &entries, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    // A link back to a folder above: refused, not followed forever.
    fs::create_directories(s.Path() / "loop" / "inner");
    // A relative link target is resolved from the folder holding the link, so ".." in "inner"
    // means "loop", the folder being collected.
    fs::create_directory_symlink("..", s.Path() / "loop" / "inner" / "up");
    entries.clear();
    EXPECT_FALSE(packer::CollectEntries((s.Path() / "loop").string(), &entries, &error));
    EXPECT_NE(error.find("leads back"), std::string::npos) << error;

    // An entry of 4 GiB, as a sparse file: refused before anything is read.
    fs::path big = s.Path() / "big.bin";
    { std::ofstream(big).put('x'); }
    // 4 << 30 is 2^32, one more than a 32-bit size field can hold. Extending the file by truncate
    // sets the size without writing the bytes.
    ASSERT_EQ(truncate(big.c_str(), off_t(4) << 30), 0);
    entries.clear();
    // Collecting such a file succeeds; the refusal comes from the writer.
    ASSERT_TRUE(packer::CollectEntries(big.string(), &entries, &error));
    EXPECT_FALSE(packer::WriteArchive((s.Path() / "a.pkg").string(), entries, {}, &error));
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(s.Path() / "a.pkg"));

    // A file that disappears between collecting and writing: the run fails
    // and the half-written archive and volumes are gone.
    fs::path src = s.Path() / "pay";
    WriteFile(src / "1.bin", corpus::Mixed(300000, 1));
    WriteFile(src / "2.bin", corpus::Mixed(300000, 2));
    entries.clear();
    ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error));
    // Names are collected in sorted order, so 1.bin is written before the missing file is reached,
    // and there is output that has to be removed.
    fs::remove(src / "2.bin");
    packer::ArchiveOptions o;
    o.volumeSize = 50000;
    fs::path out = s.Path() / "out";
    fs::create_directories(out);
    EXPECT_FALSE(packer::WriteArchive((out / "data.pkg").string(), entries, o, &error));
    // The message must name the file that could not be read.
    EXPECT_NE(error.find("2.bin"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(out));
}

// Names the installer could not create on Windows stop the whole install, so
// the writer refuses them, in any component; near misses pass.
TEST(Refusals, NamesWindowsCannotCreate) {
    // Gives the writer one entry at a time with a name set by hand. The content is in memory, so
    // names that the test machine could not hold, or that hold a separator, need no file on disk.
    ScratchDir s;
    struct Case {
        std::string name;
        bool directory;
        const char* expect; // part of the message; null: must be stored
    };
    // Device names are matched without regard to case and up to the first dot, with spaces before
    // it ignored, so "Com1.txt", "prn.tar.gz" and "lpt1 .txt" are refused. The name has to match
    // as a whole: "com10", "com0.txt" and "nul_" pass. The rules apply to each component, which is
    // why "docs\aux\readme.txt" fails on its folder.
    const Case cases[] = {
        {"aux.c", false, "device name"},
        {"nul.txt", false, "device name"},
        {"Com1.txt", false, "device name"},
        {"CON", false, "device name"},
        {"prn.tar.gz", false, "device name"},
        {"LPT9", false, "device name"},
        {"lpt1 .txt", false, "device name"},
        {"docs\\aux\\readme.txt", false, "folder name \"aux\""},
        {"nul", true, "device name"},
        {"a<b", false, "character <"},
        {"a>b", false, "character >"},
        {"c:x", false, "character :"},
        {"say \"hi\"", false, "character \""},
        {"a|b", false, "character |"},
        {"why?", false, "character ?"},
        {"dir*\\x", false, "character *"},
        {std::string("tab\there"), false, "control character 0x09"},
        {std::string("one\x01two"), false, "control character 0x01"},
        {"ends.", false, "ends in a dot"},
        {"ends ", false, "ends in a space"},
        {"folder.\\x.txt", false, "ends in a dot"},
        {"folder \\x.txt", false, "ends in a space"},
        {"..", true, "ends in a dot"},
        {"console.txt", false, nullptr},
        {"com10", false, nullptr},
        {"com0.txt", false, nullptr},
        {"lpt", false, nullptr},
        {"auxiliary", false, nullptr},
        {"nul_", false, nullptr},
        {"xcon.txt", false, nullptr},
        {"aux-folder\\aux.txt.x", false, "device name"},
        {".hidden", false, nullptr},
        {"dots.in.the.middle", false, nullptr},
        {" leading space", false, nullptr},
        {"a\\b c\\d", false, nullptr},
        {"\xCF\xF0\xE8\xE2\xE5\xF2.txt", false, nullptr}, // 1251 bytes above 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path work = s.Path() / "w";
        fs::create_directories(work);
        packer::SourceEntry e;
        e.name = c.name;
        e.directory = c.directory;
        e.attributes = c.directory ? 0x10 : 0x20;
        // A folder entry is given neither content nor size.
        if (!c.directory) {
            e.content = std::make_shared<Bytes>(Bytes{'x'});
            e.size = 1;
        }
        std::string error;
        bool ok = packer::WriteArchive((work / "data.pkg").string(), {e}, {}, &error);
        if (c.expect == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            // A refused name must not leave even an empty archive behind.
            EXPECT_TRUE(fs::is_empty(work));
        }
        fs::remove_all(work);
    }
}

// An archive written into one of its own input folders is not packed into
// the next archive of the same name, nor are its volumes or a temporary file
// left by an earlier run, whichever path leads to them.
TEST(OwnFiles, AreLeftOutOfTheArchive) {
    ScratchDir s;
    fs::path src = s.Path() / "pay";
    WriteFile(src / "a.txt", corpus::Text(30000, 1));
    WriteFile(src / "sub" / "b.bin", corpus::Noise(20000, 2));
    // A second path to the same folder. The entries are collected through the real one and the
    // archive is named through the link, so comparing path strings would not reveal the writer's
    // own files.
    fs::create_directory_symlink(src, s.Path() / "link");
    struct Case {
        const char* name;
        uint64_t volumeSize;
    };
    const Case cases[] = {{"one file", 0}, {"volumes", 9000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = src / "data.pkg";
        // Run 0 finds a clean folder, run 1 the archive of run 0, and run 2 also a leftover
        // temporary file.
        for (int run = 0; run < 3; ++run) {
            if (run == 2) WriteFile(src / "data.pkg.partial", {'l', 'e', 'f', 't'});
            std::vector<packer::SourceEntry> entries;
            std::string error;
            // The files of the earlier run are still collected here; leaving them out is the
            // writer's part, which it reports through `warning`.
            ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error)) << error;
            packer::ArchiveOptions o;
            o.volumeSize = c.volumeSize;
            std::vector<std::string> warnings, volumes;
            o.warning = [&](const std::string& m) { warnings.push_back(m); };
            // Through the link: another path to the same files.
            ASSERT_TRUE(packer::WriteArchive((s.Path() / "link" / "data.pkg").string(), entries, o,
                                             &error, &volumes))
                << error;
            // One warning is due per file left out. The input is the same in each run, so this
            // run's volume count also tells how many the last run left behind: with five volumes
            // the runs expect 0, 5 and 6 warnings.
            size_t own = run == 0 ? 0 : volumes.size() + (run == 2);
            EXPECT_EQ(warnings.size(), own) << (warnings.empty() ? "" : warnings[0]);
            for (const std::string& w : warnings)
                EXPECT_NE(w.find("the archive being written"), std::string::npos) << w;
            fs::path out = s.Path() / "out";
            auto messages = support::Extract(archive, out);
            EXPECT_TRUE(messages.empty()) << messages.front();
            std::vector<std::string> got;
            for (auto it = fs::recursive_directory_iterator(out);
                 it != fs::recursive_directory_iterator(); ++it)
                got.push_back(fs::relative(it->path(), out).string());
            std::sort(got.begin(), got.end());
            // The full list, so an archive or temporary file packed by mistake shows up as an
            // extra name.
            EXPECT_EQ(got,
                      (std::vector<std::string>{"pay", "pay/a.txt", "pay/sub", "pay/sub/b.bin"}));
            // The listing above takes in the whole folder, so each run has to extract into an
            // empty one.
            fs::remove_all(out);
        }
        // The next case expects no warning in its first run, so the archives of this one have to
        // go.
        for (auto it = fs::directory_iterator(src); it != fs::directory_iterator(); ++it)
            if (it->path().filename().string().rfind("data.", 0) == 0) fs::remove(it->path());
    }
}

// A source that changes while the writer reads it, or between its two reads
// (an entry packed, found incompressible and stored after all), fails the
// run with no archive left: the package holds only bytes of one moment,
// under the checksum taken over exactly those bytes.
TEST(Refusals, SourceChangedWhileRead) {
    // Changes b.bin from within the writer's own read hook, at a chosen read and offset, which
    // makes the timing exact without threads. A smaller file comes before it, and the volumes are
    // small, so a failing run already has output to clear away.
    ScratchDir s;
    const size_t kSize = 3 << 20; // several read pieces
    struct Case {
        const char* name;
        packer::Method method;
        bool noise;    // incompressible: read a second time to be stored
        int read;      // the read during which the file changes; -1: before any
        uint64_t at;   // before the piece at this offset
        char change;   // w: bytes rewritten, t: cut short, g: grown
        bool sameTime; // the change leaves the modification time as it was
        const char* expect;
    };
    // `at` has to be an offset at which the hook is called, that is, the start of a read piece or
    // the end of the file. Any other value would leave the file unchanged, which the check of
    // `changed` after the run reports. A `read` of 0 matches no read and gives the two cases
    // without a change.
    const Case cases[] = {
        {"stored, rewritten", packer::Method::kStore, false, 1, 1 << 20, 'w', false,
         "it was written to"},
        {"stored, cut short", packer::Method::kStore, false, 1, 1 << 20, 't', false,
         "became shorter"},
        {"stored, grown", packer::Method::kStore, false, 1, 2 << 20, 'g', false, "it grew"},
        {"packed, rewritten", packer::Method::kMethod20, false, 1, 2 << 20, 'w', false,
         "it was written to"},
        {"packed, grown at the end", packer::Method::kMethod20, false, 1, kSize, 'g', false,
         "it grew"},
        {"method 1.5, cut short", packer::Method::kMethod15, false, 1, 1 << 20, 't', false,
         "became shorter"},
        {"stored after all, rewritten between", packer::Method::kMethod20, true, 2, 0, 'w', true,
         "changed between its two reads"},
        {"stored after all, rewritten in the second read", packer::Method::kMethod20, true, 2,
         1 << 20, 'w', true, "changed between its two reads"},
        {"stored after all, cut short between", packer::Method::kMethod20, true, 2, 0, 't', false,
         "became shorter"},
        {"cut short after it was collected", packer::Method::kMethod20, false, -1, 0, 't', false,
         "is not what it was"},
        {"stored after all, unchanged", packer::Method::kMethod20, true, 0, 0, 'w', false, nullptr},
        {"packed, unchanged", packer::Method::kMethod20, false, 0, 0, 'w', false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path src = s.Path() / "src";
        fs::path work = s.Path() / "w";
        fs::create_directories(work);
        const Bytes original = c.noise ? corpus::Noise(kSize, 1) : corpus::Mixed(kSize, 1);
        WriteFile(src / "a.bin", corpus::Text(5000, 2));
        WriteFile(src / "b.bin", original);
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error)) << error;
        const fs::path changing = src / "b.bin";
        struct stat before;
        // Taken before anything changes, so that the change can put the old times back or set them
        // clearly later.
        ASSERT_EQ(stat(changing.c_str(), &before), 0);
        packer::ArchiveOptions o;
        o.method = c.method;
        // The 3 MiB of noise do not fit two such volumes, so there are several files to remove.
        o.volumeSize = 1 << 20;
        bool changed = false;
        auto change = [&] {
            // Set first, so the hook makes the change once even if the same read and offset come
            // round again.
            changed = true;
            if (c.change == 't') {
                // Half of 3 MiB is 1.5 MiB, so in the cases that cut at 1 MiB the file ends inside
                // the part still to be read.
                ASSERT_EQ(truncate(changing.c_str(), off_t(kSize / 2)), 0);
            } else if (c.change == 'g') {
                std::ofstream(changing, std::ios::binary | std::ios::app).put('+');
            } else {
                // The bytes about to be read.
                std::fstream f(changing, std::ios::binary | std::ios::in | std::ios::out);
                // Overwrites seven bytes in place; the size stays the same and cannot give the
                // change away.
                f.seekp(std::streamoff(c.at));
                f.write("changed", 7);
            }
            // A change the clock cannot tell apart, or one it clearly can.
            timespec times[2] = {before.st_atim, before.st_mtim};
            // With sameTime the old modification time is put back, and size and time both look
            // untouched. The second read can then be told from the first by its bytes alone.
            if (!c.sameTime) times[1].tv_sec += 10;
            ASSERT_EQ(utimensat(AT_FDCWD, changing.c_str(), times, 0), 0);
        };
        // Other files are read through the same hook, so the path is compared as well.
        o.onRead = [&](const packer::SourceEntry& e, int read, uint64_t at) {
            if (!changed && e.path == changing.string() && read == c.read && at == c.at) change();
        };
        // Changed after collecting but before the writer starts, so the file no longer matches its
        // entry.
        if (c.read == -1) change();
        bool ok = packer::WriteArchive((work / "data.pkg").string(), entries, o, &error);
        // Makes sure that a case really did what its row says; otherwise a refusal could have
        // another cause.
        EXPECT_EQ(changed, c.read != 0);
        if (c.expect == nullptr) {
            ASSERT_TRUE(ok) << error;
            auto messages = support::Extract(work / "data.pkg", work / "out");
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_TRUE(ReadFile(work / "out" / "src" / "b.bin") == original);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            // With two files in the run, the message has to name the one that changed.
            EXPECT_NE(error.find(changing.string()), std::string::npos) << error;
            EXPECT_TRUE(fs::is_empty(work));
        }
        fs::remove_all(work);
        fs::remove_all(src);
    }
}

// A file that fits one read piece is read at once and checked against the
// state it was collected in. One that changed since is read again, checked
// from before that read to after it: a change before the bytes are read
// gives the new bytes, one of its size fails the run.
TEST(Refusals, SmallSourceChangedAfterCollection) {
    // Tries both moments for a change, before the file is opened and after. Unlike in the test for
    // large files, rewritten bytes of the same length are accepted here, and what counts is that
    // the archive holds the new ones.
    ScratchDir s;
    const Bytes original = corpus::Text(3000, 3);
    Bytes rewritten = original;
    // Same length as the original, so just the bytes and the time differ.
    std::memcpy(rewritten.data() + 100, "changed", 7);
    struct Case {
        const char* name;
        char change;     // w: bytes rewritten, t: cut short, g: grown
        bool duringOpen; // changed once the file is open, before its bytes are read
        const char* expect;
    };
    const Case cases[] = {
        {"rewritten before it is opened", 'w', false, nullptr},
        {"rewritten once it is open", 'w', true, nullptr},
        {"cut short", 't', false, "is not what it was"},
        {"grown once it is open", 'g', true, "is not what it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = s.Path() / "src", work = s.Path() / "w";
        fs::create_directories(work);
        WriteFile(src / "a.txt", original);
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(packer::CollectEntries(src.string(), &entries, &error)) << error;
        const fs::path changing = src / "a.txt";
        struct stat before;
        ASSERT_EQ(stat(changing.c_str(), &before), 0);
        auto change = [&] {
            if (c.change == 't')
                ASSERT_EQ(truncate(changing.c_str(), off_t(original.size() / 2)), 0);
            else if (c.change == 'g')
                std::ofstream(changing, std::ios::binary | std::ios::app).put('+');
            else
                WriteFile(changing, rewritten);
            timespec times[2] = {before.st_atim, before.st_mtim};
            // Moved by ten seconds, so the change shows in the time however coarse the clock of
            // the file system is.
            times[1].tv_sec += 10;
            ASSERT_EQ(utimensat(AT_FDCWD, changing.c_str(), times, 0), 0);
        };
        packer::ArchiveOptions o;
        bool changed = false;
        // Acts on the first call alone. `changed` is set in any case, so the second read that
        // follows a change finds the file at rest.
        o.onRead = [&](const packer::SourceEntry&, int, uint64_t) {
            if (c.duringOpen && !changed) change();
            changed = true;
        };
        // The other moment: the entry is already out of date when the writer first opens the file.
        if (!c.duringOpen) change();
        const bool ok = packer::WriteArchive((work / "data.pkg").string(), entries, o, &error);
        if (c.expect == nullptr) {
            ASSERT_TRUE(ok) << error;
            auto messages = support::Extract(work / "data.pkg", work / "out");
            EXPECT_TRUE(messages.empty()) << messages.front();
            // Compared with the new content: the original would mean that outdated bytes were
            // packed, a mixture that the file was read across the change.
            EXPECT_TRUE(ReadFile(work / "out" / "src" / "a.txt") == rewritten);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            EXPECT_TRUE(fs::is_empty(work));
        }
        fs::remove_all(work);
        fs::remove_all(src);
    }
}

} // namespace

namespace {

// Random sets of folders, empty files, tiny files and larger ones, split into
// small volumes of random size: every volume stays within its size, every
// volume boundary falls inside an entry's data, and the engine gets every
// file back.
TEST(Volumes, RandomLayoutsRoundTrip) {
    // Draws entries and options from a seeded generator and sends each set through the writer, the
    // header parser and the engine. The very small volumes make boundaries fall close to headers,
    // folders and empty files, where there is little or no data to split.
    ScratchDir s;
    int refused = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // std::mt19937 gives the same sequence for a seed everywhere, so the seed in the trace is
        // enough to bring a failing set back.
        std::mt19937 rng{seed};
        fs::path work = s.Path() / ("w" + std::to_string(seed));
        std::vector<packer::SourceEntry> entries;
        std::map<std::string, Bytes> files;
        // Between 3 and 27 entries.
        int count = 3 + int(rng() % 25);
        for (int i = 0; i < count; ++i) {
            packer::SourceEntry e;
            const std::string number = std::to_string(i);
            e.name = "f";
            e.name += number;
            // Five kinds with equal chances: folder, empty file, 1 to 3 bytes, noise below 6000
            // bytes, and mixed content below 40000. The last two can come out empty as well.
            switch (rng() % 5) {
            case 0:
                e.directory = true;
                e.attributes = 0x10;
                e.name = "dir";
                e.name += number;
                break;
            case 1: e.content = std::make_shared<Bytes>(); break;
            case 2: e.content = std::make_shared<Bytes>(corpus::Noise(1 + rng() % 3, rng())); break;
            case 3: e.content = std::make_shared<Bytes>(corpus::Noise(rng() % 6000, rng())); break;
            default:
                e.content = std::make_shared<Bytes>(corpus::Mixed(rng() % 40000, rng()));
                break;
            }
            if (!e.directory) {
                e.attributes = 0x20;
                e.size = e.content->size();
                // Kept apart from the entries as the expected result; folders are not in it and
                // are not compared after extraction.
                files[e.name] = *e.content;
            }
            entries.push_back(e);
        }
        packer::ArchiveOptions o;
        o.method = rng() % 3 == 0 ? packer::Method::kStore : packer::Method::kMethod20;
        o.level = 1 + int(rng() % 3);
        // A stored archive cannot be solid, so the flag is drawn only for method 2.0. For stored
        // sets that draw is skipped, which shifts the numbers after it.
        o.solid = o.method != packer::Method::kStore && rng() % 2 == 0;
        // From 300 to 4299 bytes, so a file near 40000 bytes that does not shrink covers many
        // volumes.
        o.volumeSize = 300 + rng() % 4000;
        fs::create_directories(work);
        std::vector<std::string> names;
        std::string error;
        if (!packer::WriteArchive((work / "data.pkg").string(), entries, o, &error, &names)) {
            // Only a volume too small for a run of headers may be refused.
            EXPECT_NE(error.find("too small"), std::string::npos) << error;
            EXPECT_TRUE(fs::is_empty(work));
            ++refused;
            continue;
        }
        for (size_t v = 0; v < names.size(); ++v) {
            Bytes file = ReadFile(names[v]);
            EXPECT_LE(file.size(), o.volumeSize);
            // The last volume is left out, since nothing follows it that its final entry could go
            // on into.
            if (v + 1 < names.size()) {
                Volume parsed = ParseVolume(file, 0);
                ASSERT_FALSE(parsed.parts.empty());
                // The final part has to be marked as going on in the next volume; a volume that
                // closed with a finished entry would lack the bit.
                EXPECT_TRUE(parsed.parts.back().flags & 0x02)
                    << "volume " << v << " ends between entries";
            }
        }
        auto messages = support::Extract(work / "data.pkg", work / "out");
        EXPECT_TRUE(messages.empty()) << messages.front();
        for (const auto& [name, content] : files)
            EXPECT_TRUE(ReadFile(work / "out" / name) == content) << name;
        fs::remove_all(work);
    }
    // Keeps the test from passing by refusals: at least 20 of the 24 seeds must go through the
    // whole round trip.
    EXPECT_LE(refused, 4);
}

} // namespace

namespace {

// Checks the names given to collected entries for different spellings of the same path, and that a
// folder comes before its contents with names sorted inside it. The files are created in another
// order, so the result cannot just reflect the order of creation.
TEST(Collect, StoredNamesAndOrder) {
    ScratchDir s;
    WriteFile(s.Path() / "pay" / "b.txt", {1});
    WriteFile(s.Path() / "pay" / "a" / "z.bin", {2});
    WriteFile(s.Path() / "pay" / "a" / "y.bin", {3});
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    const std::string root = (s.Path() / "pay").string();
    // A trailing slash changes nothing and the folder's own name stays in front. With "/." the
    // contents are taken without that name, and a single file is stored under its last component.
    const Case cases[] = {
        {root, {"pay", "pay\\a", "pay\\a\\y.bin", "pay\\a\\z.bin", "pay\\b.txt"}},
        {root + "/", {"pay", "pay\\a", "pay\\a\\y.bin", "pay\\a\\z.bin", "pay\\b.txt"}},
        {root + "/.", {"a", "a\\y.bin", "a\\z.bin", "b.txt"}},
        {root + "/a/z.bin", {"z.bin"}},
    };
    for (const Case& c : cases) {
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(packer::CollectEntries(c.path, &entries, &error)) << error;
        std::vector<std::string> names;
        for (const auto& e : entries) {
            names.push_back(e.name);
            EXPECT_EQ(e.attributes, e.directory ? 0x10u : 0x20u) << e.name;
        }
        EXPECT_EQ(names, c.names) << c.path;
    }
    std::vector<packer::SourceEntry> entries;
    std::string error;
    // "/." asks for the contents of a folder, so after a file name it must be refused.
    EXPECT_FALSE(packer::CollectEntries(root + "/b.txt/.", &entries, &error));
}

} // namespace
