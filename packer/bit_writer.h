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
        // Invariant: acc_ holds bits_ (< 32) pending bits in its low end;
        // anything above them is stale and never read.
        acc_ = (acc_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        if (bits_ >= 32) {
            bits_ -= 32;
            uint32_t word = static_cast<uint32_t>(acc_ >> bits_);
            if (used_ + 4 > bytes_.size())
                bytes_.resize(bytes_.size() < 256 ? 256 : 2 * bytes_.size());
            uint8_t* p = bytes_.data() + used_;
            p[0] = uint8_t(word >> 24);
            p[1] = uint8_t(word >> 16);
            p[2] = uint8_t(word >> 8);
            p[3] = uint8_t(word);
            used_ += 4;
        }
    }

    // Total bits written so far.
    uint64_t BitCount() const { return used_ * 8ull + bits_; }

    // Pads the last byte with zero bits and hands over the bytes. The writer is
    // empty afterwards.
    std::vector<uint8_t> Finish() {
        bytes_.resize(used_);
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> bits_));
        }
        if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
        acc_ = 0;
        bits_ = 0;
        used_ = 0;
        std::vector<uint8_t> out;
        out.swap(bytes_);
        return out;
    }

    bool Empty() const { return used_ == 0 && bits_ == 0; }

    // Whole bytes written so far and not yet taken.
    size_t ReadyBytes() const { return used_; }

    // Moves the whole bytes written so far into `out`, so that a long stream
    // need not be held at once; the bits of a partly filled word stay.
    void TakeBytes(std::vector<uint8_t>* out) {
        out->assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ = 0;
    }

private:
    std::vector<uint8_t> bytes_; // the first used_ bytes are written
    size_t used_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

} // namespace packer
