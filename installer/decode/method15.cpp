#include "installer/decode/method15.h"

#include <array>
#include <cassert>

#include "installer/decode/decode.h"
#include "installer/decode/packed_io.h"
#include "installer/decode/stall_guard.h"

namespace decode {
namespace {

constexpr uint32_t Width(const ShortCodeEntry& code, uint32_t adjust) {
    return code.Bits != 0 ? code.Bits : 3 + adjust;
}

// For every value of the next 8 bits, the first code in table order whose top
// bits agree with it (bits 0-3) and its width (bits 4-7); one lookup per table
// and ShortLenAdjust value.
using ShortLookup = std::array<uint8_t, 256>;
constexpr ShortLookup MakeShortLookup(const ShortCodeEntry (&table)[kShortCodeCount],
                                      uint32_t adjust) {
    ShortLookup out{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t i = 0; i < kShortCodeCount; ++i) {
            uint32_t bits = Width(table[i], adjust);
            if ((b >> (8 - bits)) == (uint32_t(table[i].Pattern) >> (8 - bits))) {
                out[b] = uint8_t(i | bits << 4);
                break;
            }
        }
    }
    return out;
}
constexpr ShortLookup kShortLookup[2][2] = {
    {MakeShortLookup(ShortCodeTable1, 0), MakeShortLookup(ShortCodeTable1, 1)},
    {MakeShortLookup(ShortCodeTable2, 0), MakeShortLookup(ShortCodeTable2, 1)}};

// A fixed code read through the top 8 bits of the lookahead. For most values
// of that byte the limit scan ends at the same place for every lookahead with
// that byte; the code is then n bits long, and since the limit below it is a
// multiple of 2^(16 - n), the value is the top n bits plus one constant. The
// lookup holds n and that constant, so a code costs one load and two shifts.
// The few bytes where a limit falls inside (0xF240, 0xF7E0, 0xFE80) are
// marked for the scan.
//
// Bits 0-7 of an entry: n, 0 for the scan; bits 8-31: the constant, signed,
// or for the scan the code's index in kPlaceCodes.
using PlaceSteps = std::array<int32_t, 256>;

// The literal place codes come in the order LiteralPlaceAverage picks them.
enum PlaceCodeIndex : uint32_t { kLengthA, kLengthB, kPlace0, kPlace1, kPlace2, kPlace3, kPlace4 };
constexpr const PlaceCodeTable* kPlaceCodes[] = {
    &LengthCodeA, &LengthCodeB, &PlaceCode0, &PlaceCode1, &PlaceCode2, &PlaceCode3, &PlaceCode4};

constexpr uint32_t ScanIndex(const PlaceCodeTable& code, uint32_t v) {
    uint32_t i = 0;
    while (code.Limits[i] <= v) ++i;
    return i;
}

constexpr PlaceSteps MakePlaceSteps(uint32_t index) {
    const PlaceCodeTable& code = *kPlaceCodes[index];
    PlaceSteps steps{};
    for (uint32_t top = 0; top < 256; ++top) {
        uint32_t low = top << 8, high = low | 0xF0;
        uint32_t i = ScanIndex(code, low);
        uint32_t n = code.StartBits + i;
        uint32_t below = i == 0 ? 0 : code.Limits[i - 1];
        bool whole = i == ScanIndex(code, high) && (below & ((1u << (16 - n)) - 1)) == 0;
        int32_t constant = int32_t(code.Starts[n]) - int32_t(below >> (16 - n));
        steps[top] = int32_t(whole ? uint32_t(constant) << 8 | n : index << 8);
    }
    return steps;
}

constexpr PlaceSteps kPlaceSteps[] = {MakePlaceSteps(0), MakePlaceSteps(1), MakePlaceSteps(2),
                                      MakePlaceSteps(3), MakePlaceSteps(4), MakePlaceSteps(5),
                                      MakePlaceSteps(6)};

enum class Rescale { AboveA1, Wrapped };

// Moves the entry at place p to the first place of its counter group, which
// then belongs to the next higher group, and returns it with its counter
// increased. A counter at its limit rescales the table first.
inline uint32_t Promote(uint32_t* table, uint32_t* starts, uint32_t p, Rescale test) {
    for (;;) {
        uint32_t x = table[p];
        uint32_t n = starts[x & 0xFF];
        starts[x & 0xFF] += 1;
        x += 1;
        bool full = test == Rescale::AboveA1 ? (x & 0xFF) > 0xA1 : (x & 0xFF) == 0;
        if (full) {
            RescaleUsage(table, starts);
            continue;
        }
        // A group start counts the entries with a higher counter, so it lies at
        // or before p.
        assert(n <= p);
        n &= 0xFF;
        table[p] = table[n];
        table[n] = x;
        return x;
    }
}

// Priorities: the one that grows passes 0xFF, restarts at 0x90 and halves the
// other. Without a branch: it passes every seventh time in a row, which a
// branch predictor misses often.
inline void RaisePriority(uint32_t& grown, uint32_t& other) {
    grown += 16;
    uint32_t over = grown > 0xFF;
    grown = over ? 0x90 : grown;
    other >>= over;
}

// The most bits one step takes: a flag byte (a code of up to 12 bits), then a
// short match with an explicit distance (1 + 8 + 12 + 15), more than a long
// match (16 + 12 + 7) or a literal. A refill leaves at least 56.
constexpr uint32_t kStepBits = 12 + 1 + 8 + 12 + 15;
static_assert(kStepBits <= 56, "one refill per step");

// DecodePlace for a lookahead whose top byte the lookup leaves to the scan:
// the value in bits 0-15, the code length in bits 16 and up. Out of line and
// on values only, so that the registers of the main loop never have their
// address taken.
[[gnu::noinline]] uint32_t ScanPlace(uint32_t lookahead, uint32_t index) {
    const PlaceCodeTable& code = *kPlaceCodes[index];
    uint32_t v = lookahead & 0xFFF0;
    uint32_t i = ScanIndex(code, v);
    uint32_t n = code.StartBits + i;
    uint32_t below = i == 0 ? 0 : code.Limits[i - 1];
    return (((v - below) >> (16 - n)) + code.Starts[n]) | n << 16;
}

// The main loop's state in locals: the positions, a bit cache, and the
// adaptive values of DecoderState. Stores into the window may alias any
// global, so values kept in DecoderState would be loaded and stored again
// around every byte; here they stay in registers. Save() puts everything
// back before anything else looks at DecoderState, Load() takes it up again.
// Each loop works on a copy of its own, and no function out of line ever
// gets the address of that copy, or it would all live in memory.
//
// Bits are read from `cache`, which holds the input from the current bit on:
// its top `avail` bits are valid, the bits below them are zero or the input
// that follows. `next` is the first byte not yet in the cache. A refill ORs
// in the eight bytes at `next` without a branch and leaves 56 to 63 bits
// valid, enough for a whole step, so a step refills once at its top. The
// buffer changes only at FillInput, after which the cache is taken anew, so
// it always holds the bits PeekBits would see. A step starts at index 8162 at
// most and `next` is at most 8 bytes ahead, so the loads stay inside the
// buffer and its tail.
struct Registers15 {
    const uint8_t* in;
    const uint8_t* next;
    uint64_t cache;
    uint32_t avail;
    uint32_t out; // OutPos
    // RemainingUnpackedSize + out: every byte made moves `out` and so counts
    // off the remaining size; a wrap of `out` moves `base` with it.
    int64_t base;
    // The refill test and the read-past test at the top of a step both ask
    // whether InPos lies above a bound; `watch` is the last bit of the lower
    // of the two, so one comparison of the bit position serves both. Since
    // `next` is never behind the bit position, a step whose `next` is not
    // past `watchNext` needs neither test.
    uint32_t watch;
    const uint8_t* watchNext;
    // The top of a step wraps OutPos and tests for a flush only from `stop`
    // on (SetStop).
    uint32_t stop;
    uint8_t* window;

    // FlagByte and FlagBitsLeft in one: the flags left, from bit 31 down,
    // then a 1 bit, then zeros. 0x80000000 is FlagBitsLeft 0.
    uint32_t flags;
    bool runMode;
    uint32_t repeatCount;
    uint32_t literalStreak;
    uint32_t shortLenAdjust;
    uint32_t shortLenAverage;
    uint32_t longLenAverage;
    uint32_t zeroLenAverage;
    uint32_t literalPlaceAverage;
    uint32_t distancePlaceAverage;
    uint32_t longDistanceThreshold;
    uint32_t longMatchPriority;
    uint32_t literalPriority;

    int64_t Remaining() const { return base - out; }
    // InPos * 8 + BitOffset.
    uint32_t Bits() const { return uint32_t(next - in) * 8 - avail; }

    void LoadPositions() {
        in = Decoder.InputBuffer;
        out = Decoder.OutPos;
        base = RemainingUnpackedSize + out;
        uint32_t end = Decoder.InputEnd < kMainLoopRefill ? Decoder.InputEnd : kMainLoopRefill;
        watch = end * 8 + 7;
        watchNext = in + end;
        window = Decoder.UnpackWindow;
        next = in + Decoder.InPos;
        cache = 0;
        avail = 0;
        Refill();
        Skip(Decoder.BitOffset);
        Refill();
    }
    void SavePositions() const {
        uint32_t bits = Bits();
        Decoder.InPos = bits >> 3;
        Decoder.BitOffset = bits & 7;
        Decoder.OutPos = out;
        RemainingUnpackedSize = Remaining();
    }
    void Load() {
        LoadPositions();
        flags = Decoder.FlagByte << 24 | 1u << (31 - Decoder.FlagBitsLeft);
        runMode = Decoder.LiteralRunMode;
        repeatCount = Decoder.RepeatCount;
        literalStreak = Decoder.LiteralStreak;
        shortLenAdjust = Decoder.ShortLenAdjust;
        shortLenAverage = Decoder.ShortLenAverage;
        longLenAverage = Decoder.LongLenAverage;
        zeroLenAverage = Decoder.ZeroLenAverage;
        literalPlaceAverage = Decoder.LiteralPlaceAverage;
        distancePlaceAverage = Decoder.DistancePlaceAverage;
        longDistanceThreshold = Decoder.LongDistanceThreshold;
        longMatchPriority = Decoder.LongMatchPriority;
        literalPriority = Decoder.LiteralPriority;
    }
    void Save() const {
        SavePositions();
        Decoder.FlagByte = (flags & (flags - 1)) >> 24;
        Decoder.FlagBitsLeft = 31 - __builtin_ctz(flags);
        Decoder.LiteralRunMode = runMode;
        Decoder.RepeatCount = repeatCount;
        Decoder.LiteralStreak = literalStreak;
        Decoder.ShortLenAdjust = shortLenAdjust;
        Decoder.ShortLenAverage = shortLenAverage;
        Decoder.LongLenAverage = longLenAverage;
        Decoder.ZeroLenAverage = zeroLenAverage;
        Decoder.LiteralPlaceAverage = literalPlaceAverage;
        Decoder.DistancePlaceAverage = distancePlaceAverage;
        Decoder.LongDistanceThreshold = longDistanceThreshold;
        Decoder.LongMatchPriority = longMatchPriority;
        Decoder.LiteralPriority = literalPriority;
    }

    // The flush test ((flushed - out) mod 2^20 below 270, the positions
    // different) can first hold at `flushed` - 269 when `out` is behind
    // `flushed`, and at `flushed` + 2^20 - 269 once it is ahead, before
    // which `out` reaches the end of the window. A step moves `out` by at
    // most 266, less than the 269 positions where the test holds, so the
    // test made only from `stop` on flushes at the same steps. The loop's
    // own test, RemainingUnpackedSize below 0, holds from `base` + 1 on.
    void SetStop(uint32_t flushed) {
        if (out < flushed)
            stop = flushed >= kFlushMargin - 1 ? flushed - (kFlushMargin - 1) : 0;
        else
            stop = flushed >= kFlushMargin - 1 ? kWindowSize
                                               : flushed + kWindowSize - (kFlushMargin - 1);
        int64_t end = base + 1;
        if (end < int64_t(stop)) stop = end < 0 ? 0 : uint32_t(end);
    }

    void Refill() {
        cache |= LoadBigEndian64(next) >> avail;
        next += (63 - avail) >> 3;
        avail |= 56;
    }
    // PeekBits.
    uint32_t Peek() const { return uint32_t(cache >> 48); }
    void Skip(uint32_t count) {
        assert(count <= avail);
        cache <<= count;
        avail -= count;
    }

    // DecodePlace.
    uint32_t Place(uint32_t index) {
        int32_t step = kPlaceSteps[index][cache >> 56];
        uint32_t n = uint32_t(step) & 0xFF;
        uint32_t v;
        if (n != 0) {
            v = uint32_t(cache >> (64 - n)) + uint32_t(step >> 8);
        } else {
            uint32_t scan = ScanPlace(Peek(), uint32_t(step) >> 8);
            n = scan >> 16;
            v = scan & 0xFFFF;
        }
        Skip(n);
        return v;
    }
    // CopyFromWindow; false when it copies nothing. A copy that wraps the
    // window moves `out` back below `stop`, so the next step top makes its
    // tests.
    bool Copy(uint32_t distance, uint32_t length) {
        if (length == 0) return false;
        if (length - 2 <= 16 - 2 && distance <= out && out + 16 <= kWindowSize) {
            uint8_t* d = window + out;
            if (distance >= length) {
                // The source lies before the destination, which lies 16
                // bytes or more before the window's end.
                BlendCopy16(d, d - distance, length);
            } else {
                // A short copy that overlaps its source repeats its last
                // `distance` bytes: byte by byte, here rather than out of
                // line (about one match in ten on sampled sound).
                const uint8_t* from = d - distance;
                for (uint32_t i = 0; i < length; ++i) d[i] = from[i];
            }
            out += length;
            return true;
        }
        uint32_t from = out;
        out = CopyMatch(window, out, distance, length) & kWindowMask;
        if (out < from) {
            stop = 0;
            base -= kWindowSize;
        }
        return true;
    }
    // A match entered in the recent distances and as the last match.
    bool Record(uint32_t length, uint32_t distance) {
        RememberMatch(length, distance);
        return Copy(distance, length);
    }

    // ReadFlagByte: the new flag byte, all eight flags of it left.
    [[gnu::always_inline]] void ReadFlagByte() {
        uint32_t p = Place(kPlace2) & 0xFF;
        flags = (Decoder.FlagUsage[p] >> 8) << 24 | 1u << 23;
        Promote(Decoder.FlagUsage, Decoder.FlagUsageStarts, p, Rescale::Wrapped);
    }

    bool TakeFlag() {
        if (flags == 1u << 31) ReadFlagByte();
        bool flag = int32_t(flags) < 0;
        flags <<= 1;
        return flag;
    }

    // Each step returns whether it changed RemainingUnpackedSize, which the
    // stall guard asks after a step; the compiler sees the answer where it is
    // fixed, as for every literal.

    // The literal place code LiteralPlaceAverage picks.
    static uint32_t LiteralCode(uint32_t avg) {
        return avg > 0x75FF   ? kPlace4
               : avg > 0x5DFF ? kPlace3
               : avg > 0x35FF ? kPlace2
               : avg > 0x0DFF ? kPlace1
                              : kPlace0;
    }
    // The byte at literal place p, and what a literal adapts.
    [[gnu::always_inline]] void Emit(uint32_t p, uint32_t avg) {
        literalPlaceAverage = avg + p - ((avg + p) >> 8);
        RaisePriority(literalPriority, longMatchPriority);

        window[out] = uint8_t(Decoder.LiteralUsage[p] >> 8);
        out += 1;
        Promote(Decoder.LiteralUsage, Decoder.LiteralUsageStarts, p, Rescale::AboveA1);
    }
    // A literal outside literal-run mode; it may start the mode.
    [[gnu::always_inline]] void FlagLiteral() {
        uint32_t avg = literalPlaceAverage;
        uint32_t p = Place(LiteralCode(avg)) & 0xFF;
        if (literalStreak >= 16 && flags == 1u << 31) runMode = true;
        literalStreak += 1;
        Emit(p, avg);
    }
    // Ended: the escape that ends the mode, a step that produces nothing.
    enum class RunStep { Literal, Copied, Ended };
    // A step in literal-run mode. A code value v stands for place v - 1; the
    // top code value (place 0 with a long lookahead) for 255, and 0 is the
    // escape. A literal takes at most 12 bits, an escape at most 29.
    [[gnu::always_inline]] RunStep RunLiteral() {
        uint32_t b = Peek();
        uint32_t avg = literalPlaceAverage;
        uint32_t p = Place(LiteralCode(avg)) & 0xFF;
        if (p == 0) {
            if (b <= 0x0FFF) return RunEscape();
            p = 256;
        }
        Emit(p - 1, avg);
        return RunStep::Literal;
    }
    bool DecodeLiteral() {
        if (runMode) return RunLiteral() != RunStep::Ended;
        FlagLiteral();
        return true;
    }

    // The escape of literal-run mode: the mode ends, or a short match that is
    // not recorded.
    RunStep RunEscape() {
        uint32_t b2 = Peek();
        Skip(1);
        if (b2 & 0x8000) {
            runMode = false;
            literalStreak = 0;
            return RunStep::Ended;
        }
        uint32_t length = (b2 & 0x4000) ? 4 : 3;
        Skip(1);
        uint32_t d = Place(kPlace2);
        uint32_t distance = d * 32 + (Peek() >> 11);
        Skip(5);
        Copy(distance, length);
        return RunStep::Copied;
    }

    [[gnu::always_inline]] bool DecodeLongMatch() {
        literalStreak = 0;
        RaisePriority(longMatchPriority, literalPriority);

        const uint32_t a2 = longLenAverage;
        uint32_t b = Peek();
        uint32_t l;
        if (a2 >= 122) {
            l = Place(kLengthB);
        } else if (a2 >= 64) {
            l = Place(kLengthA);
        } else if (b < 0x100) {
            l = b;
            Skip(16);
        } else {
            // The zero bits before the first 1 bit, from bit 15 down (0-7).
            l = uint32_t(__builtin_clz(b)) - 16;
            Skip(l + 1);
        }
        longLenAverage = a2 + l - ((a2 + l) >> 5);

        uint32_t davg = distancePlaceAverage;
        const uint32_t code = davg > 0x28FF ? kPlace2 : davg > 0x06FF ? kPlace1 : kPlace0;
        uint32_t p = Place(code) & 0xFF;
        distancePlaceAverage = davg + p - ((davg + p) >> 8);

        uint32_t x = Promote(Decoder.LongDistanceUsage, Decoder.LongDistanceUsageStarts, p,
                             Rescale::Wrapped);
        uint32_t distance = ((x & 0xFF00) | (Peek() >> 8)) >> 1;
        Skip(7);

        const uint32_t a3 = zeroLenAverage;
        const uint32_t threshold = longDistanceThreshold;
        // Length codes other than 1 and 4 move the average up (code 0 at a
        // near distance) or down; chosen by masks, since a branch on the
        // distance misses often.
        uint32_t up = a3 + 1 - ((a3 + 1) >> 8), down = a3 - (a3 > 0);
        uint32_t near = uint32_t(0) - uint32_t(l == 0 && distance <= threshold);
        uint32_t moves = uint32_t(0) - uint32_t(l != 1 && l != 4);
        zeroLenAverage = (((up & near) | (down & ~near)) & moves) | (a3 & ~moves);

        uint32_t length = l + 3;
        if (distance >= threshold) ++length;
        if (distance <= 256) length += 8;

        longDistanceThreshold = (a3 > 0xB0 || (literalPlaceAverage >= 0x2A00 && a2 < 0x40))
                                    ? kRaisedLongDistanceThreshold
                                    : kInitialLongDistanceThreshold;
        Record(length, distance);
        return true;
    }

    [[gnu::always_inline]] bool DecodeShortMatch() {
        literalStreak = 0;
        uint32_t b = Peek();
        if (repeatCount == 2) {
            Skip(1);
            if (b >= 0x8000) return Copy(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
            b <<= 1;
            repeatCount = 0;
        }
        b = (b >> 8) & 0xFF;

        const bool table2 = shortLenAverage >= kShortLenAverageTable2;
        const uint32_t adjust = shortLenAdjust;
        const uint32_t code = kShortLookup[table2][adjust & 1][b];
        const uint32_t k = code & 15;
        Skip(code >> 4);

        if (k == kShortRepeatLast) {
            repeatCount += 1;
            return Copy(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
        }
        if (k == kShortExplicit) {
            repeatCount = 0;
            uint32_t length = Place(kLengthB) + 5;
            uint32_t distance = (Peek() >> 1) | 0x8000;
            Skip(15);
            Decoder.PrevMatchLength = length;
            Decoder.PrevMatchDistance = distance;
            Copy(distance, length);
            return true;
        }
        if (k >= kShortRecentFirst) {
            repeatCount = 0;
            uint32_t distance =
                Decoder.RecentDistances[(Decoder.RecentIndex - (k - kShortRepeatLast)) & 3];
            uint32_t length = Place(kLengthA) + 2;
            if (length == 257 && k == kShortRecentFirst) {
                shortLenAdjust ^= 1;
                return false;
            }
            if (distance > 256) ++length;
            if (distance >= longDistanceThreshold) ++length;
            Record(length, distance);
            return true;
        }
        repeatCount = 0;
        uint32_t avg = shortLenAverage + k;
        shortLenAverage = avg - (avg >> 4);
        uint32_t p = Place(kPlace2) & 0xFF;
        // The entry moves up one place, unless at place 0: without a branch,
        // which missed about once in three short matches, as a swap of place
        // p with place p - 1, or of place 0 with itself.
        uint32_t* order = Decoder.ShortDistanceOrder;
        uint32_t d = order[p];
        uint32_t up = p - (p > 0);
        order[p] = order[up];
        order[up] = d;
        Record(k + 2, d + 1);
        return true;
    }

    // A step outside literal-run mode, after its refill.
    [[gnu::always_inline]] bool FlagStep() {
        uint32_t flag = TakeFlag();
        bool longFirst = longMatchPriority > literalPriority;
        if (flag) {
            if (!longFirst) {
                FlagLiteral();
                return true;
            }
            return DecodeLongMatch();
        }
        if (TakeFlag()) {
            if (longFirst) {
                FlagLiteral();
                return true;
            }
            return DecodeLongMatch();
        }
        return DecodeShortMatch();
    }

    // The top of a step: StepTop (decoder_state.h), its tests made only where
    // they can hold. False: the step starts past the packed data.
    // False also when RemainingUnpackedSize is used up, the loop's test
    // before the top.
    [[gnu::always_inline]] bool Top(uint32_t& flushed) {
        if (out < stop && next <= watchNext) return true;
        if (Remaining() < 0) return false;
        if (out >= kWindowSize) {
            out -= kWindowSize;
            base -= kWindowSize;
        }
        uint32_t bits = Bits();
        if (bits > watch) {
            if ((bits >> 3) > kMainLoopRefill) {
                SavePositions();
                FillInput(false);
                LoadPositions();
                bits = Bits();
            }
            if (PastInputEnd(bits >> 3)) {
                Decoder.ReadPastInput = true;
                return false;
            }
        }
        if (((flushed - out) & kWindowMask) < kFlushMargin && flushed != out) {
            SavePositions();
            FlushWindow();
            flushed = Decoder.FlushedPos;
        }
        SetStop(flushed);
        return true;
    }

    // After a step that produced nothing: a cycle of such steps would never
    // end. True when the stall guard ends the entry.
    bool Stalled() {
        Save();
        return StallDetected();
    }
};

enum class Exit { Switch, End, Stalled };

// The main loop runs in two functions, one for each mode, each with its own
// copy of the registers: a loop that holds only what its mode uses keeps it
// in machine registers. Each returns when the mode changes or the entry
// ends; `flushed` is FlushedPos.

// Steps outside literal-run mode.
[[gnu::noinline]] Exit FlagSteps(Registers15& registers, uint32_t& flushed) {
    Registers15 r = registers;
    uint32_t f = flushed;
    Exit exit = Exit::End;
    while (r.Top(f)) {
        r.Refill();
        if (!r.FlagStep() && r.Stalled()) {
            exit = Exit::Stalled;
            break;
        }
        if (r.runMode) {
            exit = Exit::Switch;
            break;
        }
    }
    registers = r;
    flushed = f;
    return exit;
}

// Steps in literal-run mode: up to three on one refill, as long as they are
// literals (12 + 12 bits, then up to 29).
[[gnu::noinline]] Exit RunSteps(Registers15& registers, uint32_t& flushed) {
    using RunStep = Registers15::RunStep;
    Registers15 r = registers;
    uint32_t f = flushed;
    Exit exit = Exit::End;
    for (;;) {
        if (!r.Top(f)) break;
        r.Refill();
        RunStep s = r.RunLiteral();
        if (s == RunStep::Literal) {
            if (!r.Top(f)) break;
            s = r.RunLiteral();
            if (s == RunStep::Literal) {
                if (!r.Top(f)) break;
                s = r.RunLiteral();
            }
        }
        if (s == RunStep::Ended) {
            exit = r.Stalled() ? Exit::Stalled : Exit::Switch;
            break;
        }
    }
    registers = r;
    flushed = f;
    return exit;
}

} // namespace

uint32_t ShortCodeIndex(bool table2, uint32_t adjust, uint32_t next8) {
    return kShortLookup[table2][adjust & 1][next8 & 0xFF] & 15;
}

uint32_t ShortCodeBits(bool table2, uint32_t adjust, uint32_t index) {
    return Width((table2 ? ShortCodeTable2 : ShortCodeTable1)[index], adjust);
}

void ResetAdaptiveState(bool solid) {
    Decoder.FlagByte = 0;
    Decoder.FlagBitsLeft = 0;
    Decoder.LiteralRunMode = false;
    Decoder.RepeatCount = 0;
    if (solid) return;
    Decoder.LiteralStreak = 0;
    Decoder.ShortLenAdjust = 0;
    Decoder.ShortLenAverage = 0;
    Decoder.LongLenAverage = 0;
    Decoder.ZeroLenAverage = 0;
    Decoder.LiteralPlaceAverage = kInitialLiteralPlaceAverage;
    Decoder.DistancePlaceAverage = 0;
    Decoder.LongDistanceThreshold = kInitialLongDistanceThreshold;
    Decoder.LongMatchPriority = kInitialPriority;
    Decoder.LiteralPriority = kInitialPriority;
}

void RescaleUsage(uint32_t* table, uint32_t* starts) {
    for (uint32_t p = 0; p < 256; ++p) table[p] = (table[p] & ~0xFFu) | (7 - p / 32);
    std::memset(starts, 0, 256 * sizeof(uint32_t));
    for (uint32_t u = 0; u < 7; ++u) starts[u] = (7 - u) * 32;
}

void InitUsageTables() {
    for (uint32_t p = 0; p < 256; ++p) {
        Decoder.LiteralUsage[p] = p << 8;
        Decoder.LongDistanceUsage[p] = p << 8;
        Decoder.ShortDistanceOrder[p] = p;
        Decoder.FlagUsage[p] = ((256 - p) & 0xFF) << 8;
    }
    std::memset(Decoder.LiteralUsageStarts, 0, sizeof Decoder.LiteralUsageStarts);
    std::memset(Decoder.LongDistanceUsageStarts, 0, sizeof Decoder.LongDistanceUsageStarts);
    std::memset(Decoder.FlagUsageStarts, 0, sizeof Decoder.FlagUsageStarts);
    RescaleUsage(Decoder.LongDistanceUsage, Decoder.LongDistanceUsageStarts);
}

uint32_t DecodePlace(uint32_t bits, const PlaceCodeTable& code) {
    uint32_t v = bits & 0xFFF0;
    uint32_t n = code.StartBits;
    uint32_t i = 0;
    while (code.Limits[i] <= v) {
        ++i;
        ++n;
    }
    SkipBits(n);
    uint32_t below = i == 0 ? 0 : code.Limits[i - 1];
    return ((v - below) >> (16 - n)) + code.Starts[n];
}

uint32_t DecodePlaceByLookup(uint32_t bits, const PlaceCodeTable& code) {
    for (uint32_t index = 0; index < std::size(kPlaceCodes); ++index) {
        if (kPlaceCodes[index] == &code) {
            // The lookahead given stands in for the input; only the bit
            // position is taken from DecoderState.
            Registers15 r;
            r.LoadPositions();
            r.cache = uint64_t(bits & 0xFFFF) << 48;
            uint32_t v = r.Place(index);
            r.SavePositions();
            return v;
        }
    }
    return DecodePlace(bits, code);
}

void ReadFlagByte() {
    Registers15 r;
    r.Load();
    int32_t left = Decoder.FlagBitsLeft;
    r.ReadFlagByte();
    r.Save();
    Decoder.FlagBitsLeft = left;
}

void DecodeLiteral() {
    Registers15 r;
    r.Load();
    r.DecodeLiteral();
    r.Save();
}

void DecodeLongMatch() {
    Registers15 r;
    r.Load();
    r.DecodeLongMatch();
    r.Save();
}

void DecodeShortMatch() {
    Registers15 r;
    r.Load();
    r.DecodeShortMatch();
    r.Save();
}

void DecodeStep15() {
    Registers15 r;
    r.Load();
    if (r.runMode)
        r.RunLiteral();
    else
        r.FlagStep();
    r.Save();
}

} // namespace decode

void DecodeMethod15(uint8_t* window, bool solid) {
    using namespace decode;
    Decoder.UnpackWindow = window;
    ResetDecoderState(solid);
    ResetAdaptiveState(solid);
    FillInput(true);
    if (!solid) {
        InitUsageTables();
        Decoder.OutPos = 0;
    } else {
        Decoder.OutPos = Decoder.FlushedPos;
    }

    RemainingUnpackedSize -= 1;
    Registers15 r;
    r.Load();
    if (r.Remaining() >= 0) {
        r.ReadFlagByte();
    }
    uint32_t flushed = Decoder.FlushedPos;
    r.SetStop(flushed);
    Exit exit;
    do {
        exit = r.runMode ? RunSteps(r, flushed) : FlagSteps(r, flushed);
    } while (exit == Exit::Switch);
    bool stalled = exit == Exit::Stalled;
    r.Save();
    if (stalled) RemainingUnpackedSize = -1;
    FlushWindow();
}
