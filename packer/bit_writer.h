// Bits written most significant first, byte after byte: the order in which the
// decoders peek 16 bits at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packer {

class BitWriter {
public:
    // Appends the low `count` bits of `value` (count 0..24).
    void Put(uint32_t value, int count) {
        if (count == 0) return;
        acc_ = (acc_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> bits_));
        }
        acc_ &= (1u << bits_) - 1; // keep only the bits not yet in bytes_
    }

    // Total bits written so far.
    uint64_t BitCount() const { return bytes_.size() * 8ull + bits_; }

    // Pads the last byte with zero bits and hands over the bytes. The writer is
    // empty afterwards.
    std::vector<uint8_t> Finish() {
        if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
        acc_ = 0;
        bits_ = 0;
        std::vector<uint8_t> out;
        out.swap(bytes_);
        return out;
    }

    bool Empty() const { return bytes_.empty() && bits_ == 0; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0; // invariant: holds `bits_` (< 8) pending bits between calls
    int bits_ = 0;
};

} // namespace packer
