// Both checksums against their definitions: known values, the sliced and
// carry-less CRC against the byte-wise loop at every length and alignment,
// and updates in pieces against one run, in both CRC conventions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "installer/format/checksum.h"

using Bytes = std::vector<uint8_t>;

TEST(Checksum, KnownValues) {
    BuildCrcTable();
    const std::string check = "123456789";
    const uint8_t* digits = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(Crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u) << "the plain form continues";
    EXPECT_EQ(Crc32(0, digits, 0), 0u);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Checksum16Update(0, abc, 3), 0x0556);
    EXPECT_EQ(Checksum16Update(0x1234, abc, 0), 0x1234);
    EXPECT_EQ(ChecksumUpdate(0xABCD0000u, abc, 3, kChecksum16), 0x0556u)
        << "kind 1 uses the low 16 bits only";
}

// The sliced CRC must equal the byte-wise definition for every length and
// alignment, and updates in pieces must equal one run.
TEST(Checksum, SlicedEqualsBytewiseInPieces) {
    std::mt19937 rng(7);
    Bytes data(4099);
    for (auto& b : data) b = uint8_t(rng());
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t v = n;
        for (int i = 0; i < 8; i++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        table[n] = v;
    }
    for (size_t start : {0u, 1u, 3u, 7u}) {
        for (size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 80u, 127u, 128u, 129u, 4000u}) {
            uint32_t slow = 0xFFFFFFFFu;
            for (size_t i = start; i < start + len; i++)
                slow = table[(slow ^ data[i]) & 0xFF] ^ (slow >> 8);
            uint32_t fast = Crc32Update(0xFFFFFFFFu, data.data() + start, len);
            EXPECT_EQ(fast, slow) << start << "+" << len;
            size_t half = len / 3;
            uint32_t pieces = Crc32Update(0xFFFFFFFFu, data.data() + start, half);
            pieces = Crc32Update(pieces, data.data() + start + half, len - half);
            EXPECT_EQ(pieces, slow);
            uint16_t s1 = Checksum16Update(0, data.data() + start, len);
            uint16_t s2 = Checksum16Update(Checksum16Update(0, data.data() + start, half),
                                           data.data() + start + half, len - half);
            EXPECT_EQ(s1, s2);
        }
    }
}
