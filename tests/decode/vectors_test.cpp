// Runs the compressed package vectors through the decoders without the
// engine: a minimal walk of the archive layout hands each entry's packed data
// (joined over volumes) to the decoder with the driver's solid rules. An entry
// whose decoder stays within its packed data must match the checksum stored
// with it, including entries that a mask leaves unselected: their exact bytes
// are the contract. An entry whose decoder reads past its packed data is
// damaged, and its case must show that: a checksum error and no such file.
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/decode/decode.h"

#include "tests/decode/test_support.h"
#include "tests/decode/vector_archive.h"

namespace fs = std::filesystem;
using namespace testing_decode;

namespace {

void RunCase(const fs::path& dir, const std::string& name) {
    Archive a = ReadArchive(dir, name);
    ASSERT_FALSE(a.entries.empty());
    ResetEverything();
    int decoded = 0;
    int readPast = 0;
    for (const Entry& e : a.entries) {
        if (IsFolder(e) || (e.attributes & 0x08)) continue;
        ++decoded;
        std::vector<uint8_t> out;
        if (e.method == '0') {
            out.assign(e.packed.begin(), e.packed.begin() + std::min<size_t>(e.packed.size(), e.unpackedSize));
        } else if (e.version > 15) {
            out = DecodeEntry(Method::M20, e.packed, e.unpackedSize, (e.flags & 0x10) != 0);
        } else {
            out = DecodeEntry(Method::M15, e.packed, e.unpackedSize, decoded > 1 && a.solid);
        }
        if (e.method != '0' && DecodeReadPastInput()) {
            ++readPast;
            EXPECT_FALSE(ExpectedExtracted(dir, e.name))
                << dir.filename() << " entry " << e.name << " reads past its packed data after " << out.size()
                << " of " << e.unpackedSize << " bytes, but the case extracts it";
            continue;
        }
        uint32_t sum = a.old ? Checksum16(out) : Crc32(out);
        EXPECT_EQ(sum, e.checksum) << dir.filename() << " entry " << e.name << " (" << out.size() << " of "
                                   << e.unpackedSize << " bytes)";
    }
    // Every checksum error of these cases comes from a read past the input:
    // the stored checksums are those of reading on.
    EXPECT_EQ(readPast, ExpectedChecksumErrors(dir)) << dir.filename();
}

TEST(CompressedVectors, EntriesMatchTheirChecksumOrReadPastTheirInput) {
    auto cases = VectorCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& [dir, name] : cases) {
        SCOPED_TRACE(dir.filename().string());
        RunCase(dir, name);
    }
}

} // namespace
