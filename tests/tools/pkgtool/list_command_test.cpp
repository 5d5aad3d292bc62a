// pkgtool list (tools/pkgtool/list_command.cpp) through the real command line:
// the table on standard output, a problem on standard error and the exit
// status, byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the built pkgtool through a shell and compares both output streams and the exit status with
// expected texts. Each run starts in the folder of its package, so the expected messages hold bare
// file names, and ListRun carries the three results back. The first test takes its packages from
// the vectors folder; the other two build theirs in a scratch folder, where single header fields
// can be set by hand. The expected usage text comes from pkgtool's own help, so only its first
// line is fixed here.
struct ListRun {
    std::string Out, Err;
    int Status;
};

// `pkgtool COMMAND ARGS`, run in `folder`.
ListRun Run(const std::string& folder, const std::string& command, const std::string& args) {
    // Has to outlive the read of the error file at the end of this function.
    ScratchDir scratch;
    const std::string err = scratch.File("stderr");
    // args goes in unquoted so that the shell splits it: "--raw-names data.pkg" arrives as two
    // arguments, an empty string as none. The folder and the paths stand in single quotes, so they
    // may hold spaces but no single quote. The redirection belongs to pkgtool alone and takes
    // effect after the cd, so a relative error path would be looked up in `folder`.
    const std::string line = "cd '" + folder + "' && '" + PKGTOOL_PATH + "' " + command + " " +
                             args + " 2>'" + err + "'";
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Appends by count, so a zero byte in the output is kept. Reading to the end before pclose
    // also keeps pkgtool from blocking on a full pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose waits for the command to end; the error file is complete only after this line.
    int status = pclose(pipe);
    Bytes e = ReadFile(err);
    // -1 marks a shell that did not exit normally. No case expects it, so such an end cannot pass
    // for 0, 1 or 64.
    return {out, std::string(e.begin(), e.end()), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

ListRun List(const std::string& folder, const std::string& args) {
    return Run(folder, "list", args);
}

// The usage text a usage error prints, as `pkgtool help list` gives it.
std::string ListUsage() {
    const ListRun help = Run(".", "help", "list");
    // A failed EXPECT does not stop the function: a broken help text is reported here and still
    // returned to the caller.
    EXPECT_EQ(help.Status, 0);
    // rfind with start 0 can match only at index 0, so this is a prefix test: 0 if the help begins
    // with the line, npos if not. Without it, an empty help would match an empty usage text.
    EXPECT_EQ(
        help.Out.rfind("usage: pkgtool list [--json] [--codepage CP | --raw-names] ARCHIVE\n", 0),
        0u);
    return help.Out;
}

// A std::string, so that + can join it to the rows. It is expected even when the package cannot be
// opened, but not after a usage error.
const std::string kHeading =
    "name                                         unpacked       packed method    flags checksum\n";

// The table fills this by position. Out and Err are both strings, so swapping them would still
// compile.
struct Case {
    const char* Label;
    const char* Folder; // below the vectors
    const char* Args;
    std::string Out, Err;
    int Status;
};

} // namespace

// An entry that spans volumes has a row in each: span.txt shows its full 9000 unpacked three
// times, with 3000 packed per volume. The low flag bits tell the part: 8002 goes on in the next
// volume, 8003 continues on both sides, 8001 only comes from the volume before.
TEST(ListCommand, PackageVectors) {
    // ListUsage runs pkgtool while this table is built, before the first case is checked. After a
    // problem, the rows listed so far stay on standard output and the status is 1; a usage error
    // leaves standard output empty and gives 64. For the padding, the first Cyrillic name has 14
    // characters in 23 bytes of UTF-8, so its row has nine spaces fewer than the raw row, where
    // the name is 14 bytes.
    const std::vector<Case> cases = {
        {"stored entries and a folder", "container/stored-basic", "data.pkg",
         kHeading + "-- data.pkg (new layout)\n"
                    "docs                                                0            0 stored     "
                    "8000 00000000 folder\n"
                    "docs\\readme.txt                                  3000         3000 stored    "
                    " 8000 F417DE14\n"
                    "bin\\tool.dat                                      777          777 stored    "
                    " 8000 DCFF6B8C\n"
                    "empty.txt                                           0            0 stored     "
                    "8000 00000000\n"
                    "noext                                              50           50 stored     "
                    "8000 4629A992\n",
         "", 0},
        {"an entry over three volumes", "container/volumes-three", "data.pkg",
         kHeading + "-- data.pkg (new layout)\n"
                    "first.txt                                          50           50 stored     "
                    "8000 4629A992\n"
                    "span.txt                                         9000         3000 stored     "
                    "8002 280801D7\n"
                    "-- data.p00 (new layout)\n"
                    "span.txt                                         9000         3000 stored     "
                    "8003 280801D7\n"
                    "-- data.p01 (new layout)\n"
                    "span.txt                                         9000         3000 stored     "
                    "8001 280801D7\n"
                    "last.txt                                          777          777 stored     "
                    "8000 DCFF6B8C\n",
         "", 0},
        {"old layout", "container/old-layout", "old.pkg",
         kHeading + "-- old.pkg (old layout)\n"
                    "OLD.TXT                                          3000         3000 stored     "
                    "8000 000019F4\n"
                    "SUB\\B.BIN                                         777          777 stored    "
                    " 8000 0000F50A\n",
         "", 0},
        {"solid, method 2.0", "compressed/m20-solid", "data.pkg",
         kHeading + "-- data.pkg (new layout, solid)\n"
                    "solid0.txt                                      20000         5183 m3/v20     "
                    "8000 D5F0C0E9\n"
                    "solid1.txt                                        300          301 m3/v20     "
                    "8010 9B5CCD65\n"
                    "solid2.txt                                        300          304 m3/v20     "
                    "8010 E2DC0CBE\n"
                    "solid3.txt                                      20000        20464 m3/v20     "
                    "8010 5DD3492D\n"
                    "solid4.txt                                        300           11 m3/v20     "
                    "8010 B5348FD2\n",
         "", 0},
        // Padded by bytes, so a UTF-8 name takes fewer columns than it has bytes.
        {"code-page names in UTF-8", "container/cyrillic-names", "data.pkg",
         kHeading +
             "-- data.pkg (new layout)\n"
             "Игра\\Читай.txt                          3000         3000 stored     8000 F417DE14\n"
             "„Ћ‘.TXT                                       50           50 stored     8000 "
             "4629A992\n",
         "", 0},
        {"raw names", "container/cyrillic-names", "--raw-names data.pkg",
         kHeading + "-- data.pkg (new layout)\n"
                    "\xC8\xE3\xF0\xE0\\\xD7\xE8\xF2\xE0\xE9.txt                                   "
                    "3000         3000 stored     8000 F417DE14\n"
                    "\x84\x8E\x91.TXT                                            50           50 "
                    "stored     8000 4629A992\n",
         "", 0},
        {"a volume missing", "container/volume-missing", "data.pkg",
         kHeading + "-- data.pkg (new layout)\n"
                    "first.txt                                          50           50 stored     "
                    "8000 4629A992\n"
                    "span.txt                                         9000         3000 stored     "
                    "8002 280801D7\n"
                    "-- data.p00 (new layout)\n"
                    "span.txt                                         9000         3000 stored     "
                    "8003 280801D7\n",
         "volume missing: data.p01\n", 1},
        {"not an archive", "container/not-an-archive", "data.pkg", kHeading,
         "data.pkg: not an archive\n", 1},
        {"no such archive", "container", "no-such.pkg", kHeading, "cannot open no-such.pkg\n", 1},
        {"no archive named", "container", "", "", ListUsage(), 64},
        {"an option list does not know", "container", "--jsn data.pkg", "",
         "pkgtool list: unknown option --jsn\n" + ListUsage(), 64},
    };
    for (const Case& c : cases) {
        // Adds the label to a failure's message; the checks below are shared and would not tell
        // which case failed.
        SCOPED_TRACE(c.Label);
        // The package is named without a path, which keeps texts such as "cannot open no-such.pkg"
        // the same wherever the vectors lie.
        ListRun run = List(std::string(VECTORS_DIR) + "/" + c.Folder, c.Args);
        // EXPECT, not ASSERT, so that one wrong stream hides neither the other results nor the
        // later cases.
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Status, c.Status);
    }
}

// Problems the vectors do not show: a package cut inside a header, and a set
// of numbered volumes whose name has no digit to count.
TEST(ListCommand, CutAndUnnamedVolume) {
    const TestEntry a{"a.txt", Text("alpha")};
    // The first part of a longer entry: 4 bytes are present of the 8 declared, and 0x02 says the
    // rest follows in the next volume. The row therefore reads 8 and 4.
    TestEntry first{"span.txt", Text("one|")};
    first.Flags = 0x02;
    first.UnpSize = 8;
    // Crc itself is left at its default, hence the 00000000 in the expected row.
    first.CrcGiven = true;
    const std::string aRow = "a.txt                                               5            5 "
                             "stored     8000 D0E0396A\n";
    // Has no status field, as both cases end with 1.
    struct Made {
        const char* Label;
        Bytes Archive;
        std::string Out, Err;
    };
    // The first package is cut at 20 + 37 + 10 = 67. Two equal entries go in and one row comes
    // out, so a row already read is kept when the next header fails. In the second, data.pkg
    // offers no digit to raise, so listing stops instead of going on to data.p00 as it does in the
    // vectors.
    const std::vector<Made> cases = {
        {"cut inside the second header", Cut(NewArchive({a, a}), 20 + 37 + 10),
         kHeading + "-- data.pkg (new layout)\n" + aRow,
         "data.pkg: the file ends inside a header: cut short\n"},
        {"numbered volumes, no digit", NewArchive({first}, 0x01 | 0x10),
         kHeading + "-- data.pkg (new layout)\n"
                    "span.txt                                            8            4 stored     "
                    "8002 00000000\n",
         "no name for the next volume\n"},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.Label);
        // One folder per case, since both packages are written under the same name.
        ScratchDir dir;
        WriteFile(dir.File("data.pkg"), c.Archive);
        ListRun run = List(dir.Path().string(), "data.pkg");
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Status, 1);
    }
}

// The JSON lines of names that need escaping or converting: a quote, the
// separator (a backslash), a control character, code-page 1251 letters and a
// byte that code page leaves undefined; a folder entry and a compressed one.
TEST(ListCommand, JsonLines) {
    TestEntry quote{"say \"hi\".txt", Text("a")};
    TestEntry control{std::string("bell\x07") + "\\x", Text("bc")};
    // The four letters come out as Игра and 0x98 as U+FFFD, the bytes EF BF BD, so the JSON stays
    // valid UTF-8.
    TestEntry cyrillic{"\xC8\xE3\xF0\xE0\\\x98.txt", Text("def")};
    TestEntry folder{"docs", {}};
    // Printed as 16 in "attributes"; the entries that leave Attr alone show 32.
    folder.Attr = 0x10;
    // The header also carries 0x8000: 0x80E0 is the 32992 expected below, and 0x8000 alone the
    // 32768 of the others.
    folder.Flags = 0xE0;
    TestEntry packed{"m.bin", Text("xyz")};
    // A character, not a number, and JSON gives it as the string "3". With it "stored" turns
    // false.
    packed.Method = '3';
    // Size and checksum do not belong to the three bytes of data, yet the run must succeed: list
    // reports the header and does not unpack.
    packed.UnpSize = 100;
    packed.CrcGiven = true;
    // The top bit is set, so this also checks that the number is printed unsigned: 3735928559, not
    // -559038737.
    packed.Crc = 0xDEADBEEF;
    ScratchDir dir;
    WriteFile(dir.File("data.pkg"), NewArchive({quote, control, cyrillic, folder, packed}));
    ListRun run = List(dir.Path().string(), "--json data.pkg");
    const std::string tail = ",\"volume\":\"data.pkg\",";
    // One object per line and no table heading. The comparison is on text, so the order of keys
    // and the spacing count, and a new key has to be added to all five objects.
    EXPECT_EQ(run.Out,
              "{\"name\":\"say \\\"hi\\\".txt\"" + tail +
                  "\"folder\":false,\"stored\":true,\"method\":\"0\",\"unpack_version\":20,"
                  "\"unpacked_size\":1,\"packed_size\":1,\"flags\":32768,\"attributes\":32,"
                  "\"checksum\":" +
                  std::to_string(Crc32(Text("a"))) +
                  "}\n"
                  "{\"name\":\"bell\\u0007\\\\x\"" +
                  tail +
                  "\"folder\":false,\"stored\":true,\"method\":\"0\",\"unpack_version\":20,"
                  "\"unpacked_size\":2,\"packed_size\":2,\"flags\":32768,\"attributes\":32,"
                  "\"checksum\":" +
                  std::to_string(Crc32(Text("bc"))) +
                  "}\n"
                  "{\"name\":\"Игра\\\\\xEF\xBF\xBD.txt\"" +
                  tail +
                  "\"folder\":false,\"stored\":true,\"method\":\"0\",\"unpack_version\":20,"
                  "\"unpacked_size\":3,\"packed_size\":3,\"flags\":32768,\"attributes\":32,"
                  "\"checksum\":" +
                  std::to_string(Crc32(Text("def"))) +
                  "}\n"
                  "{\"name\":\"docs\"" +
                  tail +
                  "\"folder\":true,\"stored\":true,\"method\":\"0\",\"unpack_version\":20,"
                  "\"unpacked_size\":0,\"packed_size\":0,\"flags\":32992,\"attributes\":16,"
                  "\"checksum\":0}\n"
                  "{\"name\":\"m.bin\"" +
                  tail +
                  "\"folder\":false,\"stored\":false,\"method\":\"3\",\"unpack_version\":20,"
                  "\"unpacked_size\":100,\"packed_size\":3,\"flags\":32768,\"attributes\":32,"
                  "\"checksum\":3735928559}\n");
    // Replacing an undefined byte is not a problem to report: standard error stays empty and the
    // status is 0.
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}
