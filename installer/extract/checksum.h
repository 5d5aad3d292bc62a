// Entry and header checksums: CRC-32 (reflected polynomial 0xEDB88320) and the
// old layout's 16-bit add-and-rotate checksum.
#pragma once

#include <cstddef>
#include <cstdint>

enum ChecksumKind { kChecksum16 = 1, kChecksumCrc32 = 2 };

// Fills the lookup tables; called by ExtractInit, read-only afterwards.
void BuildCrcTable();

// No inversion on entry or exit: callers start with 0xFFFFFFFF and compare the
// complement.
uint32_t Crc32Update(uint32_t value, const uint8_t* data, size_t length);

// value = (value + byte) mod 65536, then rotated left by one bit, per byte.
uint16_t Checksum16Update(uint16_t value, const uint8_t* data, size_t length);

// Kind 1: the 16-bit checksum over the low 16 bits, zero-extended; otherwise CRC-32.
uint32_t ChecksumUpdate(uint32_t value, const uint8_t* data, size_t length, int kind);
