#include "installer/decode/method20.h"

#include <array>
#include <bit>
#include <type_traits>
#include <utility>

#include "installer/decode/decode.h"
#include "installer/decode/multimedia.h"
#include "installer/decode/packed_io.h"
#include "installer/decode/stall_guard.h"

namespace decode {
namespace {

// Stores `value` in the `Width` slots from `slot` on. The width is fixed, so
// the compiler makes it a few wide stores instead of a loop.
template <uint32_t Width, class T>
[[gnu::always_inline]] inline void FillSlots(T* slot, T value) {
    for (uint32_t i = 0; i < Width; ++i) slot[i] = value;
}

// The slots of the code words of `Length` bits in a direct lookup on the top
// `Bits` bits of a peek, and in the run lookup beside it when T is not void.
// The peeks whose code has length L lie between LengthLimit[L-1] and
// LengthLimit[L]; for L up to Bits both are multiples of the lookup's step (a
// limit capped at 65535 lies above every peek, so it ends the range at the
// top), and each code word of length L covers 2^(Bits - L) consecutive slots.
// Those positions are all below the symbol count. A direct lookup slot holds
// the symbol (bits 0-8) and the code length (bits 12-15); a run slot is the
// symbol's slot in `runBase`, made for a code length of 0, plus the code
// length. Moves `top` to the end of the range; false once it is the end of
// the lookup.
template <int Bits, uint32_t Length, class T>
[[gnu::always_inline]] inline bool FillLength(const HuffmanTable& table, uint32_t& top,
                                              uint16_t* fast, T* run, const T* runBase) {
    constexpr uint32_t kSlots = 1u << Bits;
    constexpr uint32_t kWidth = 1u << (Bits - Length);
    uint32_t limit = table.LengthLimit[Length];
    uint32_t end = limit >= 65535 ? kSlots : limit >> (16 - Bits);
    const uint16_t* symbol = table.SymbolList + table.FirstPosition[Length];
#pragma GCC unroll 2
    for (uint32_t i = top; i < end; i += kWidth) {
        uint32_t s = *symbol++;
        FillSlots<kWidth>(fast + i, uint16_t(s | Length << 12));
        if constexpr (!std::is_void_v<T>) FillSlots<kWidth>(run + i, T(runBase[s] + Length));
    }
    top = end;
    return end != kSlots;
}

// FillLength for the lengths L + 1 in order, up to the first that ends the
// lookup.
template <int Bits, class T, uint32_t... L>
[[gnu::always_inline]] inline void FillLengths(const HuffmanTable& table, uint32_t& top,
                                               uint16_t* fast, T* run, const T* runBase,
                                               std::integer_sequence<uint32_t, L...>) {
    (FillLength<Bits, L + 1>(table, top, fast, run, runBase) && ...);
}

// Fills a direct lookup (and a run lookup, see FillLength) from a freshly
// built table, one code length after the other, each with its own fixed
// width. Slots of longer codes, and of peeks no code covers, become 0 for
// the comparison tree. Returns the first of those slots (the end of the
// lookup when there are none).
template <int Bits, class T>
uint32_t FillLookups(const HuffmanTable& table, uint16_t* fast, T* run, const T* runBase) {
    constexpr uint32_t kSlots = 1u << Bits;
    uint32_t top = 0;
    FillLengths<Bits, T>(table, top, fast, run, runBase,
                         std::make_integer_sequence<uint32_t, Bits>{});
    if (top == kSlots) return top;
    std::memset(fast + top, 0, (kSlots - top) * sizeof(uint16_t));
    if constexpr (!std::is_void_v<T>) std::memset(run + top, 0, (kSlots - top) * sizeof(T));
    return top;
}

template <int Bits>
void FillDirectLookup(const HuffmanTable& table, uint16_t* fast) {
    FillLookups<Bits, void>(table, fast, nullptr, nullptr);
}

// Width of the pre-code's direct lookup.
constexpr int kPreCodeFastBits = 7;

// Slots of MainRun. A literal's slot holds kRunLiteral, its code length
// (bits 0-5) and the byte (bits 16-23). A length code's slot holds
// kRunLengthCode, the bits to skip with its extra bits included (bits 0-5),
// the mask of its extra bits (bits 8-13) and the match length before them
// (bits 16-23). A recent distance's slot holds kRunRecent, its code length
// and which recent distance it is, 1-4 (bits 16-18). Any other symbol's slot
// holds its code length and the symbol (bits 16-24); a slot the comparison
// tree decides holds 0 bits to skip (and so does a table never built, which
// is all 0). The repeat of the last match also has kRunRepeatLast. A slot
// whose peeks all begin code words longer than kFastBits points to a second-
// level lookup in MainRunLong (kRunLongCodes): the slots from bits 16-31 on,
// indexed by the bits after the first kFastBits, whose count (bits 0-5) ends
// them and whose mask (bits 8-12) they are taken with; its slots are the ones
// above, for the whole code word. Bits 6 and 7 are 0 in every other slot, also
// in those of RepeatLengthRun: the count is the low byte, which one
// zero-extending move takes out.
constexpr uint32_t kRunBitsMask = 0xFF;
constexpr uint32_t kRunLongCodes = 0x80;
constexpr uint32_t kRunRepeatLast = 0x1000;
constexpr uint32_t kRunRecent = 0x2000;
constexpr uint32_t kRunLengthCode = 0x4000;
constexpr uint32_t kRunLiteral = 0x8000;

// A slot for a code with extra bits, for a code length of 0: the extra bits
// to skip (bits 0-5), their mask (bits 8-13) and the value before them (bits
// 16-31).
constexpr uint32_t ExtraSlot(uint32_t extra, uint32_t base) {
    return extra | ((1u << extra) - 1) << 8 | base << 16;
}

// The run slots of each symbol for a code length of 0: a slot of the run
// lookups is the one of its symbol plus the code length, which only the low
// byte holds. A DistanceRun slot holds the bits to skip with the extra bits
// included (bits 0-5), the mask of its extra bits (bits 16-31) and the
// distance before them (bits 32-51); 0 for the comparison tree.
constexpr auto kMainRunBase = [] {
    std::array<uint32_t, kMainCodeCount> base{};
    for (uint32_t s = 0; s < base.size(); ++s) {
        if (s < 256) {
            base[s] = s << 16 | kRunLiteral;
        } else if (s >= kSymbolMatchFirst) {
            uint32_t k = s - kSymbolMatchFirst;
            base[s] = ExtraSlot(LengthExtraBits[k], LengthBase[k] + 3) | kRunLengthCode;
        } else if (s >= kSymbolRecentFirst && s < kSymbolNearFirst) {
            base[s] = (s - kSymbolRecentFirst + 1) << 16 | kRunRecent;
        } else if (s == kSymbolRepeatLast) {
            base[s] = s << 16 | kRunRepeatLast;
        } else {
            base[s] = s << 16;
        }
    }
    return base;
}();
constexpr auto kRepeatLengthRunBase = [] {
    std::array<uint32_t, kRepeatLengthCodeCount> base{};
    for (uint32_t s = 0; s < base.size(); ++s)
        base[s] = ExtraSlot(LengthExtraBits[s], LengthBase[s] + 2);
    return base;
}();
constexpr auto kDistanceRunBase = [] {
    std::array<uint64_t, kDistanceCodeCount> base{};
    for (uint32_t s = 0; s < base.size(); ++s) {
        uint32_t extra = DistanceExtraBits[s];
        base[s] = extra | ((1u << extra) - 1) << 16 | uint64_t(DistanceBase[s] + 1) << 32;
    }
    return base;
}();

// BuildHuffmanTable without the direct lookup. The symbols are sorted by
// length in one pass, each appended to the list of its length, and the lists
// of lengths 1-15 are then copied one after the other; their sizes are the
// counts the limits are made from.
void BuildCode(const uint8_t* lengths, uint32_t count, HuffmanTable& table) {
    uint16_t byLength[16][kMainCodeCount];
    uint16_t* tail[16];
    for (uint32_t length = 0; length < 16; ++length) tail[length] = byLength[length];
#pragma GCC unroll 4
    for (uint32_t i = 0; i < count; ++i) *tail[lengths[i] & 15]++ = uint16_t(i);

    uint32_t n = 0, position = 0;
    table.LengthLimit[0] = 0;
    table.FirstPosition[0] = 0;
    for (uint32_t length = 1; length < 16; ++length) {
        uint32_t lengthCount = uint32_t(tail[length] - byLength[length]);
        n = 2 * (n + lengthCount);
        uint32_t limit = n << (15 - length);
        table.LengthLimit[length] = limit > 65535 ? 65535 : limit;
        table.FirstPosition[length] = position;
        if (lengthCount != 0)
            std::memcpy(table.SymbolList + position, byLength[length],
                        lengthCount * sizeof(uint16_t));
        position += lengthCount;
    }
    table.SymbolCount = count;
}

// The second-level lookups of MainRun from slot `top` on, where every peek
// begins a code word longer than kFastBits. Each slot gets a lookup as wide
// as the longest word its peeks begin takes bits beyond kFastBits (the
// length of its last peek's word: lengths grow with the peek), at most 5, so
// that every peek of one of its slots has the same word; the word and its
// symbol are the comparison tree's (always a main symbol: the code's list
// holds nothing else, not even past its end, where a peek beyond the words
// of an incomplete code finds what an earlier main code left). On binaries
// about 1 % of the main symbols have such long words, which the tree would
// decide after a mispredicted branch and a chain of comparisons.
void FillMainRunLong(const HuffmanTable& table, uint32_t top) {
    constexpr uint32_t kSlots = 1u << kFastBits;
    constexpr uint32_t kPeekBits = 16 - kFastBits; // peek bits below a slot's
    uint32_t used = 0;
    for (uint32_t i = top; i < kSlots; ++i) {
        uint32_t first = i << kPeekBits;
        uint32_t width = CodeLength(table, first | ((1u << kPeekBits) - 2)) - kFastBits;
        uint32_t count = 1u << width;
        // Out of room: this slot and those after it stay 0 for the tree.
        if (used + count > kMainRunLongSlots) break;
        uint32_t* slot = Decoder.MainRunLong + used;
        for (uint32_t x = 0; x < count; ++x) {
            uint32_t peek = first | x << (kPeekBits - width);
            uint32_t length = CodeLength(table, peek);
            slot[x] = kMainRunBase[SymbolAt(table, peek, length)] + length;
        }
        Decoder.MainRun[i] = (kFastBits + width) | (count - 1) << 8 | used << 16 | kRunLongCodes;
        used += count;
    }
}
static_assert(kMaxCodeLength - kFastBits <= 5 && kMainRunLongSlots < (1u << 16));

// The three codes of a normal block, each with its direct lookup and run
// lookup.
void BuildNormalCodes(const uint8_t* lengths) {
    BuildCode(lengths, kMainCodeCount, Decoder.MainCodes);
    uint32_t top = FillLookups<kFastBits>(Decoder.MainCodes, Decoder.MainCodes.Fast,
                                          Decoder.MainRun, kMainRunBase.data());
    if (top < (1u << kFastBits)) FillMainRunLong(Decoder.MainCodes, top);
    lengths += kMainCodeCount;
    BuildCode(lengths, kDistanceCodeCount, Decoder.DistanceCodes);
    FillLookups<kFastBits>(Decoder.DistanceCodes, Decoder.DistanceCodes.Fast, Decoder.DistanceRun,
                           kDistanceRunBase.data());
    lengths += kDistanceCodeCount;
    BuildCode(lengths, kRepeatLengthCodeCount, Decoder.RepeatLengthCodes);
    FillLookups<kFastBits>(Decoder.RepeatLengthCodes, Decoder.RepeatLengthCodes.Fast,
                           Decoder.RepeatLengthRun, kRepeatLengthRunBase.data());
}

// The bit position in InputBuffer, and back.
uint32_t BitPosition() { return Decoder.InPos * 8 + Decoder.BitOffset; }
void SetBitPosition(uint32_t pos) {
    Decoder.InPos = pos >> 3;
    Decoder.BitOffset = pos & 7;
}

// The next 57 bits or more from bit position `pos`, most significant bit
// first; the first 16 are PeekBits there. Reads 8 bytes at InPos, which
// stay inside the buffer with its tail below the refill points.
uint64_t PeekBits64(uint32_t pos) {
    return LoadBigEndian64(Decoder.InputBuffer + (pos >> 3)) << (pos & 7);
}
static_assert(kPreCodeSymbolRefill + 8 <= kInputSize + kInputTail);

// The `count` code lengths of a block through the pre-code (with its direct
// lookup `preFast`), each literal length added to its saved one. The bits
// come from a local cache, read again from the bit position only when fewer
// bits are left than a symbol with its extra bits may take, so that each
// symbol's lookup waits for one shift of the cache; the refill of the buffer
// happens at the same points as with PeekBits and SkipBits.
void ReadLengths(const uint16_t* preFast, uint32_t count, uint8_t* lengths) {
    constexpr uint32_t kSymbolBits = kMaxCodeLength + kPreZerosLongBits;
    uint32_t pos = BitPosition();
    uint64_t cache = 0;
    uint32_t avail = 0; // valid bits at the top of the cache
    auto skip = [&](uint32_t bits) {
        cache <<= bits;
        avail -= bits;
        pos += bits;
    };
    auto take = [&](uint32_t bits) {
        uint32_t v = uint32_t(cache >> (64 - bits));
        skip(bits);
        return v;
    };
    for (uint32_t i = 0; i < count;) {
        if (pos >> 3 > kPreCodeSymbolRefill) {
            SetBitPosition(pos);
            FillInput(false);
            pos = BitPosition();
            avail = 0;
        }
        if (avail < kSymbolBits) {
            cache = PeekBits64(pos);
            avail = 64 - (pos & 7);
        }
        uint32_t p, length;
        if (uint32_t f = preFast[cache >> (64 - kPreCodeFastBits)]; f != 0) {
            length = f >> 12;
            p = f & 0x1FF;
        } else {
            uint32_t peek = uint32_t(cache >> 48) & 0xFFFE;
            length = CodeLength(Decoder.PreCodes, peek);
            p = SymbolAt(Decoder.PreCodes, peek, length);
        }
        skip(length);
        if (p < kPreRepeatPrev) {
            lengths[i] = uint8_t((p + Decoder.SavedLengths[i]) & 15);
            ++i;
            continue;
        }
        uint32_t run;
        uint8_t value = 0;
        if (p == kPreRepeatPrev) {
            run = take(kPreRepeatPrevBits) + kPreRepeatPrevMin;
            // At position 0 there is no previous length: the run repeats 0.
            if (i > 0) value = lengths[i - 1];
        } else if (p == kPreZerosShort) {
            run = take(kPreZerosShortBits) + kPreZerosShortMin;
        } else {
            run = take(kPreZerosLongBits) + kPreZerosLongMin;
        }
        for (; run > 0 && i < count; --run) lengths[i++] = value;
    }
    SetBitPosition(pos);
}

} // namespace

void BuildHuffmanTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table) {
    BuildCode(lengths, count, table);
    FillDirectLookup<kFastBits>(table, table.Fast);
}

void ReadTableBlock() {
    if (Decoder.InPos > kTableBlockRefill) FillInput(false);

    uint32_t pos = BitPosition();
    uint64_t v = PeekBits64(pos);
    uint32_t header = uint32_t(v >> 62);
    Decoder.MultimediaMode = (header & kTableMultimediaBit) != 0;
    if ((header & kTableKeepLengthsBit) == 0)
        std::memset(Decoder.SavedLengths, 0, sizeof Decoder.SavedLengths);
    pos += 2;

    uint32_t lengthCount;
    if (Decoder.MultimediaMode) {
        Decoder.ChannelCount = uint32_t((v >> 60) & 3) + 1;
        if (Decoder.CurrentChannel >= Decoder.ChannelCount) Decoder.CurrentChannel = 0;
        pos += 2;
        lengthCount = kAudioCodeCount * Decoder.ChannelCount;
    } else {
        lengthCount = kTableLengthCount;
    }

    // The pre-code lengths: 19 of 4 bits, read 40 bits at a time.
    uint8_t preLengths[kPreCodeCount];
    for (uint32_t k = 0; k < kPreCodeCount; k += 10) {
        v = PeekBits64(pos);
        for (uint32_t j = k; j < k + 10 && j < kPreCodeCount; ++j) {
            preLengths[j] = uint8_t(v >> 60);
            v <<= 4;
            pos += 4;
        }
    }
    SetBitPosition(pos);
    // The pre-code serves a few hundred symbols: a small direct lookup of its
    // own (PreCodes.Fast stays all 0) is built in far fewer steps than a full
    // one and settles nearly every symbol without the comparison tree.
    BuildCode(preLengths, kPreCodeCount, Decoder.PreCodes);
    uint16_t preFast[1 << kPreCodeFastBits];
    FillDirectLookup<kPreCodeFastBits>(Decoder.PreCodes, preFast);

    uint8_t newLengths[kSavedLengthCount] = {};
    ReadLengths(preFast, lengthCount, newLengths);

    // A block that ran past the valid input is dropped.
    if (Decoder.InPos > Decoder.InputEnd) return;

    if (Decoder.MultimediaMode) {
        for (uint32_t ch = 0; ch < Decoder.ChannelCount; ++ch)
            BuildHuffmanTable(newLengths + kAudioCodeCount * ch, kAudioCodeCount,
                              Decoder.AudioCodes[ch]);
    } else {
        BuildNormalCodes(newLengths);
    }
    std::memcpy(Decoder.SavedLengths, newLengths, sizeof newLengths);
}

void ReadTrailingTables() {
    if (Decoder.InputEnd < Decoder.InPos + 5) return;
    if (Decoder.MultimediaMode) {
        if (DecodeSymbol(Decoder.AudioCodes[Decoder.CurrentChannel]) == kAudioSymbolTableBlock)
            ReadTableBlock();
    } else {
        if (DecodeSymbol(Decoder.MainCodes) == kSymbolTableBlock) ReadTableBlock();
    }
}

void EmitMatch20(uint32_t length, uint32_t distance) {
    RememberMatch(length, distance);
    CopyFromWindow(distance, length);
}

namespace {

// The main loop's hot state in locals (StepRegisters, decoder_state.h), with
// the bit cache and CrossDelta of this method.
//
// Bits are read from a 64-bit copy of the input from the current bit on
// (`cache`, `avail` bits of it valid), taken again from the buffer when fewer
// bits are left than the next reads need. The buffer changes only at a
// refill, and a copy never reaches past index 8191 (a step starts at index
// 8162 at most), so the copy always holds the bits PeekBits would see.
struct Registers : StepRegisters {
    uint64_t cache;
    uint32_t avail;
    int32_t cross; // CrossDelta

    void Load() {
        LoadPositions();
        cache = 0;
        avail = 0;
        cross = Decoder.CrossDelta;
    }
    void Save() const {
        SavePositions();
        Decoder.CrossDelta = cross;
    }
    // At least `count` bits (at most 57) available.
    void Need(uint32_t count) {
        if (avail >= count) return;
        uint64_t v;
        std::memcpy(&v, in + (bits >> 3), 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        cache = v << (bits & 7);
        avail = 64 - (bits & 7);
    }
    void Skip(uint32_t count) {
        cache <<= count;
        avail -= count;
        bits += count;
    }
    // `count` bits, 0 to 16; needs them available.
    uint32_t Extra(uint32_t count) {
        uint32_t v = uint32_t((cache >> 32) >> (32 - count));
        Skip(count);
        return v;
    }
    // A symbol; needs 16 bits available.
    uint32_t Symbol(const HuffmanTable& table) {
        uint32_t e = table.Fast[cache >> (64 - kFastBits)];
        if (e != 0) {
            Skip(e >> 12);
            return e & 0x1FF;
        }
        uint32_t v = uint32_t(cache >> 48) & 0xFFFE;
        uint32_t length = CodeLength(table, v);
        Skip(length);
        return SymbolAt(table, v, length);
    }
    // EmitMatch20 on the registers.
    void Match(uint8_t* window, uint32_t length, uint32_t distance) {
        RememberMatch(length, distance);
        remaining -= length;
        out = CopyMatch(window, out, distance, length) & kWindowMask;
    }

    // --- One symbol of each kind; each needs 16 + 5 bits available -------

    [[gnu::always_inline]] void Literal(uint8_t* window, uint32_t s) {
        window[out] = uint8_t(s);
        out += 1;
        remaining -= 1;
    }
    // Symbols 270-297: a length code, then a distance code.
    [[gnu::always_inline]] void LengthAndDistance(uint8_t* window, uint32_t s) {
        uint32_t k = s - kSymbolMatchFirst;
        uint32_t length = LengthBase[k] + 3 + Extra(LengthExtraBits[k]);
        Need(16 + 16);
        uint32_t d = Symbol(Decoder.DistanceCodes);
        uint32_t distance = DistanceBase[d] + 1 + Extra(DistanceExtraBits[d]);
        if (distance >= kLongDistance1) {
            ++length;
            if (distance >= kLongDistance2) ++length;
        }
        Match(window, length, distance);
    }
    // Symbols 257-260: recent distance 1-4 and a length from RepeatLengthCodes.
    [[gnu::always_inline]] void RecentDistance(uint8_t* window, uint32_t s) {
        uint32_t distance =
            Decoder.RecentDistances[(Decoder.RecentIndex - (s - kSymbolRecentFirst + 1)) & 3];
        Need(16 + 5);
        uint32_t k = Symbol(Decoder.RepeatLengthCodes);
        uint32_t length = LengthBase[k] + 2 + Extra(LengthExtraBits[k]);
        if (distance >= kRecentLongDistance) {
            ++length;
            if (distance >= kLongDistance1) {
                ++length;
                if (distance >= kLongDistance2) ++length;
            }
        }
        Match(window, length, distance);
    }
    // Symbols 261-268: length 2 at a near distance.
    [[gnu::always_inline]] void NearDistance(uint8_t* window, uint32_t s) {
        uint32_t n = s - kSymbolNearFirst;
        uint32_t distance = NearDistanceBase[n] + 1 + Extra(NearDistanceExtraBits[n]);
        Match(window, 2, distance);
    }
    // A table block: DecoderState is the decoder's again while it is read.
    // Returns the mode it sets.
    bool TableBlock() {
        Save();
        ReadTableBlock();
        Load();
        return Decoder.MultimediaMode;
    }
};

// The bytes a match of a long distance adds to its length: one from
// kLongDistance1 on and one more from kLongDistance2 on, indexed by
// distance >> 13 (both bounds are multiples of 2^13, and no distance exceeds
// 2^20). One load instead of two comparisons on the way to the copy.
constexpr auto kLongDistanceBonus = [] {
    std::array<uint8_t, (kWindowSize >> 13) + 1> bonus{};
    for (uint32_t i = 0; i < bonus.size(); ++i)
        bonus[i] = uint8_t((i << 13 >= kLongDistance1) + (i << 13 >= kLongDistance2));
    return bonus;
}();
static_assert(kLongDistance1 % (1u << 13) == 0 && kLongDistance2 % (1u << 13) == 0);

inline void Copy16(uint8_t* d, const uint8_t* s) {
    uint8_t v[16];
    std::memcpy(v, s, 16);
    std::memcpy(d, v, 16);
}

// How far before the end of the window every match of the run starts, so
// that CopyRun need not test its destination.
constexpr uint32_t kRunWindowTail = 64;
// The most literals a step of the run takes.
constexpr uint32_t kRunLiterals = 5;

// CopyMatch for the run, with the common matches copied by fixed pieces
// instead of byte loops: a match whose source and destination do not overlap
// (modulo the window) and whose source lies away from the window's ends (the
// destination does: kRunWindowTail). Up to 32 bytes (nearly all matches) it
// is one blend of two pieces, with no branch on the length; up to 64, four
// pieces, each pair of them the first and the last bytes of a part of the
// match, so that they cover it whatever its length; longer, a loop of 32-byte
// pieces. Every load stays inside the window: the source starts 32 bytes or
// more into it, and a long match is checked against its end.
[[gnu::always_inline]] inline void CopyRun(uint8_t* window, uint8_t* d, uint32_t distance,
                                           uint32_t length) {
    // The source's address, round the window when it lies before its start;
    // as a number, so that no pointer points outside the window.
    uintptr_t from = uintptr_t(d) - distance;
    if (from < uintptr_t(window)) from += kWindowSize;
    // Source and destination apart both ways round the window: the distance
    // is at least the length, and a source that wraps round to just ahead of
    // the destination (a distance within a match length of 2^20) lies 64 or
    // more ahead (the distance is at most 2^20 - 128 + length). Otherwise a
    // later piece would read bytes an earlier one has rewritten.
    if (distance - length <= kWindowSize - 128 &&
        from - (uintptr_t(window) + 32) <= kWindowSize - 96) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(from);
#if defined(__SSE2__) || defined(__ARM_NEON)
        if (length <= 32) {
            BlendCopy32(d, s, length);
            return;
        }
        uint8_t* more = d;
#else
        // Without vector registers a blend is a loop over its bytes: one
        // blend of 16 bytes, and matches of 17-32 bytes by the pieces as well,
        // the pieces a match does not need going to a scratch buffer.
        if (length <= 16) {
            BlendCopy16(d, s, length);
            return;
        }
        uint8_t scratch[64];
        uint8_t* more = length > 32 ? d : scratch + 32;
#endif
        if (length <= 64) {
            Copy16(d, s);
            Copy16(d + length - 16, s + length - 16);
            Copy16(more + 16, s + 16);
            Copy16(more + length - 32, s + length - 32);
            return;
        }
        // A longer match by 32-byte pieces, the last ending at its end, when
        // neither side reaches the end of the window and a source that wraps
        // round lies a whole match ahead (a nearer one would be read after
        // the pieces before have rewritten it).
        const uint8_t* end = window + kWindowSize;
        if (s + length <= end && d + length <= end && distance <= kWindowSize - length) {
            for (uint32_t i = 0; i + 32 < length; i += 32) {
                Copy16(d + i, s + i);
                Copy16(d + i + 16, s + i + 16);
            }
            Copy16(d + length - 32, s + length - 32);
            Copy16(d + length - 16, s + length - 16);
            return;
        }
    }
    CopyMatch(window, uint32_t(d - window), distance, length);
}

// Steps of the main loop at whose top StepTop would do nothing: the window
// position lies below the end of the window, before the first position that
// would ask for a flush, and within the bytes still owed; the bit position
// lies at or below `watch`. Both only move forward during a run (the output
// position without wrapping, the bit position without a refill), so each
// step compares two numbers instead of making StepTop's tests.
//
// Why it is fast: everything lives in locals of this one function (stores
// into the window may alias anything kept in memory, which would otherwise
// be stored and loaded again around every byte); the bit position and the
// bytes still owed are not counted per symbol but recovered at the end; and
// one lookup in MainRun, DistanceRun or RepeatLengthRun gives everything a
// symbol's bits decide (literal or kind, value or base, the bits to skip with
// the extra bits included), so the next lookup waits only for one shift.
//
// A symbol the run does not take (a table block, a repeat of an empty match)
// is left unread for the regular step. Returns false when it took no step.
[[gnu::always_inline]] inline bool DecodeRunSteps(Registers& caller, uint32_t flushed,
                                                  uint8_t* window) {
    const uint32_t start = caller.out;
    // The last output position before a flush would be asked for: the free
    // bytes before FlushedPos drop below kFlushMargin at FlushedPos - 269.
    int64_t last = int64_t(start) + ((flushed - (kFlushMargin - 1) - start) & kWindowMask) - 1;
    // A step starts kRunLiterals - 1 or more short of `last`, so a match
    // starts at least kRunWindowTail before the end of the window, as CopyRun
    // needs; the regular steps take the last bytes before the end.
    constexpr uint32_t kRunEnd = kWindowSize - kRunWindowTail - (kRunLiterals - 1);
    if (last > int64_t(kRunEnd)) last = kRunEnd;
    if (last > int64_t(start) + caller.remaining) last = int64_t(start) + caller.remaining;
    // The output position as a pointer, and the last at which a step starts.
    const int64_t stop = last - (kRunLiterals - 1);
    if (stop < int64_t(start)) return false;
    uint8_t* o = window + start;
    const uint8_t* const oStop = window + stop;

    // The bit cache: its top `avail` bits (at most 63) are the next bits of
    // input, and the bits below them are zero or the bits that follow; `p`
    // is the byte just past the counted bits, so the bit position is
    // 8 * (p - in) - avail. A refill ORs the 8 bytes at p into place below
    // the counted bits and counts the whole bytes that fit: the bits already
    // there stay put, and the load waits only for p, not for the bits taken
    // since the last refill.
    const uint8_t* in = caller.in;
    uint32_t bits = caller.bits;
    const uint8_t* p = in + (bits >> 3) + 7;
    uint64_t cache = LoadBigEndian64(in + (bits >> 3)) << (bits & 7);
    uint32_t avail = 56 - (bits & 7);
    // Every symbol of the run must start at or below watch, as at the top of
    // a regular step: each literal of a step is a step of its own there, and
    // the last of kRunLiterals starts up to kRunLiteralReach bytes after the
    // step's first symbol (whose word may be a long one), which lies below
    // p. So a step starts only while p does not pass this: a little early at
    // the end of the buffer, where the regular steps take over until the
    // refill, and at the end of the packed data, where they end the entry at
    // the right symbol.
    constexpr uint32_t kRunLiteralReach = (kMaxCodeLength + (kRunLiterals - 2) * kFastBits + 7) / 8;
    const uint32_t watchByte = caller.watch >> 3;
    const uint8_t* const pLast =
        in + (watchByte > kRunLiteralReach ? watchByte - kRunLiteralReach : 0);
    auto reload = [&] {
        cache |= LoadBigEndian64(p) >> avail;
        p += (avail ^ 63) >> 3;
        avail |= 56;
    };
    auto skip = [&](uint32_t count) {
        cache <<= count;
        avail -= count;
    };
    auto take = [&](uint32_t count) {
        uint32_t v = uint32_t((cache >> 32) >> (32 - count));
        skip(count);
        return v;
    };
    // The last `mask`-wide part of the first `count` bits.
    auto tail = [&](uint32_t count, uint32_t mask) {
        return uint32_t(std::rotl(cache, int(count))) & mask;
    };
    auto treeSymbol = [&](const HuffmanTable& table) {
        uint32_t v = uint32_t(cache >> 48) & 0xFFFE;
        uint32_t length = CodeLength(table, v);
        skip(length);
        return SymbolAt(table, v, length);
    };
    auto fastSymbol = [&](const HuffmanTable& table) {
        uint32_t f = table.Fast[cache >> (64 - kFastBits)];
        if (f == 0) return treeSymbol(table);
        skip(f >> 12);
        return f & 0x1FF;
    };

    uint32_t recent[4];
    std::memcpy(recent, Decoder.RecentDistances, sizeof recent);
    uint32_t recentIndex = Decoder.RecentIndex & 3;
    uint32_t prevLength = Decoder.PrevMatchLength;
    uint32_t prevDistance = Decoder.PrevMatchDistance;

    // The main-table slot of the next step, looked up as soon as the bits
    // before it are taken: after a match before its copy, so the load runs
    // beside the copy and a mispredicted branch of the copy does not hold it
    // back. The cache holds 49 bits or more here.
    uint32_t e = Decoder.MainRun[cache >> (64 - kFastBits)];
    // Takes the literal of slot e and looks up the next slot.
    auto literal = [&] {
        cache <<= e & kRunBitsMask;
        avail -= e & kRunBitsMask;
        *o++ = uint8_t(e >> 16);
        e = Decoder.MainRun[cache >> (64 - kFastBits)];
    };
    // Records a match and copies it, with the next slot looked up first.
    auto emit = [&](uint32_t length, uint32_t distance) {
        e = Decoder.MainRun[cache >> (64 - kFastBits)];
        recent[recentIndex] = distance;
        recentIndex = (recentIndex + 1) & 3;
        prevLength = length;
        prevDistance = distance;
        // Long matches may pass the end of the window: the copy wraps, and the
        // position is left unwrapped, which ends the run; StepTop wraps it.
        CopyRun(window, o, distance, length);
        o += length;
    };
    for (;;) {
        if (p > pLast || o > oStop) break;
        // Every step starts with a refill, which leaves 56 bits or more:
        // enough for any step (a length code with its extra bits and a
        // distance code with its extra bits take 51 at most), so no later
        // test is needed, and no branch that the lengths of the codes would
        // make hard to predict. The slot of the step was looked up from the
        // bits before the refill: every step leaves kFastBits bits or more
        // (a match the lookups decode takes 46 at most), and those that might
        // not refill again at once, before their last lookup. A refill with
        // 56 bits or more left changes nothing.
        reload();
        if (e & kRunLiteral) {
            // A literal the run takes has a code of kFastBits bits at most,
            // but for the step's first (a second-level slot may be a
            // literal's), so the 56 bits of the refill cover kRunLiterals of
            // them, and the step top's tests hold for all of them (pLast
            // keeps the last one at or below watch, and the step started
            // kRunLiterals - 1 or more short of `last`). Anything else waits
            // for the next step, which starts from this slot. The literals
            // that continue the chain are laid out straight on, so that a
            // chain takes no jump until it ends (input of nearly only
            // literals runs whole chains).
            literal();
            if (e & kRunLiteral) [[likely]] {
                literal();
                if (e & kRunLiteral) [[likely]] {
                    literal();
                    if (e & kRunLiteral) [[likely]] {
                        literal();
                        if (e & kRunLiteral) [[likely]] {
                            literal();
                            if (avail < uint32_t(kFastBits)) [[unlikely]] {
                                reload();
                                e = Decoder.MainRun[cache >> (64 - kFastBits)];
                            }
                        }
                    }
                }
            }
            static_assert(kMaxCodeLength + (kRunLiterals - 1) * kFastBits <= 56 &&
                          kRunLiterals == 5);
            continue;
        }
        uint32_t length, distance;
        if (e & kRunLengthCode) {
            uint32_t count = e & kRunBitsMask;
            length = (e >> 16) + tail(count, (e >> 8) & 0x3F);
            skip(count);
        } else if (e & kRunRecent) {
            skip(e & kRunBitsMask);
            distance = recent[(recentIndex - (e >> 16)) & 3];
            uint32_t r = Decoder.RepeatLengthRun[cache >> (64 - kFastBits)];
            if (r != 0) {
                uint32_t count = r & kRunBitsMask;
                length = (r >> 16) + tail(count, (r >> 8) & 0x3F);
                skip(count);
            } else {
                uint32_t k = treeSymbol(Decoder.RepeatLengthCodes);
                length = LengthBase[k] + 2 + take(LengthExtraBits[k]);
            }
            length += (distance >= kRecentLongDistance) + kLongDistanceBonus[distance >> 13];
            emit(length, distance);
            continue;
        } else if (e & kRunLongCodes) {
            // A code word longer than kFastBits: its slot is the step's, and
            // the step starts again from it (the refill changes nothing).
            e = Decoder.MainRunLong[(e >> 16) + tail(e & 0x3F, (e >> 8) & 0x1F)];
            continue;
        } else if (e & kRunRepeatLast) {
            // The last match again; an empty one is left to the regular step.
            if (prevLength == 0) break;
            skip(e & kRunBitsMask);
            length = prevLength;
            distance = prevDistance;
            goto copy;
        } else {
            // The rarer symbols, and those the comparison tree decides.
            uint32_t s;
            uint32_t count = e & kRunBitsMask;
            if (count != 0) {
                s = e >> 16;
            } else {
                uint32_t v = uint32_t(cache >> 48) & 0xFFFE;
                count = CodeLength(Decoder.MainCodes, v);
                s = SymbolAt(Decoder.MainCodes, v, count);
            }
            if (s == kSymbolTableBlock || (s == kSymbolRepeatLast && prevLength == 0)) break;
            // Codes the comparison tree decides take up to 51 bits in all.
            skip(count);
            reload();
            if (s < 256) {
                *o++ = uint8_t(s);
                e = Decoder.MainRun[cache >> (64 - kFastBits)];
                continue;
            } else if (s >= kSymbolMatchFirst) {
                uint32_t k = s - kSymbolMatchFirst;
                length = LengthBase[k] + 3 + take(LengthExtraBits[k]);
            } else if (s == kSymbolRepeatLast) {
                length = prevLength;
                distance = prevDistance;
                goto copy;
            } else if (s < kSymbolNearFirst) {
                distance = recent[(recentIndex - (s - kSymbolRecentFirst + 1)) & 3];
                uint32_t k = fastSymbol(Decoder.RepeatLengthCodes);
                length = LengthBase[k] + 2 + take(LengthExtraBits[k]);
                length += (distance >= kRecentLongDistance) + kLongDistanceBonus[distance >> 13];
                goto copy;
            } else {
                uint32_t n = s - kSymbolNearFirst;
                distance = NearDistanceBase[n] + 1 + take(NearDistanceExtraBits[n]);
                length = 2;
                goto copy;
            }
        }
        // A length code's distance code.
        if (uint64_t d = Decoder.DistanceRun[cache >> (64 - kFastBits)]; d != 0) {
            uint32_t count = uint32_t(d) & 0xFFFF; // bits 6-15 are 0
            distance = uint32_t(d >> 32) + tail(count, uint32_t(d) >> 16);
            skip(count);
        } else {
            uint32_t k = treeSymbol(Decoder.DistanceCodes);
            distance = DistanceBase[k] + 1 + take(DistanceExtraBits[k]);
        }
        length += kLongDistanceBonus[distance >> 13];
    copy:
        emit(length, distance);
    }
    // Every step the run takes produces at least one byte.
    const uint32_t out = uint32_t(o - window);
    if (out == start) return false;
    std::memcpy(Decoder.RecentDistances, recent, sizeof recent);
    Decoder.RecentIndex = recentIndex;
    Decoder.PrevMatchLength = prevLength;
    Decoder.PrevMatchDistance = prevDistance;
    caller.bits = uint32_t(p - in) * 8 - avail;
    caller.cache = cache;
    caller.avail = avail;
    caller.remaining -= out - start;
    caller.out = out;
    return true;
}

[[gnu::noinline]] bool DecodeRun20(Registers& caller, uint32_t flushed, uint8_t* window) {
    return DecodeRunSteps(caller, flushed, window);
}

using RunFunction = bool (*)(Registers&, uint32_t, uint8_t*);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same run compiled for processors with the BMI2 shifts, which take the
// count from any register and leave the flags alone: the bit cache is shifted
// by a table's count several times a step, and without them each shift first
// moves its count into CL.
[[gnu::noinline, gnu::target("bmi2")]] bool DecodeRun20Bmi2(Registers& caller, uint32_t flushed,
                                                            uint8_t* window) {
    return DecodeRunSteps(caller, flushed, window);
}

RunFunction PickRun20() { return __builtin_cpu_supports("bmi2") ? DecodeRun20Bmi2 : DecodeRun20; }
#else
RunFunction PickRun20() { return DecodeRun20; }
#endif

RunFunction Run20 = nullptr; // PickRun20's choice, made at the first entry

// Start of an entry: the reset, the first fill and, when not solid, the
// first table block. RemainingUnpackedSize is taken one lower, so that the
// loop runs while at least one byte is still owed.
void BeginEntry20(uint8_t* window, bool solid) {
    Decoder.UnpackWindow = window;
    ResetDecoderState(solid);
    FillInput(true);
    if (!solid) ReadTableBlock();
    RemainingUnpackedSize -= 1;
}

// The main loop, with its hot state in the registers of this one function.
// Returns true when the stall guard ended the entry.
bool DecodeSymbols20(uint8_t* window) {
    Registers r;
    r.Load();
    uint32_t flushed = Decoder.FlushedPos;
    bool multimedia = Decoder.MultimediaMode;
    if (Run20 == nullptr) Run20 = PickRun20();
    const RunFunction run = Run20;
    while (r.remaining >= 0) {
        if (multimedia) {
            if (!DecodeAudioBytes(r, flushed, window)) break;
            multimedia = r.TableBlock();
        } else {
            if (!StepTop(r, flushed)) break;
            if (run(r, flushed, window)) continue;
            r.Need(16 + 5); // a symbol and a length's extra bits
            uint32_t s = r.Symbol(Decoder.MainCodes);
            if (s < 256) {
                r.Literal(window, s);
                continue;
            }
            if (s >= kSymbolMatchFirst) {
                r.LengthAndDistance(window, s);
                continue;
            }
            if (s == kSymbolTableBlock) {
                multimedia = r.TableBlock();
            } else if (s == kSymbolRepeatLast) {
                // The last match again, which may be empty.
                uint32_t length = Decoder.PrevMatchLength;
                r.Match(window, length, Decoder.PrevMatchDistance);
                if (length != 0) continue;
            } else if (s < kSymbolNearFirst) {
                r.RecentDistance(window, s);
                continue;
            } else {
                r.NearDistance(window, s);
                continue;
            }
        }
        // Nothing produced: a cycle of such steps would never end.
        r.Save();
        if (StallDetected()) return true;
    }
    // A run's last copy may leave the position past the end of the window.
    r.out &= kWindowMask;
    r.Save();
    return false;
}

// End of an entry: a table block the encoder put at the end is read for the
// next solid entry, and the window is flushed. After a read past the input
// no trailing block is found (InputEnd lies behind InPos) and only the flush
// remains.
void EndEntry20(bool stalled) {
    if (stalled) RemainingUnpackedSize = -1;
    ReadTrailingTables();
    FlushWindow();
}

} // namespace

void SelectRun20(bool anyProcessor) { Run20 = anyProcessor ? DecodeRun20 : PickRun20(); }

} // namespace decode

void DecodeMethod20(uint8_t* window, bool solid) {
    using namespace decode;
    BeginEntry20(window, solid);
    bool stalled = DecodeSymbols20(window);
    EndEntry20(stalled);
}
