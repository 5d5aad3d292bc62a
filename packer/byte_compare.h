// Length of the common prefix of two byte ranges, eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace packer {

// Bytes from `start` on where a and b agree, up to `limit`.
inline uint32_t CommonPrefix(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
    uint32_t len = start;
    if constexpr (std::endian::native == std::endian::little) {
        // The lowest differing bit of the XOR lies in the first differing byte.
        while (len + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (x != y) return len + static_cast<uint32_t>(std::countr_zero(x ^ y) >> 3);
            len += 8;
        }
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

} // namespace packer
