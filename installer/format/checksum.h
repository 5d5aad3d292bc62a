// Entry and header checksums of the archive format: CRC-32 (reflected
// polynomial 0xEDB88320) and the old layout's 16-bit add-and-rotate checksum.
// One implementation for the reader and the writer, in two conventions: the
// running form the engine keeps per entry (Crc32Update, no inversion) and the
// plain CRC-32 continued over pieces (Crc32), which the writer uses.
#pragma once

#include <cstddef>
#include <cstdint>

enum ChecksumKind { kChecksum16 = 1, kChecksumCrc32 = 2 };

// Fills the lookup tables; the engine calls it from ExtractInit, and the
// first update builds them when nobody did. Read-only afterwards.
void BuildCrcTable();

// No inversion on entry or exit: callers start with 0xFFFFFFFF and compare the
// complement.
uint32_t Crc32Update(uint32_t value, const uint8_t* data, size_t length);

// The plain CRC-32 (start 0xFFFFFFFF, result complemented), continued over
// pieces: crc = Crc32(crc, ...) starting from 0.
inline uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
    return ~Crc32Update(~crc, data, length);
}

// value = (value + byte) mod 65536, then rotated left by one bit, per byte.
uint16_t Checksum16Update(uint16_t value, const uint8_t* data, size_t length);

// Kind 1: the 16-bit checksum over the low 16 bits, zero-extended; otherwise CRC-32.
uint32_t ChecksumUpdate(uint32_t value, const uint8_t* data, size_t length, int kind);
