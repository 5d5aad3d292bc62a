// Hand-built packed data for the decoder tests: an MSB-first bit writer, the
// decoder's input buffer loaded with its bits for calling the decoder's steps
// directly, and canonical code words as the decoder builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_decode {

class BitWriter {
public:
    // Appends the low `count` bits of value, most significant first.
    BitWriter& Put(uint32_t value, uint32_t count);
    // Appends a canonical code word: `code` of `length` bits.
    BitWriter& Code(uint32_t code, uint32_t length) { return Put(code, length); }
    // Pads with zero bits to a byte boundary and returns the bytes.
    std::vector<uint8_t> Bytes() const;
    size_t BitCount() const { return bits_; }

private:
    std::vector<uint8_t> out_;
    size_t bits_ = 0;
};

// Puts the writer's bytes at the start of the decoder's input buffer (the
// rest zero) with the bit position at 0, for calling the decoder's internal
// steps directly; the window becomes Window().
void LoadBits(const BitWriter& w);
// Bits consumed since LoadBits (or since the last refill-free start).
uint32_t BitsConsumed();

// Method 1.5 packed data that never produces a byte: flag byte 0 (code
// 00000) gives four short matches; short code 10 with length 257 toggles
// ShortLenAdjust, short code 9 repeats a match of length 0. Made of `units`
// 48-byte units, a size that divides the 8160-byte refill, so that what the
// buffer holds after the data runs out stays in step with the pattern.
std::vector<uint8_t> Unproductive15(int units);

// Canonical code words for a list of code lengths (0 = absent), as the decoder
// builds them: by length, then by symbol.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

} // namespace testing_decode
