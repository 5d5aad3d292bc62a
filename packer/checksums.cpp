/*
 * Computes two running checksums over byte ranges: a reflected CRC-32 that takes eight bytes per
 * step through tables built on first use, and a 16-bit sum rotated after each byte. Both take the
 * previous value and return the next one, so data can be fed in pieces.
 */
#include "packer/checksums.h"

#include <array>

namespace packer {

namespace {

// Slicing-by-8 tables: table[k][b] is the CRC of byte b followed by k zero bytes.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t;
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t v = n;
            for (int i = 0; i < 8; ++i) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
            t[0][n] = v;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = Tables().t;
    uint32_t v = ~crc;
    while (size >= 8) {
        // The running value is folded into the first four bytes. The first byte has seven more
        // behind it in the block, hence table 7 for it.
        uint32_t lo = v ^ (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
        v = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) v = t[0][(v ^ *data++) & 0xFF] ^ (v >> 8);
    return ~v;
}

uint16_t Checksum16(uint16_t value, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        value = static_cast<uint16_t>(value + data[i]);
        value = static_cast<uint16_t>((value << 1) | (value >> 15));
    }
    return value;
}

} // namespace packer
