// Little-endian fields of the archive layout, read from and written to byte
// buffers one byte at a time: fields are unaligned, and the records they fill
// have naturally aligned fields of their own.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}

// Appending forms, for headers built byte after byte.
inline void AppendLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& b, uint32_t v) {
    AppendLe16(b, v & 0xFFFF);
    AppendLe16(b, v >> 16);
}
