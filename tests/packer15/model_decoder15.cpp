/*
 * Decodes one entry step by step, with all state kept in the object so that a solid entry can go
 * on from the last one. Decode spends flag bits to choose between a literal, a long match and a
 * short match, and each step reads its codes through Peek, Skip and Place. Running averages pick
 * the code tables, while Promote moves frequent values to places with shorter codes. Output goes
 * through Put to both the window and the result. The order of updates within a step is part of the
 * format: changing it desynchronises everything after it.
 */
#include "tests/packer15/model_decoder15.h"

#include <algorithm>
#include <cstring>

namespace {

// A prefix code by ranges. `start` is the shortest code length, `limits[i]` the first left-aligned
// 16-bit value too large for length `start + i`, and `starts[n]` the number of the first symbol
// with length n.
struct Code {
    int start;
    uint32_t limits[12];
    uint32_t starts[13];
};
// Length code A, length code B, place codes 0 to 4.
const Code kCodes[7] = {
    {2, {0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF200, 0xFFFF},
     {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}},
    {3, {0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF240, 0xFFFF},
     {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}},
    {4, {0x8000, 0xC000, 0xE000, 0xF200, 0xF200, 0xF200, 0xF200, 0xF200, 0xFFFF},
     {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}},
    {5, {0x2000, 0xC000, 0xE000, 0xF000, 0xF200, 0xF200, 0xF7E0, 0xFFFF},
     {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}},
    {5, {0x1000, 0x2400, 0x8000, 0xC000, 0xFA00, 0xFFFF, 0xFFFF, 0xFFFF},
     {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}},
    {6, {0x0800, 0x2400, 0xEE00, 0xFE80, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}},
    {8, {0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}},
};
// Indexes into kCodes, so the order must match its rows.
enum { kLenA, kLenB, kPlace0, kPlace1, kPlace2, kPlace3, kPlace4 };

// bit count (0 = 3 + adjust) and pattern
const uint8_t kShort[2][15][2] = {
    {{1, 0x00}, {0, 0xA0}, {4, 0xD0}, {4, 0xE0}, {5, 0xF0}, {6, 0xF8}, {7, 0xFC}, {8, 0xFE},
     {8, 0xFF}, {4, 0xC0}, {4, 0x80}, {5, 0x90}, {6, 0x98}, {6, 0x9C}, {4, 0xB0}},
    {{2, 0x00}, {3, 0x40}, {3, 0x60}, {0, 0xA0}, {4, 0xD0}, {4, 0xE0}, {5, 0xF0}, {6, 0xF8},
     {6, 0xFC}, {4, 0xC0}, {4, 0x80}, {5, 0x90}, {6, 0x98}, {6, 0x9C}, {4, 0xB0}},
};

// Keeps the values in the upper bits and sets the counts in the low byte to 7 for the first 32
// places, 6 for the next 32, down to 0. `s[u]` then holds the first place with count u: 32 for
// count 6, and 0 for count 7 from the memset.
void Rescale(uint32_t* t, uint32_t* s) {
    for (int p = 0; p < 256; ++p) t[p] = (t[p] & ~0xFFu) | (7 - p / 32);
    std::memset(s, 0, 256 * 4);
    for (int u = 0; u < 7; ++u) s[u] = (7 - u) * 32;
}

} // namespace

ModelDecoder15::ModelDecoder15() : window_(1u << 20), buffer_(8192) {}

// The input buffer works as the installer's does: 8192 bytes, refilled by
// keeping the last 32 and reading 8160 behind them, so stale bytes stay
// visible once the stream is used up.
void ModelDecoder15::Fill(bool first) {
    // Copies what the stream still has, up to `count`, and leaves the rest of the buffer
    // untouched.
    const auto read = [&](size_t to, size_t count) {
        const size_t n = std::min(count, in_->size() - readPos_);
        std::copy(in_->begin() + static_cast<long>(readPos_), in_->begin() + static_cast<long>(readPos_ + n),
                  buffer_.begin() + static_cast<long>(to));
        readPos_ += n;
        return n;
    };
    if (first) {
        inputEnd_ = read(0, 8192);
        inPos_ = 0;
        return;
    }
    std::copy(buffer_.begin() + 8160, buffer_.begin() + 8192, buffer_.begin());
    // The position follows the bytes just moved: 8170 becomes 10. Decode refills only above 8162,
    // so this cannot wrap.
    inPos_ -= 8160;
    const size_t n = read(32, 8160);
    if (n > 0) inputEnd_ = n + 32;
    else if (inputEnd_ >= 8160) inputEnd_ -= 8160;
}

// Returns the next 16 bits without consuming them, the next unread bit on top. Three bytes are
// needed because the bits may start inside the first: at offset 3 the 24 bits are shifted right by
// 5.
uint32_t ModelDecoder15::Peek() {
    const uint32_t v = static_cast<uint32_t>(buffer_[inPos_]) << 16 | static_cast<uint32_t>(buffer_[inPos_ + 1]) << 8 |
                       buffer_[inPos_ + 2];
    return (v >> (8 - bitOffset_)) & 0xFFFF;
}

// Consumes bits, carrying whole bytes into the position: offset 6 plus 5 bits moves one byte on
// and leaves offset 3.
void ModelDecoder15::Skip(int n) {
    trace_->bitsUsed += static_cast<uint64_t>(n);
    bitOffset_ += static_cast<uint32_t>(n);
    inPos_ += bitOffset_ / 8;
    bitOffset_ %= 8;
}

int ModelDecoder15::Place(int which) {
    const Code& c = kCodes[which];
    // The low four bits are masked off because no code is longer than 12 bits. It also keeps the
    // value below the final limit of 0xFFFF, which ends the loop.
    const uint32_t v = Peek() & 0xFFF0;
    int n = c.start, i = 0;
    while (c.limits[i] <= v) {
        ++i;
        ++n;
    }
    Skip(n);
    // With length code A, 0xB000 passes the limits 0x8000 and 0xA000, so the code has 4 bits and
    // the result is (0x1000 >> 12) + 3 = 4.
    return static_cast<int>(((v - (i ? c.limits[i - 1] : 0)) >> (16 - n)) + c.starts[n]);
}

// The table is sorted by falling count, and `s[c]` is the first place whose count is c. The entry
// at `p` gains one and swaps with that place, which keeps the order: in a fresh literal table the
// value at place 65 goes straight to place 0. Returns the raised entry, its value above the low
// byte.
uint32_t ModelDecoder15::Promote(uint32_t* t, uint32_t* s, uint32_t p, bool literal) {
    for (;;) {
        uint32_t x = t[p];
        const uint32_t n = s[x & 0xFF]++;
        ++x;
        // The count is full: above 0xA1 for literals, wrapped to 0 for the others. The raised
        // entry is discarded, the counts are rebuilt, and the same place is tried again.
        if (literal ? (x & 0xFF) > 0xA1 : (x & 0xFF) == 0) {
            Rescale(t, s);
            continue;
        }
        t[p] = t[n];
        t[n] = x;
        return x;
    }
}

void ModelDecoder15::Put(uint8_t b) {
    window_[outPos_] = b;
    outPos_ = (outPos_ + 1) & 0xFFFFF;
    out_->push_back(b);
}

void ModelDecoder15::Copy(uint32_t distance, uint32_t length) {
    remaining_ -= length;
    // `remaining_` starts at the size less one, so an exact end leaves -1 and anything lower means
    // the match ran past the entry.
    if (remaining_ < -1) trace_->overran = true;
    // Byte by byte, so a distance shorter than the length repeats the output: distance 1 copies
    // the last byte `length` times.
    for (uint32_t i = 0; i < length; ++i) Put(window_[(outPos_ - distance) & 0xFFFFF]);
}

// `recentIndex_` names the slot to write next, which holds the oldest of the four distances.
void ModelDecoder15::Record(uint32_t d, uint32_t len) {
    recent_[recentIndex_] = d;
    recentIndex_ = (recentIndex_ + 1) % 4;
    prevLen_ = len;
    prevDist_ = d;
}

void ModelDecoder15::InitTables() {
    for (uint32_t p = 0; p < 256; ++p) {
        lit_[p] = p * 256;
        dist_[p] = p * 256;
        order_[p] = p;
        // Flag values start as 0, 255, 254 and so on down to 1.
        flag_[p] = ((256 - p) % 256) * 256;
    }
    std::memset(litS_, 0, sizeof litS_);
    std::memset(distS_, 0, sizeof distS_);
    std::memset(flagS_, 0, sizeof flagS_);
    // Distances alone start with graded counts; literals and flags start with all counts at 0.
    Rescale(dist_, distS_);
}

void ModelDecoder15::ReadFlags() {
    // The highest code of this table gives 256, which the mask turns into place 0.
    const uint32_t p = static_cast<uint32_t>(Place(kPlace2)) & 0xFF; // place code 2
    // Read before Promote, which may put another value at this place.
    flagByte_ = flag_[p] >> 8;
    Promote(flag_, flagS_, p, false);
    ++trace_->steps[kModelFlagByte];
}

void ModelDecoder15::Literal() {
    const uint32_t b = Peek();
    int code = kPlace0;
    if (litAvg_ > 0x75FF) code = kPlace4;
    else if (litAvg_ > 0x5DFF) code = kPlace3;
    else if (litAvg_ > 0x35FF) code = kPlace2;
    else if (litAvg_ > 0x0DFF) code = kPlace1;
    // `litAvg_` tends towards 256 times the usual place, so it selects the code that suits recent
    // literals. `b` was peeked earlier because Place consumes the bits.
    int p = Place(code) & 0xFF;
    if (run_) {
        // In a run every place is one higher, and 0 is the escape. A masked 256 also reads as 0,
        // but its code starts with high bits, whereas a true place 0 has `b` at 0x0FFF or less.
        if (p == 0 && b > 0x0FFF) p = 256;
        p -= 1;
        if (p == -1) {
            const uint32_t b2 = Peek();
            Skip(1);
            // After the escape, a 1 bit ends the run. Otherwise a second bit selects length 3 or 4
            // and a distance follows: place 3 with low bits 5 gives 3 * 32 + 5 = 101.
            if (b2 & 0x8000) {
                run_ = false;
                streak_ = 0;
                ++trace_->steps[kModelRunEnd];
                return;
            }
            const uint32_t length = (b2 & 0x4000) ? 4 : 3;
            Skip(1);
            const uint32_t d = static_cast<uint32_t>(Place(kPlace2));
            const uint32_t distance = d * 32 + (Peek() >> 11);
            Skip(5);
            Copy(distance, length);
            ++trace_->steps[kModelRunMatch];
            return;
        }
        ++trace_->steps[kModelRunLiteral];
    } else {
        // Steps in a run take no flag bits, so a run may begin only when the flag byte is used up.
        // This literal is still an ordinary one; the next step is the first of the run.
        if (streak_ >= 16 && flagsLeft_ == 0) run_ = true;
        ++streak_;
        ++trace_->steps[kModelLiteral];
    }
    litAvg_ += p;
    litAvg_ -= litAvg_ >> 8;
    litPri_ += 16;
    // Keeps the two priorities comparable: when one passes 0xFF it drops to 0x90 and the other is
    // halved.
    if (litPri_ > 0xFF) {
        litPri_ = 0x90;
        longPri_ >>= 1;
    }
    Put(static_cast<uint8_t>(lit_[p] >> 8));
    remaining_ -= 1;
    Promote(lit_, litS_, static_cast<uint32_t>(p), true);
}

void ModelDecoder15::LongMatch() {
    ++trace_->steps[kModelLong];
    streak_ = 0;
    longPri_ += 16;
    if (longPri_ > 0xFF) {
        longPri_ = 0x90;
        litPri_ >>= 1;
    }
    // The threshold below depends on the average as it was before this match.
    const uint32_t a2 = longAvg_;
    uint32_t b = Peek();
    uint32_t len;
    if (longAvg_ >= 122) {
        len = static_cast<uint32_t>(Place(kLenB));
    } else if (longAvg_ >= 64) {
        len = static_cast<uint32_t>(Place(kLenA));
    } else if (b < 0x100) {
        len = b;
        Skip(16);
    } else {
        len = 0;
        while (!(b & 0x8000)) {
            ++len;
            b <<= 1;
        }
        Skip(static_cast<int>(len) + 1);
    }
    longAvg_ += len;
    longAvg_ -= longAvg_ >> 5;
    int code = kPlace0;
    if (distAvg_ > 0x28FF) code = kPlace2;
    else if (distAvg_ > 0x06FF) code = kPlace1;
    const uint32_t p = static_cast<uint32_t>(Place(code)) & 0xFF;
    distAvg_ += p;
    distAvg_ -= distAvg_ >> 8;
    const uint32_t x = Promote(dist_, distS_, p, false);
    // The table gives the upper eight bits and the stream the lower seven: value 3 and bits 10
    // make 3 * 128 + 10 = 394. The eighth peeked bit is shifted out, hence the skip of 7.
    const uint32_t distance = ((x & 0xFF00) | (Peek() >> 8)) >> 1;
    Skip(7);
    const uint32_t a3 = zeroAvg_;
    if (len != 1 && len != 4) {
        if (len == 0 && distance <= threshold_) {
            zeroAvg_ += 1;
            zeroAvg_ -= zeroAvg_ >> 8;
        } else if (zeroAvg_ > 0) {
            zeroAvg_ -= 1;
        }
    }
    // Code 0 at distance 100 gives 3 + 8 = 11 bytes. The old threshold applies here; the new one
    // set below counts from the next match.
    uint32_t length = len + 3;
    if (distance >= threshold_) length += 1;
    if (distance <= 256) length += 8;
    threshold_ = (a3 > 0xB0 || (litAvg_ >= 0x2A00 && a2 < 0x40)) ? 0x7F00 : 0x2001;
    Record(distance, length);
    Copy(distance, length);
}

void ModelDecoder15::ShortMatch() {
    streak_ = 0;
    uint32_t b = Peek();
    // After two repeat codes with no other short step between them, one bit decides: 1 repeats
    // again and keeps this state, 0 goes on to the normal codes with `b` moved past that bit.
    if (repeat_ == 2) {
        Skip(1);
        if (b >= 0x8000) {
            ++trace_->steps[kModelRepeatBit];
            Copy(prevDist_, prevLen_);
            return;
        }
        b <<= 1;
        repeat_ = 0;
    }
    b = (b >> 8) & 0xFF;
    const int table = shortAvg_ < 37 ? 0 : 1;
    int k = 0;
    int bits = 0;
    for (; k < 15; ++k) {
        // A bit count of 0 stands for 3, or 4 once `adjust_` is set. With 3 bits, pattern 0xA0
        // also covers 0xB0 and comes first, so the far match in row 14 can only be reached with
        // `adjust_` set.
        bits = kShort[table][k][0] ? kShort[table][k][0] : 3 + static_cast<int>(adjust_);
        if (((b ^ kShort[table][k][1]) >> (8 - bits)) == 0) break;
    }
    Skip(bits);
    if (k == 9) {
        ++trace_->steps[kModelRepeat];
        ++repeat_;
        Copy(prevDist_, prevLen_);
        return;
    }
    if (k == 14) {
        ++trace_->steps[kModelFar];
        repeat_ = 0;
        const uint32_t length = static_cast<uint32_t>(Place(kLenB)) + 5;
        const uint32_t distance = (Peek() >> 1) | 0x8000;
        Skip(15);
        // Only the repeat state is updated; far distances, 32768 to 65535, do not enter `recent_`.
        prevLen_ = length;
        prevDist_ = distance;
        Copy(distance, length);
        return;
    }
    if (k >= 10) {
        repeat_ = 0;
        // Row 10 takes the newest distance and row 13 the oldest; the mask wraps index -1 to 3.
        const uint32_t distance = recent_[(recentIndex_ - (k - 9)) & 3];
        uint32_t length = static_cast<uint32_t>(Place(kLenA)) + 2;
        // The largest length on the newest distance produces no output and switches `adjust_`
        // instead.
        if (length == 257 && k == 10) {
            ++trace_->steps[kModelToggle];
            adjust_ ^= 1;
            return;
        }
        ++trace_->steps[kModelRecent];
        if (distance > 256) ++length;
        if (distance >= threshold_) ++length;
        Record(distance, length);
        Copy(distance, length);
        return;
    }
    ++trace_->steps[kModelShort];
    repeat_ = 0;
    shortAvg_ += static_cast<uint32_t>(k);
    shortAvg_ -= shortAvg_ >> 4;
    const uint32_t p = static_cast<uint32_t>(Place(kPlace2)) & 0xFF;
    const uint32_t d = order_[p];
    // The distance moves up one place by swapping with its neighbour, so frequent ones drift
    // towards the short codes.
    if (p > 0) {
        order_[p] = order_[p - 1];
        order_[p - 1] = d;
    }
    Record(d + 1, static_cast<uint32_t>(k) + 2);
    Copy(d + 1, static_cast<uint32_t>(k) + 2);
}

std::vector<uint8_t> ModelDecoder15::Decode(const std::vector<uint8_t>& packed, uint64_t size, bool solid,
                                            uint8_t fill, ModelTrace* trace) {
    std::vector<uint8_t> out;
    ModelTrace scratch;
    // The steps write to the trace unconditionally, so a null one is replaced by a local.
    trace_ = trace ? trace : &scratch;
    *trace_ = ModelTrace{};
    in_ = &packed;
    out_ = &out;
    readPos_ = 0;
    bitOffset_ = 0;
    std::fill(buffer_.begin(), buffer_.end(), fill);
    Fill(true);
    // The constructor does not set up the tables, so the first entry must not be solid.
    if (!solid) {
        std::fill(window_.begin(), window_.end(), 0);
        outPos_ = 0;
        streak_ = adjust_ = shortAvg_ = longAvg_ = zeroAvg_ = distAvg_ = 0;
        litAvg_ = 0x3500;
        threshold_ = 0x2001;
        longPri_ = litPri_ = 0x80;
        for (uint32_t& r : recent_) r = 0;
        recentIndex_ = prevLen_ = prevDist_ = 0;
        InitTables();
    }
    flagByte_ = 0;
    flagsLeft_ = 0;
    run_ = false;
    repeat_ = 0;
    // An empty entry gives -1: no flag byte is read and the loop does not run.
    remaining_ = static_cast<int64_t>(size) - 1;
    if (remaining_ >= 0) {
        ReadFlags();
        flagsLeft_ = 8;
    }
    const auto flag = [&]() {
        if (--flagsLeft_ < 0) {
            ReadFlags();
            flagsLeft_ = 7;
        }
        const bool bit = (flagByte_ & 0x80) != 0;
        flagByte_ = (flagByte_ << 1) & 0xFF;
        return bit;
    };
    while (remaining_ >= 0) {
        // Checked once per step: position 8162 still leaves 30 bytes, more than one step reads.
        if (inPos_ > 8162) Fill(false);
        if (run_) {
            Literal();
            continue;
        }
        // Flag 1 selects whichever of literal and long match has the higher priority, 01 the
        // other, and 00 a short match. A tie favours the literal.
        const bool longFirst = longPri_ > litPri_;
        if (flag()) {
            if (longFirst) LongMatch();
            else Literal();
        } else if (flag()) {
            if (longFirst) Literal();
            else LongMatch();
        } else {
            ShortMatch();
        }
    }
    if (out.size() > size) trace_->overran = true;
    return out;
}
