// ExtractList: every volume's headers walked without decoding, each entry part
// reported with its volume, and the reason a listing stops before its end.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "tests/support/archive_builder.h"
#include "tests/support/scratch_dir.h"

namespace {

// What the visitor was told, one line per call.
class RecordingVisitor : public ListVisitor {
public:
    std::vector<std::string> Lines;

    void OnVolume(const ListedVolume& v) override {
        Lines.push_back(std::string("volume ") + v.Name + (v.OldLayout ? " old" : " new") +
                        (v.Solid ? " solid" : ""));
    }
    void OnEntry(const ListedEntry& e) override {
        char line[256];
        std::snprintf(line, sizeof line, "%s in %s: %u/%u m%c v%d f%04X c%08X a%02X%s%s", e.Name,
                      e.VolumeName, e.PackedSize, e.UnpackedSize, e.Method, e.UnpackVersion,
                      e.Flags, e.Checksum, e.Attributes, e.Stored ? " stored" : "",
                      e.Folder ? " folder" : "");
        Lines.push_back(line);
    }
    void OnProblem(ListStatus status, const char* volumeName) override {
        Lines.push_back("problem " + std::to_string(status) + " " + volumeName);
    }
};

std::string Hex8(uint32_t v) {
    char c[9];
    std::snprintf(c, sizeof c, "%08X", v);
    return c;
}

int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d && readdir(d)) n++;
    if (d) closedir(d);
    return n;
}

TestEntry Part(const char* name, const std::string& data, uint16_t flags, uint32_t whole,
               uint32_t crc) {
    TestEntry e{name, Text(data), flags};
    e.UnpSize = whole;
    e.Crc = crc;
    e.CrcGiven = true;
    return e;
}

// A listing of data.pkg in a scratch folder holding `files`: the status and
// what the visitor was told. No file may be left open.
struct Case {
    const char* Label;
    std::vector<std::pair<const char*, Bytes>> Files;
    ListStatus Status;
    std::vector<std::string> Lines;
};

void Check(const Case& c) {
    SCOPED_TRACE(c.Label);
    ScratchDir dir;
    for (const auto& [name, bytes] : c.Files) WriteFile(dir.File(name), bytes);
    const int open = OpenDescriptors();
    // By its bare name, from its own folder: in numeric-tail mode the digit
    // that counts may lie in a folder name, and the scratch folder's name is
    // random.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    RecordingVisitor visitor;
    EXPECT_EQ(ExtractList("data.pkg", &visitor), c.Status);
    std::filesystem::current_path(before);
    EXPECT_EQ(visitor.Lines, c.Lines);
    EXPECT_EQ(OpenDescriptors(), open);
}

} // namespace

TEST(ExtractList, EveryPartWithItsVolume) {
    TestEntry folder{"sub", {}};
    folder.Attr = 0x10;
    TestEntry packed{"sub/packed.bin", Text("xyz")};
    packed.Method = '3';
    packed.UnpVer = 15;
    packed.UnpSize = 10;
    const Case cases[] = {
        {"a folder, a compressed entry, an entry over two volumes",
         {{"data.pkg", NewArchive({folder, packed, Part("span.txt", "one|", 0x02, 8, 0xABCD1234)},
                                  0x01 | 0x08)},
          {"data.p00", NewArchive({Part("span.txt", "two.", 0x01, 8, 0xABCD1234)}, 0x01)},
          // Not read: the last entry does not go on.
          {"data.p01", NewArchive({{"never.txt", Text("x")}})}},
         kListComplete,
         {"volume data.pkg new solid",
          "sub in data.pkg: 0/0 m0 v20 f8000 c00000000 a10 stored folder",
          "sub\\packed.bin in data.pkg: 3/10 m3 v15 f8000 c" + Hex8(Crc32(Text("xyz"))) + " a20",
          "span.txt in data.pkg: 4/8 m0 v20 f8002 cABCD1234 a20 stored", "volume data.p00 new",
          "span.txt in data.p00: 4/8 m0 v20 f8001 cABCD1234 a20 stored"}},
        {"old layout",
         {{"data.pkg", OldArchive({{"A.TXT", Text("abc")}})}},
         kListComplete,
         {"volume data.pkg old", "A.TXT in data.pkg: 3/3 m0 v13 f8000 c00000556 a20 stored"}},
    };
    for (const Case& c : cases) Check(c);
}

// Each way a listing stops early: what was listed before, the status and the
// volume it names.
TEST(ExtractList, StopsAndSaysWhy) {
    const TestEntry a{"a.txt", Text("alpha")};
    const TestEntry first = Part("span.txt", "one|", 0x02, 8, 0);
    const std::string firstLine = "span.txt in data.pkg: 4/8 m0 v20 f8002 c00000000 a20 stored";
    const Case cases[] = {
        {"no such archive", {}, kListCannotOpen, {"problem 1 data.pkg"}},
        {"a later volume missing",
         {{"data.pkg", NewArchive({first}, 0x01)}},
         kListVolumeMissing,
         {"volume data.pkg new", firstLine, "problem 2 data.p00"}},
        {"not an archive",
         {{"data.pkg", Text("just some text")}},
         kListNotAnArchive,
         {"problem 3 data.pkg"}},
        {"a later volume not an archive",
         {{"data.pkg", NewArchive({first}, 0x01)}, {"data.p00", Text("just some text")}},
         kListNotAnArchive,
         {"volume data.pkg new", firstLine, "problem 3 data.p00"}},
        {"cut inside a file header",
         {{"data.pkg", Cut(NewArchive({a, a}), 20 + 37 + 10)}},
         kListCutHeader,
         {"volume data.pkg new",
          "a.txt in data.pkg: 5/5 m0 v20 f8000 c" + Hex8(Crc32(a.Data)) + " a20 stored",
          "problem 4 data.pkg"}},
        {"numbered volumes without a digit",
         {{"data.pkg", NewArchive({first}, 0x01 | 0x10)}},
         kListNoNextVolumeName,
         {"volume data.pkg new", firstLine, "problem 5 data.pkg"}},
    };
    for (const Case& c : cases) Check(c);
}
