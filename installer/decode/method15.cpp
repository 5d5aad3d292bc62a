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
// bits agree with it; one lookup per table and ShortLenAdjust value.
using ShortLookup = std::array<uint8_t, 256>;
constexpr ShortLookup MakeShortLookup(const ShortCodeEntry (&table)[kShortCodeCount],
                                      uint32_t adjust) {
    ShortLookup out{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t i = 0; i < kShortCodeCount; ++i) {
            uint32_t bits = Width(table[i], adjust);
            if ((b >> (8 - bits)) == (uint32_t(table[i].Pattern) >> (8 - bits))) {
                out[b] = uint8_t(i);
                break;
            }
        }
    }
    return out;
}
constexpr ShortLookup kShortLookup[2][2] = {
    {MakeShortLookup(ShortCodeTable1, 0), MakeShortLookup(ShortCodeTable1, 1)},
    {MakeShortLookup(ShortCodeTable2, 0), MakeShortLookup(ShortCodeTable2, 1)}};

// A fixed code read through its top 8 bits: for most values of the top byte
// of the lookahead, the limit scan ends at the same place for every lookahead
// with that byte, and the lookup holds the code's bit count and the limit
// below. The few bytes where a limit falls inside (0xF240, 0xF7E0, 0xFE80)
// are marked for the scan.
struct PlaceStep {
    uint8_t Bits; // 0: scan
    uint16_t Below;
};
struct FastPlaceCode {
    const PlaceCodeTable* Code;
    std::array<PlaceStep, 256> Steps;
};

constexpr uint32_t ScanIndex(const PlaceCodeTable& code, uint32_t v) {
    uint32_t i = 0;
    while (code.Limits[i] <= v) ++i;
    return i;
}

constexpr FastPlaceCode MakeFastPlaceCode(const PlaceCodeTable& code) {
    FastPlaceCode f{&code, {}};
    for (uint32_t top = 0; top < 256; ++top) {
        uint32_t low = top << 8, high = low | 0xF0;
        uint32_t i = ScanIndex(code, low);
        if (i == ScanIndex(code, high))
            f.Steps[top] = {uint8_t(code.StartBits + i), uint16_t(i == 0 ? 0 : code.Limits[i - 1])};
        else
            f.Steps[top] = {0, 0};
    }
    return f;
}

constexpr FastPlaceCode kLengthCodeA = MakeFastPlaceCode(LengthCodeA);
constexpr FastPlaceCode kLengthCodeB = MakeFastPlaceCode(LengthCodeB);
constexpr FastPlaceCode kPlaceCode0 = MakeFastPlaceCode(PlaceCode0);
constexpr FastPlaceCode kPlaceCode1 = MakeFastPlaceCode(PlaceCode1);
constexpr FastPlaceCode kPlaceCode2 = MakeFastPlaceCode(PlaceCode2);
constexpr FastPlaceCode kPlaceCode3 = MakeFastPlaceCode(PlaceCode3);
constexpr FastPlaceCode kPlaceCode4 = MakeFastPlaceCode(PlaceCode4);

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

// Priorities: the one that grows passes 0xFF, restarts at 0x90 and halves the other.
inline void RaisePriority(uint32_t& grown, uint32_t& other) {
    grown += 16;
    if (grown > 0xFF) {
        grown = 0x90;
        other >>= 1;
    }
}

// The main loop's hot state in locals (StepRegisters, decoder_state.h), with
// the window. Save() before anything else looks at DecoderState.
struct Registers15 : StepRegisters {
    uint8_t* window;

    void Load() {
        LoadPositions();
        window = Decoder.UnpackWindow;
    }
    void Save() const { SavePositions(); }
    uint32_t Peek() const { return (LoadBigEndian32(in + (bits >> 3)) << (bits & 7)) >> 16; }
    void Skip(uint32_t count) { bits += count; }

    // DecodePlace.
    uint32_t Place(uint32_t lookahead, const FastPlaceCode& code) {
        uint32_t v = lookahead & 0xFFF0;
        PlaceStep step = code.Steps[v >> 8];
        uint32_t n = step.Bits, below = step.Below;
        if (n == 0) {
            uint32_t i = ScanIndex(*code.Code, v);
            n = code.Code->StartBits + i;
            below = i == 0 ? 0 : code.Code->Limits[i - 1];
        }
        Skip(n);
        return ((v - below) >> (16 - n)) + code.Code->Starts[n];
    }
    // CopyFromWindow.
    void Copy(uint32_t distance, uint32_t length) {
        remaining -= length;
        if (length != 0) out = CopyMatch(window, out, distance, length) & kWindowMask;
    }
    // A match entered in the recent distances and as the last match.
    void Record(uint32_t length, uint32_t distance) {
        RememberMatch(length, distance);
        Copy(distance, length);
    }

    [[gnu::always_inline]] void ReadFlagByte() {
        uint32_t p = Place(Peek(), kPlaceCode2) & 0xFF;
        Decoder.FlagByte = Decoder.FlagUsage[p] >> 8;
        Promote(Decoder.FlagUsage, Decoder.FlagUsageStarts, p, Rescale::Wrapped);
    }

    uint32_t TakeFlag() {
        if (--Decoder.FlagBitsLeft < 0) {
            ReadFlagByte();
            Decoder.FlagBitsLeft = 7;
        }
        uint32_t flag = (Decoder.FlagByte >> 7) & 1;
        Decoder.FlagByte = (Decoder.FlagByte << 1) & 0xFF;
        return flag;
    }

    [[gnu::always_inline]] void DecodeLiteral() {
        uint32_t b = Peek();
        uint32_t avg = Decoder.LiteralPlaceAverage;
        const FastPlaceCode& code = avg > 0x75FF   ? kPlaceCode4
                                    : avg > 0x5DFF ? kPlaceCode3
                                    : avg > 0x35FF ? kPlaceCode2
                                    : avg > 0x0DFF ? kPlaceCode1
                                                   : kPlaceCode0;
        uint32_t p = Place(b, code) & 0xFF;

        if (Decoder.LiteralRunMode) {
            // The top code value (place 0 with a long lookahead) stands for 256.
            if (p == 0 && b > 0x0FFF) p = 256;
            if (p == 0) {
                // Escape: end the mode, or a short match that is not recorded.
                uint32_t b2 = Peek();
                Skip(1);
                if (b2 & 0x8000) {
                    Decoder.LiteralRunMode = false;
                    Decoder.LiteralStreak = 0;
                    return;
                }
                uint32_t length = (b2 & 0x4000) ? 4 : 3;
                Skip(1);
                uint32_t d = Place(Peek(), kPlaceCode2);
                uint32_t distance = d * 32 + (Peek() >> 11);
                Skip(5);
                Copy(distance, length);
                return;
            }
            p -= 1;
        } else {
            if (Decoder.LiteralStreak >= 16 && Decoder.FlagBitsLeft == 0)
                Decoder.LiteralRunMode = true;
            Decoder.LiteralStreak += 1;
        }

        Decoder.LiteralPlaceAverage = avg + p - ((avg + p) >> 8);
        RaisePriority(Decoder.LiteralPriority, Decoder.LongMatchPriority);

        window[out] = uint8_t(Decoder.LiteralUsage[p] >> 8);
        out += 1;
        remaining -= 1;
        Promote(Decoder.LiteralUsage, Decoder.LiteralUsageStarts, p, Rescale::AboveA1);
    }

    [[gnu::always_inline]] void DecodeLongMatch() {
        Decoder.LiteralStreak = 0;
        RaisePriority(Decoder.LongMatchPriority, Decoder.LiteralPriority);

        const uint32_t a2 = Decoder.LongLenAverage;
        uint32_t b = Peek();
        uint32_t l;
        if (a2 >= 122) {
            l = Place(b, kLengthCodeB);
        } else if (a2 >= 64) {
            l = Place(b, kLengthCodeA);
        } else if (b < 0x100) {
            l = b;
            Skip(16);
        } else {
            // The zero bits before the first 1 bit, from bit 15 down (0-7).
            l = uint32_t(__builtin_clz(b)) - 16;
            Skip(l + 1);
        }
        Decoder.LongLenAverage = a2 + l - ((a2 + l) >> 5);

        b = Peek();
        uint32_t davg = Decoder.DistancePlaceAverage;
        const FastPlaceCode& code = davg > 0x28FF   ? kPlaceCode2
                                    : davg > 0x06FF ? kPlaceCode1
                                                    : kPlaceCode0;
        uint32_t p = Place(b, code) & 0xFF;
        Decoder.DistancePlaceAverage = davg + p - ((davg + p) >> 8);

        uint32_t x = Promote(Decoder.LongDistanceUsage, Decoder.LongDistanceUsageStarts, p,
                             Rescale::Wrapped);
        uint32_t distance = ((x & 0xFF00) | (Peek() >> 8)) >> 1;
        Skip(7);

        const uint32_t a3 = Decoder.ZeroLenAverage;
        const uint32_t threshold = Decoder.LongDistanceThreshold;
        if (l != 1 && l != 4) {
            if (l == 0 && distance <= threshold) {
                Decoder.ZeroLenAverage = a3 + 1 - ((a3 + 1) >> 8);
            } else if (a3 > 0) {
                Decoder.ZeroLenAverage = a3 - 1;
            }
        }

        uint32_t length = l + 3;
        if (distance >= threshold) ++length;
        if (distance <= 256) length += 8;

        Decoder.LongDistanceThreshold =
            (a3 > 0xB0 || (Decoder.LiteralPlaceAverage >= 0x2A00 && a2 < 0x40))
                ? kRaisedLongDistanceThreshold
                : kInitialLongDistanceThreshold;
        Record(length, distance);
    }

    [[gnu::always_inline]] void DecodeShortMatch() {
        Decoder.LiteralStreak = 0;
        uint32_t b = Peek();
        if (Decoder.RepeatCount == 2) {
            Skip(1);
            if (b >= 0x8000) {
                Copy(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
                return;
            }
            b <<= 1;
            Decoder.RepeatCount = 0;
        }
        b = (b >> 8) & 0xFF;

        const bool table2 = Decoder.ShortLenAverage >= kShortLenAverageTable2;
        const uint32_t adjust = Decoder.ShortLenAdjust;
        const uint32_t k = kShortLookup[table2][adjust & 1][b];
        Skip(Width((table2 ? ShortCodeTable2 : ShortCodeTable1)[k], adjust));

        if (k == kShortRepeatLast) {
            Decoder.RepeatCount += 1;
            Copy(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
            return;
        }
        if (k == kShortExplicit) {
            Decoder.RepeatCount = 0;
            uint32_t length = Place(Peek(), kLengthCodeB) + 5;
            uint32_t distance = (Peek() >> 1) | 0x8000;
            Skip(15);
            Decoder.PrevMatchLength = length;
            Decoder.PrevMatchDistance = distance;
            Copy(distance, length);
            return;
        }
        if (k >= kShortRecentFirst) {
            Decoder.RepeatCount = 0;
            uint32_t distance =
                Decoder.RecentDistances[(Decoder.RecentIndex - (k - kShortRepeatLast)) & 3];
            uint32_t length = Place(Peek(), kLengthCodeA) + 2;
            if (length == 257 && k == kShortRecentFirst) {
                Decoder.ShortLenAdjust ^= 1;
                return;
            }
            if (distance > 256) ++length;
            if (distance >= Decoder.LongDistanceThreshold) ++length;
            Record(length, distance);
            return;
        }
        Decoder.RepeatCount = 0;
        uint32_t avg = Decoder.ShortLenAverage + k;
        Decoder.ShortLenAverage = avg - (avg >> 4);
        uint32_t p = Place(Peek(), kPlaceCode2) & 0xFF;
        uint32_t d = Decoder.ShortDistanceOrder[p];
        if (p > 0) {
            Decoder.ShortDistanceOrder[p] = Decoder.ShortDistanceOrder[p - 1];
            Decoder.ShortDistanceOrder[p - 1] = d;
        }
        Record(k + 2, d + 1);
    }

    // One step of the main loop after the refill and flush checks.
    [[gnu::always_inline]] void Step() {
        if (Decoder.LiteralRunMode) {
            DecodeLiteral();
            return;
        }
        uint32_t flag = TakeFlag();
        bool longFirst = Decoder.LongMatchPriority > Decoder.LiteralPriority;
        if (flag) {
            if (longFirst)
                DecodeLongMatch();
            else
                DecodeLiteral();
            return;
        }
        if (TakeFlag()) {
            if (longFirst)
                DecodeLiteral();
            else
                DecodeLongMatch();
            return;
        }
        DecodeShortMatch();
    }
};

} // namespace

uint32_t ShortCodeIndex(bool table2, uint32_t adjust, uint32_t next8) {
    return kShortLookup[table2][adjust & 1][next8 & 0xFF];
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
    const FastPlaceCode* all[] = {&kLengthCodeA, &kLengthCodeB, &kPlaceCode0, &kPlaceCode1,
                                  &kPlaceCode2,  &kPlaceCode3,  &kPlaceCode4};
    for (const FastPlaceCode* f : all) {
        if (f->Code == &code) {
            Registers15 r;
            r.Load();
            uint32_t v = r.Place(bits, *f);
            r.Save();
            return v;
        }
    }
    return DecodePlace(bits, code);
}

void ReadFlagByte() {
    Registers15 r;
    r.Load();
    r.ReadFlagByte();
    r.Save();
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
    r.Step();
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
    if (r.remaining >= 0) {
        r.ReadFlagByte();
        Decoder.FlagBitsLeft = 8;
    }
    uint32_t flushed = Decoder.FlushedPos;
    bool stalled = false;
    while (r.remaining >= 0) {
        // StepTop (decoder_state.h), written out for the register allocation.
        r.out &= kWindowMask;
        if (r.bits > r.watch) {
            if ((r.bits >> 3) > kMainLoopRefill) {
                r.Save();
                FillInput(false);
                r.Load();
            }
            if (PastInputEnd(r.bits >> 3)) {
                Decoder.ReadPastInput = true;
                break;
            }
        }
        if (((flushed - r.out) & kWindowMask) < kFlushMargin && flushed != r.out) {
            r.Save();
            FlushWindow();
            flushed = Decoder.FlushedPos;
        }
        const int64_t before = r.remaining;
        r.Step();
        if (r.remaining == before) {
            r.Save();
            if (StallDetected()) {
                stalled = true;
                break;
            }
        }
    }
    r.Save();
    if (stalled) RemainingUnpackedSize = -1;
    FlushWindow();
}
