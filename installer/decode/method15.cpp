#include "installer/decode/method15.h"

#include <array>
#include <cassert>

#include "installer/decode/decode.h"
#include "installer/decode/stall_guard.h"
#include "installer/extract/packed_io.h"

namespace decode {
namespace {

constexpr uint32_t Width(const ShortCode& code, uint32_t adjust) {
    return code.Bits != 0 ? code.Bits : 3 + adjust;
}

// For every value of the next 8 bits, the first code in table order whose top
// bits agree with it; one lookup per table and ShortLenAdjust value.
using ShortLookup = std::array<uint8_t, 256>;
constexpr ShortLookup MakeShortLookup(const ShortCode (&table)[kShortCodeCount], uint32_t adjust) {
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

enum class Rescale { AboveA1, Wrapped };

// Moves the entry at place p to the first place of its counter group, which
// then belongs to the next higher group, and returns it with its counter
// increased. A counter at its limit rescales the table first.
uint32_t Promote(uint32_t* table, uint32_t* starts, uint32_t p, Rescale test) {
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

void RecordMatch15(uint32_t length, uint32_t distance) {
    Decoder.RecentDistances[Decoder.RecentIndex & 3] = distance;
    Decoder.RecentIndex = (Decoder.RecentIndex + 1) & 3;
    Decoder.PrevMatchLength = length;
    Decoder.PrevMatchDistance = distance;
    CopyFromWindow(distance, length);
}

// Priorities: the one that grows passes 0xFF, restarts at 0x90 and halves the other.
inline void RaisePriority(uint32_t& grown, uint32_t& other) {
    grown += 16;
    if (grown > 0xFF) {
        grown = 0x90;
        other >>= 1;
    }
}

inline void TakeFlag(uint32_t& flag) {
    if (--Decoder.FlagBitsLeft < 0) {
        ReadFlagByte();
        Decoder.FlagBitsLeft = 7;
    }
    flag = (Decoder.FlagByte >> 7) & 1;
    Decoder.FlagByte = (Decoder.FlagByte << 1) & 0xFF;
}

void Step15() {
    if (Decoder.LiteralRunMode) {
        DecodeLiteral();
        return;
    }
    uint32_t flag;
    TakeFlag(flag);
    bool longFirst = Decoder.LongMatchPriority > Decoder.LiteralPriority;
    if (flag) {
        if (longFirst) DecodeLongMatch();
        else DecodeLiteral();
        return;
    }
    TakeFlag(flag);
    if (flag) {
        if (longFirst) DecodeLiteral();
        else DecodeLongMatch();
        return;
    }
    DecodeShortMatch();
}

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

void ReadFlagByte() {
    uint32_t p = DecodePlace(PeekBits(), PlaceCode2) & 0xFF;
    Decoder.FlagByte = Decoder.FlagUsage[p] >> 8;
    Promote(Decoder.FlagUsage, Decoder.FlagUsageStarts, p, Rescale::Wrapped);
}

void DecodeLiteral() {
    uint32_t b = PeekBits();
    uint32_t avg = Decoder.LiteralPlaceAverage;
    const PlaceCodeTable& code = avg > 0x75FF   ? PlaceCode4
                                 : avg > 0x5DFF ? PlaceCode3
                                 : avg > 0x35FF ? PlaceCode2
                                 : avg > 0x0DFF ? PlaceCode1
                                                : PlaceCode0;
    uint32_t p = DecodePlace(b, code) & 0xFF;

    if (Decoder.LiteralRunMode) {
        // The top code value (place 0 with a long lookahead) stands for 256.
        if (p == 0 && b > 0x0FFF) p = 256;
        if (p == 0) {
            // Escape: end the mode, or a short match that is not recorded.
            uint32_t b2 = PeekBits();
            SkipBits(1);
            if (b2 & 0x8000) {
                Decoder.LiteralRunMode = false;
                Decoder.LiteralStreak = 0;
                return;
            }
            uint32_t length = (b2 & 0x4000) ? 4 : 3;
            SkipBits(1);
            uint32_t d = DecodePlace(PeekBits(), PlaceCode2);
            uint32_t distance = d * 32 + (PeekBits() >> 11);
            SkipBits(5);
            CopyFromWindow(distance, length);
            return;
        }
        p -= 1;
    } else {
        if (Decoder.LiteralStreak >= 16 && Decoder.FlagBitsLeft == 0) Decoder.LiteralRunMode = true;
        Decoder.LiteralStreak += 1;
    }

    Decoder.LiteralPlaceAverage += p;
    Decoder.LiteralPlaceAverage -= Decoder.LiteralPlaceAverage >> 8;
    RaisePriority(Decoder.LiteralPriority, Decoder.LongMatchPriority);

    Decoder.UnpackWindow[Decoder.OutPos] = uint8_t(Decoder.LiteralUsage[p] >> 8);
    Decoder.OutPos += 1;
    RemainingUnpackedSize -= 1;
    Promote(Decoder.LiteralUsage, Decoder.LiteralUsageStarts, p, Rescale::AboveA1);
}

void DecodeLongMatch() {
    Decoder.LiteralStreak = 0;
    RaisePriority(Decoder.LongMatchPriority, Decoder.LiteralPriority);

    const uint32_t a2 = Decoder.LongLenAverage;
    uint32_t b = PeekBits();
    uint32_t l;
    if (a2 >= 122) {
        l = DecodePlace(b, LengthCodeB);
    } else if (a2 >= 64) {
        l = DecodePlace(b, LengthCodeA);
    } else if (b < 0x100) {
        l = b;
        SkipBits(16);
    } else {
        // The zero bits before the first 1 bit, from bit 15 down (0-7).
        l = uint32_t(__builtin_clz(b)) - 16;
        SkipBits(l + 1);
    }
    Decoder.LongLenAverage += l;
    Decoder.LongLenAverage -= Decoder.LongLenAverage >> 5;

    b = PeekBits();
    uint32_t davg = Decoder.DistancePlaceAverage;
    const PlaceCodeTable& code = davg > 0x28FF ? PlaceCode2 : davg > 0x06FF ? PlaceCode1 : PlaceCode0;
    uint32_t p = DecodePlace(b, code) & 0xFF;
    Decoder.DistancePlaceAverage += p;
    Decoder.DistancePlaceAverage -= Decoder.DistancePlaceAverage >> 8;

    uint32_t x = Promote(Decoder.LongDistanceUsage, Decoder.LongDistanceUsageStarts, p, Rescale::Wrapped);
    uint32_t distance = ((x & 0xFF00) | (PeekBits() >> 8)) >> 1;
    SkipBits(7);

    const uint32_t a3 = Decoder.ZeroLenAverage;
    const uint32_t threshold = Decoder.LongDistanceThreshold;
    if (l != 1 && l != 4) {
        if (l == 0 && distance <= threshold) {
            Decoder.ZeroLenAverage += 1;
            Decoder.ZeroLenAverage -= Decoder.ZeroLenAverage >> 8;
        } else if (Decoder.ZeroLenAverage > 0) {
            Decoder.ZeroLenAverage -= 1;
        }
    }

    uint32_t length = l + 3;
    if (distance >= threshold) ++length;
    if (distance <= 256) length += 8;

    Decoder.LongDistanceThreshold =
        (a3 > 0xB0 || (Decoder.LiteralPlaceAverage >= 0x2A00 && a2 < 0x40)) ? kRaisedLongDistanceThreshold
                                                                              : kInitialLongDistanceThreshold;
    RecordMatch15(length, distance);
}

void DecodeShortMatch() {
    Decoder.LiteralStreak = 0;
    uint32_t b = PeekBits();
    if (Decoder.RepeatCount == 2) {
        SkipBits(1);
        if (b >= 0x8000) {
            CopyFromWindow(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
            return;
        }
        b <<= 1;
        Decoder.RepeatCount = 0;
    }
    b = (b >> 8) & 0xFF;

    const bool table2 = Decoder.ShortLenAverage >= kShortLenAverageTable2;
    const uint32_t adjust = Decoder.ShortLenAdjust;
    const uint32_t k = ShortCodeIndex(table2, adjust, b);
    SkipBits(ShortCodeBits(table2, adjust, k));

    if (k == kShortRepeatLast) {
        Decoder.RepeatCount += 1;
        CopyFromWindow(Decoder.PrevMatchDistance, Decoder.PrevMatchLength);
        return;
    }
    if (k == kShortExplicit) {
        Decoder.RepeatCount = 0;
        uint32_t length = DecodePlace(PeekBits(), LengthCodeB) + 5;
        uint32_t distance = (PeekBits() >> 1) | 0x8000;
        SkipBits(15);
        Decoder.PrevMatchLength = length;
        Decoder.PrevMatchDistance = distance;
        CopyFromWindow(distance, length);
        return;
    }
    if (k >= kShortRecentFirst) {
        Decoder.RepeatCount = 0;
        uint32_t distance = Decoder.RecentDistances[(Decoder.RecentIndex - (k - 9)) & 3];
        uint32_t length = DecodePlace(PeekBits(), LengthCodeA) + 2;
        if (length == 257 && k == kShortRecentFirst) {
            Decoder.ShortLenAdjust ^= 1;
            return;
        }
        if (distance > 256) ++length;
        if (distance >= Decoder.LongDistanceThreshold) ++length;
        RecordMatch15(length, distance);
        return;
    }
    Decoder.RepeatCount = 0;
    Decoder.ShortLenAverage += k;
    Decoder.ShortLenAverage -= Decoder.ShortLenAverage >> 4;
    uint32_t p = DecodePlace(PeekBits(), PlaceCode2) & 0xFF;
    uint32_t d = Decoder.ShortDistanceOrder[p];
    if (p > 0) {
        Decoder.ShortDistanceOrder[p] = Decoder.ShortDistanceOrder[p - 1];
        Decoder.ShortDistanceOrder[p - 1] = d;
    }
    RecordMatch15(k + 2, d + 1);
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
    if (RemainingUnpackedSize >= 0) {
        ReadFlagByte();
        Decoder.FlagBitsLeft = 8;
    }
    while (RemainingUnpackedSize >= 0) {
        Decoder.OutPos &= kWindowMask;
        if (Decoder.InPos > kMainLoopRefill) FillInput(false);
        if (FlushDue()) FlushWindow();

        const int64_t before = RemainingUnpackedSize;
        Step15();
        if (RemainingUnpackedSize == before && StallDetected()) {
            RemainingUnpackedSize = -1;
            break;
        }
    }
    FlushWindow();
}
