/*
 * Packs bits by hand and feeds them to the decoder under test. A BitWriter gathers the bits,
 * LoadBits copies them into the global decode::Decoder and rewinds it, and BitsConsumed tells how
 * far the steps called since have read. Each load replaces the input of the one before.
 */
#include "tests/installer/decode/bit_streams.h"

#include <cstring>

#include "installer/decode/decoder_state.h"
#include "tests/support/decode_entry.h"

namespace testing_decode {

BitWriter& BitWriter::Put(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
        // A fresh byte starts at zero, so the last one is already padded: Put(0b101, 3) on an
        // empty writer gives 0xA0.
        if (bits_ % 8 == 0) out_.push_back(0);
        if ((value >> i) & 1) out_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
    return *this;
}

std::vector<uint8_t> BitWriter::Bytes() const { return out_; }

void LoadBits(const BitWriter& w) {
    std::vector<uint8_t> bytes = w.Bytes();
    std::memset(decode::Decoder.InputBuffer, 0, sizeof decode::Decoder.InputBuffer);
    // The bytes must fit in InputBuffer.
    std::memcpy(decode::Decoder.InputBuffer, bytes.data(), bytes.size());
    decode::Decoder.InPos = 0;
    decode::Decoder.BitOffset = 0;
    decode::Decoder.InputEnd = uint32_t(bytes.size());
    decode::Decoder.UnpackWindow = Window();
}

uint32_t BitsConsumed() { return decode::Decoder.InPos * 8 + decode::Decoder.BitOffset; }

std::vector<uint8_t> Unproductive15(int units) {
    BitWriter w;
    auto toggle = [&] { w.Put(0b1000, 4).Put(0xFFF, 12); }; // code 10, length code A 255
    // 5 + 4 * 16 + 7 * 45 = 384 bits, so every unit starts on a byte boundary.
    for (int u = 0; u < units; ++u) {
        w.Put(0, 5); // flag byte 0
        for (int i = 0; i < 4; ++i) toggle();
        for (int g = 0; g < 7; ++g) {
            w.Put(0, 5);
            w.Put(0b1100, 4); // code 9
            toggle();
            w.Put(0b1100, 4);
            toggle();
        }
    }
    return w.Bytes(); // 384 bits a unit
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    for (uint32_t len = 1; len < 16; ++len) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            // Lengths {2, 1, 2} give the codes 10, 0 and 11 in binary.
            if (lengths[s] == len) codes[s] = code++;
        }
        code <<= 1;
    }
    return codes;
}

} // namespace testing_decode
