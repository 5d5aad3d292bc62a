// Runs the compressed package vectors through the decoders without the
// engine: a minimal walk of the archive layout hands each entry's packed data
// (joined over volumes) to the decoder with the driver's solid rules, and the
// result must match the checksum stored with the entry. Every entry of these
// cases is meant to pass, including entries that a mask leaves unselected.
#include <gtest/gtest.h>

#include <algorithm>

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
        uint32_t sum = a.old ? Checksum16(out) : Crc32(out);
        EXPECT_EQ(sum, e.checksum) << dir.filename() << " entry " << e.name << " (" << out.size() << " of "
                                   << e.unpackedSize << " bytes)";
    }
}

TEST(CompressedVectors, EveryEntryMatchesItsChecksum) {
    auto cases = VectorCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& [dir, name] : cases) {
        SCOPED_TRACE(dir.filename().string());
        RunCase(dir, name);
    }
}

} // namespace
