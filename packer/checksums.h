// The checksums the archive stores: CRC-32 of entry data and of headers, and
// the old layout's 16-bit add-and-rotate checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace packer {

// Plain CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, result
// complemented), continued over pieces: crc = Crc32(crc, ...) starting from 0.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// value = (value + byte) mod 65536, then rotated left by one bit, per byte.
uint16_t Checksum16(uint16_t value, const uint8_t* data, size_t size);

} // namespace packer
