/*
 * Folds bytes into a running checksum that callers pass back in with the next piece, so splitting
 * the data differently leaves the result unchanged. ChecksumUpdate chooses between the two
 * algorithms; the CRC one depends on shared tables.
 */
#include "installer/extract/checksum.h"

#include <cstring>

namespace {

// CrcTables[0] is the byte table; CrcTables[k][n] is the CRC of byte n
// followed by k zero bytes, which lets the update fold eight bytes per step
// ("slicing by eight") with results identical to the byte-wise loop.
uint32_t CrcTables[8][256];
bool CrcTablesBuilt = false;

// Built from shifts, so neither alignment nor host byte order matters.
inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t v = n;
        for (int i = 0; i < 8; i++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        CrcTables[0][n] = v;
    }
    // Needs table 0 complete, because v & 0xFF can select any of its entries.
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t v = CrcTables[0][n];
        for (int k = 1; k < 8; k++) {
            v = CrcTables[0][v & 0xFF] ^ (v >> 8);
            CrcTables[k][n] = v;
        }
    }
    CrcTablesBuilt = true;
}

uint32_t Crc32Update(uint32_t value, const uint8_t* data, size_t length) {
    // The flag has no lock: let one build finish before other threads compute CRCs.
    if (!CrcTablesBuilt) BuildCrcTable();
    while (length >= 8) {
        // The old value overlaps only the first four bytes. The earliest byte has seven after it,
        // hence table 7.
        uint32_t lo = Load32(data) ^ value;
        uint32_t hi = Load32(data + 4);
        value = CrcTables[7][lo & 0xFF] ^ CrcTables[6][(lo >> 8) & 0xFF] ^
                CrcTables[5][(lo >> 16) & 0xFF] ^ CrcTables[4][lo >> 24] ^
                CrcTables[3][hi & 0xFF] ^ CrcTables[2][(hi >> 8) & 0xFF] ^
                CrcTables[1][(hi >> 16) & 0xFF] ^ CrcTables[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0) value = CrcTables[0][(value ^ *data++) & 0xFF] ^ (value >> 8);
    return value;
}

uint16_t Checksum16Update(uint16_t value, const uint8_t* data, size_t length) {
    uint32_t v = value;
    for (size_t i = 0; i < length; i++) {
        v = (v + data[i]) & 0xFFFF;
        // Bit 15 re-enters at bit 0: value 0x8000 plus byte 1 gives 0x8001, then 0x0003.
        v = ((v << 1) | (v >> 15)) & 0xFFFF;
    }
    return uint16_t(v);
}

uint32_t ChecksumUpdate(uint32_t value, const uint8_t* data, size_t length, int kind) {
    if (kind == kChecksum16) return Checksum16Update(uint16_t(value & 0xFFFF), data, length);
    return Crc32Update(value, data, length);
}
