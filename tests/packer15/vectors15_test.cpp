// The model decoder that checks the encoder must itself read the format right:
// it decodes the method 1.5 packages made by an independent implementation
// and must reproduce the checksums stored in their headers.
#include "installer/format/checksum.h"
#include "tests/packer15/corpus15.h"
#include "tests/packer15/model_decoder15.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Builds the value from the highest address down, so the byte at `at` ends in the low bits: 52 45
// 7E 5E gives 0x5E7E4552. b.at() throws past the end, so a field cut off by the end of the package
// fails the test.
uint32_t Le(const corpus15::Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

struct Entry {
    corpus15::Bytes packed;
    uint32_t size = 0, checksum = 0;
    bool stored = false;
};

// Entries of a single-volume package, in archive order; `oldLayout` and
// `solid` describe the archive.
std::vector<Entry> ReadPackage(const corpus15::Bytes& a, bool* oldLayout, bool* solid) {
    std::vector<Entry> entries;
    size_t pos;
    if (Le(a, 0, 4) == 0x5E7E4552) {
        *oldLayout = true;
        *solid = (a[6] & 0x08) != 0;
        // The archive header states its own size at offset 4, so a comment behind it is stepped
        // over as well.
        pos = Le(a, 4, 2);
        while (pos + 21 <= a.size()) {
            Entry e;
            const uint32_t packed = Le(a, pos, 4);
            e.size = Le(a, pos + 4, 4);
            e.checksum = Le(a, pos + 8, 2);
            const size_t header = Le(a, pos + 10, 2);
            e.stored = a[pos + 20] == 0;
            e.packed.assign(a.begin() + pos + header, a.begin() + pos + header + packed);
            entries.push_back(std::move(e));
            // The header size includes the name, so the next header starts right after the packed
            // bytes.
            pos += header + packed;
        }
        return entries;
    }
    *oldLayout = false;
    *solid = (Le(a, 7 + 3, 2) & 0x08) != 0;
    // Seven signature bytes come before the archive header. Its size field is at its offset 5: a
    // 13-byte header puts the first block at 20.
    pos = 7 + Le(a, 7 + 5, 2);
    while (pos + 32 <= a.size()) {
        const uint32_t flags = Le(a, pos + 3, 2);
        const size_t header = Le(a, pos + 5, 2);
        // Without flag 0x8000 the block is a header alone, and the data size must count as 0 or
        // the walk would lose its place.
        const uint32_t data = (flags & 0x8000) ? Le(a, pos + 7, 4) : 0;
        if (a[pos + 2] == 0x74 && (Le(a, pos + 28, 4) & 0x10) == 0) {
            Entry e;
            e.size = Le(a, pos + 11, 4);
            e.checksum = Le(a, pos + 16, 4);
            // The method is the character '0' here, while the old layout stores a plain 0.
            e.stored = a[pos + 25] == '0';
            e.packed.assign(a.begin() + pos + header, a.begin() + pos + header + data);
            entries.push_back(std::move(e));
        }
        pos += header + data;
    }
    return entries;
}

} // namespace

TEST(Model15Vectors, DecodesIndependentPackages) {
    BuildCrcTable();
    const char* cases[] = {"m15-text", "m15-zeros", "m15-runs", "m15-random", "m15-periodic", "m15-mixed",
                           "m15-solid", "m15-window-wrap", "m15-arbitrary-0", "m15-arbitrary-1",
                           "m15-arbitrary-2", "old-layout-compressed"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const auto path = std::filesystem::path(VECTORS_DIR) / name / "data.pkg";
        if (!std::filesystem::exists(path)) continue;
        bool oldLayout = false, solid = false;
        const auto entries = ReadPackage(corpus15::ReadFile(path), &oldLayout, &solid);
        EXPECT_FALSE(entries.empty());
        // One decoder serves the whole package, because entries of a solid archive may copy from
        // what earlier ones left in the window.
        ModelDecoder15 decoder;
        int decoded = 0;
        for (const Entry& e : entries) {
            const corpus15::Bytes out =
                e.stored ? e.packed : decoder.Decode(e.packed, e.size, solid && decoded > 0, 0, nullptr);
            // Stored entries never pass through the decoder, so the first compressed one still
            // starts afresh.
            if (!e.stored) ++decoded;
            const uint32_t sum = oldLayout ? ChecksumUpdate(0, out.data(), out.size(), kChecksum16)
                                           : ~ChecksumUpdate(0xFFFFFFFF, out.data(), out.size(), kChecksumCrc32);
            EXPECT_EQ(sum, e.checksum) << "entry of " << e.size << " bytes";
        }
    }
}
