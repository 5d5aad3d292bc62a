// The decoders' shared, persistent state and the operations both methods use:
// bit input, window flushing and match copying.
//
// DecoderState is one object for the whole run. It starts with every field
// zero, is never cleared between entries, and a solid entry continues whatever
// the previous entry left in it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "installer/format/method_tables.h"
#include "installer/decode/packed_io.h"
#include "installer/format/multimedia_predictor.h"

namespace decode {

inline constexpr uint32_t kInputSize = 8192;
inline constexpr uint32_t kInputCarry = 32;                        // bytes kept at a refill
inline constexpr uint32_t kInputRefill = kInputSize - kInputCarry; // 8160
// The bit reader loads four bytes where a peek needs three, so a peek at the
// last possible position (8189) touches index 8192. These zeroed bytes behind
// the buffer are never written and never reach a result.
inline constexpr uint32_t kInputTail = 8;

// Refill points: the position above which a refill happens.
inline constexpr uint32_t kMainLoopRefill = 8162;
inline constexpr uint32_t kTableBlockRefill = 8167;
inline constexpr uint32_t kPreCodeSymbolRefill = 8187;

// A flush happens when fewer than this many bytes are free before FlushedPos.
inline constexpr uint32_t kFlushMargin = 270;

// Width of the direct lookup on the top bits of a peek.
inline constexpr int kFastBits = 10;

// Room for MainRun's second-level lookups: four times what the codes of
// binaries and audio take (up to about 230 slots). The lookups of a code
// that would need more stop where the room ends, and the comparison tree
// decides the rest.
inline constexpr uint32_t kMainRunLongSlots = 1024;

// A canonical prefix code. SymbolList is sized for the largest code; a table
// built for Count symbols uses the first Count slots.
struct HuffmanTable {
    uint32_t SymbolCount;
    uint32_t LengthLimit[16];
    uint32_t FirstPosition[16];
    uint16_t SymbolList[kMainCodeCount];
    // Derived from the fields above by BuildHuffmanTable: for each value of the
    // top kFastBits bits of a peek whose code length is known from those bits
    // alone, the decoded symbol (bits 0-8) and the code length (bits 12-15).
    // 0: the comparison tree decides.
    uint16_t Fast[1 << kFastBits];
};

struct DecoderState {
    uint8_t* UnpackWindow;
    uint32_t OutPos;
    uint32_t FlushedPos;
    // Not part of the format: which bytes of the window a non-solid entry has
    // to clear. Since the last clear of ClearedWindow, decoding has written
    // at most the positions below WindowDirtyEnd (writes start at 0 after a
    // clear and move forward; a wrap makes it the whole window); the rest
    // still holds zeros. A window the decoders did not clear is cleared whole.
    uint8_t* ClearedWindow;
    uint32_t WindowDirtyEnd;

    uint8_t InputBuffer[kInputSize + kInputTail];
    uint32_t InPos;
    uint32_t BitOffset;
    // Index just past the last packed byte in InputBuffer. A refill moves it
    // down with InPos, so InPos > InputEnd always means the decoder has read
    // beyond the entry's packed data.
    uint32_t InputEnd;

    uint32_t RecentDistances[4];
    uint32_t RecentIndex;
    uint32_t PrevMatchLength;
    uint32_t PrevMatchDistance;

    // Method 2.0 codes and modes.
    uint8_t SavedLengths[kSavedLengthCount];
    bool MultimediaMode;
    uint32_t ChannelCount;
    uint32_t CurrentChannel;
    HuffmanTable PreCodes;
    HuffmanTable MainCodes;
    HuffmanTable DistanceCodes;
    HuffmanTable RepeatLengthCodes;
    HuffmanTable AudioCodes[4];
    // Derived from the codes of a normal block whenever a table block builds
    // them: the same direct lookups, each slot with everything its symbol's
    // bits decide, for the method 2.0 main loop (method20.cpp).
    uint32_t MainRun[1 << kFastBits];
    // Second-level lookups of MainRun for the code words longer than
    // kFastBits, one per slot whose peeks all begin such words (method20.cpp).
    uint32_t MainRunLong[kMainRunLongSlots];
    uint64_t DistanceRun[1 << kFastBits];
    uint32_t RepeatLengthRun[1 << kFastBits];

    // Multimedia predictor.
    ChannelPredictor ChannelPredictors[4];
    int32_t CrossDelta;

    // Method 1.5 adaptive state.
    uint32_t FlagByte;
    int32_t FlagBitsLeft;
    bool LiteralRunMode;
    uint32_t RepeatCount;
    uint32_t LiteralStreak;
    uint32_t ShortLenAdjust;
    uint32_t ShortLenAverage;
    uint32_t LongLenAverage;
    uint32_t ZeroLenAverage;
    uint32_t LiteralPlaceAverage;
    uint32_t DistancePlaceAverage;
    uint32_t LongDistanceThreshold;
    uint32_t LongMatchPriority;
    uint32_t LiteralPriority;
    uint32_t LiteralUsage[256];
    uint32_t LiteralUsageStarts[256];
    uint32_t ShortDistanceOrder[256];
    uint32_t LongDistanceUsage[256];
    uint32_t LongDistanceUsageStarts[256];
    uint32_t FlagUsage[256];
    uint32_t FlagUsageStarts[256];

    // Not part of the format: set when a refill got no bytes, after which the
    // buffer never changes again in this entry (see stall_guard.h).
    bool InputExhausted;
    uint64_t InputGeneration; // counts refills that delivered bytes

    // Set when a step of this entry began with InPos past InputEnd: the
    // entry was ended there and is damaged (DecodeReadPastInput).
    bool ReadPastInput;
};

// The one instance. Static storage, so it starts all zero.
extern DecoderState Decoder;

// --- Bit input -------------------------------------------------------------

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// The next 16 bits of input, most significant bit first. Equivalent to taking
// the three bytes at InPos as a 24-bit number and shifting it right by
// 8 - BitOffset; the fourth byte loaded is shifted out.
inline uint32_t PeekBits() {
    return (LoadBigEndian32(Decoder.InputBuffer + Decoder.InPos) << Decoder.BitOffset) >> 16;
}

inline void SkipBits(uint32_t count) {
    Decoder.BitOffset += count;
    Decoder.InPos += Decoder.BitOffset >> 3;
    Decoder.BitOffset &= 7;
}

// First fill (first = true): up to 8192 bytes to the start of the buffer.
// Refill: keep the last 32 bytes, read up to 8160 behind them.
void FillInput(bool first);

// --- Window ------------------------------------------------------------------

// Start of an entry: the bit position always, the rest only when not solid.
// The window is cleared only where the entries since its last clear wrote.
void ResetDecoderState(bool solid);

// Hands the window bytes from FlushedPos up to OutPos to WriteUnpackedBytes,
// in two pieces when the window has wrapped.
void FlushWindow();

// A match becomes the last match and enters the recent distances. RecentIndex
// is kept below 4: only its value modulo 4 is ever used, and a counter that
// grew without bound would keep an unproductive cycle from ever repeating the
// decoder state (stall_guard.h).
inline void RememberMatch(uint32_t length, uint32_t distance) {
    Decoder.RecentDistances[Decoder.RecentIndex & 3] = distance;
    Decoder.RecentIndex = (Decoder.RecentIndex + 1) & 3;
    Decoder.PrevMatchLength = length;
    Decoder.PrevMatchDistance = distance;
}

// Copies Length bytes from Distance back, byte by byte in effect (an
// overlapping copy repeats its pattern), and counts them off
// RemainingUnpackedSize.
void CopyFromWindow(uint32_t distance, uint32_t length);

// The copy itself: `length` bytes to window position `dst` (below 2^20) from
// `distance` back, all positions modulo 2^20, with the result of a
// byte-by-byte copy. Returns the position after the copy.
uint32_t CopyInWindow(uint8_t* window, uint32_t dst, uint32_t distance, uint32_t length);

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// 16 or 32 bytes from kPrefixMask + 32 - n: n bytes 0xFF, then zeros.
alignas(64) inline constexpr auto kPrefixMask = [] {
    std::array<uint8_t, 64> mask{};
    for (int i = 0; i < 32; ++i) mask[i] = 0xFF;
    return mask;
}();

// Copies `length` bytes (at most 16) from `s` to `d` without a branch on the
// length, as one 16-byte blend: the 16 bytes at d get the first `length`
// bytes of s and keep their own after them, so that the window stays as a
// byte-by-byte copy leaves it (a later entry may read the bytes past the
// copy). Both loads come before the store, so the source may overlap the
// destination's bytes past the copy but not the copied ones; all 16 bytes at
// s and at d must lie inside the window.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline void BlendCopy16(uint8_t* d, const uint8_t* s, uint32_t length) {
    Bytes16 from, to, mask;
    std::memcpy(&from, s, 16);
    std::memcpy(&to, d, 16);
    std::memcpy(&mask, kPrefixMask.data() + 32 - length, 16);
    to = (from & mask) | (to & ~mask);
    std::memcpy(d, &to, 16);
}

// BlendCopy16 for up to 32 bytes, as two blends whose loads all come before
// the stores; all 32 bytes at s and at d must lie inside the window.
[[gnu::always_inline]] inline void BlendCopy32(uint8_t* d, const uint8_t* s, uint32_t length) {
    Bytes16 from0, from1, to0, to1, mask0, mask1;
    std::memcpy(&from0, s, 16);
    std::memcpy(&from1, s + 16, 16);
    std::memcpy(&to0, d, 16);
    std::memcpy(&to1, d + 16, 16);
    const uint8_t* mask = kPrefixMask.data() + 32 - length;
    std::memcpy(&mask0, mask, 16);
    std::memcpy(&mask1, mask + 16, 16);
    to0 = (from0 & mask0) | (to0 & ~mask0);
    to1 = (from1 & mask1) | (to1 & ~mask1);
    std::memcpy(d, &to0, 16);
    std::memcpy(d + 16, &to1, 16);
}

// The common case of CopyInWindow, inline: neither side reaches the end of the
// window. Falls back to CopyInWindow otherwise.
inline uint32_t CopyMatch(uint8_t* window, uint32_t dst, uint32_t distance, uint32_t length) {
    uint32_t gap = distance & kWindowMask;
    if (gap < 8 || gap > dst || dst + length > kWindowSize)
        return CopyInWindow(window, dst, distance, length);
    uint8_t* d = window + dst;
    const uint8_t* s = d - gap;
    if (length <= 16 && gap >= length) {
        // No overlap: two pieces that may overlap each other.
        if (length >= 8) {
            uint64_t a = Load64(s), b = Load64(s + length - 8);
            Store64(d, a);
            Store64(d + length - 8, b);
        } else if (length >= 4) {
            uint32_t a = Load32(s), b = Load32(s + length - 4);
            Store32(d, a);
            Store32(d + length - 4, b);
        } else {
            for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
        }
        return dst + length;
    }
    if (length < 8) {
        for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
        return dst + length;
    }
    // Every 8-byte piece reads bytes at least 8 behind it, all final by then;
    // the last piece ends exactly at the end and rewrites final bytes.
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) Store64(d + i, Load64(s + i));
    if (i < length) Store64(d + length - 8, Load64(s + length - 8));
    return dst + length;
}

// The read-past test made at the top of every step of both main loops, after
// the refill: the decoder has taken bits from beyond the last packed byte.
// Streams an encoder writes never get there (their last step ends inside
// their data), so such an entry is damaged; it is ended at once rather than
// decoded on over stale buffer contents until its size is used up.
inline bool PastInputEnd(uint32_t inPos) { return inPos > Decoder.InputEnd; }

// The hot state both main loops keep in locals: stores into the window may
// alias any global, so state kept in DecoderState would be reloaded after
// every byte. Each method's registers add their own to these; their Save()
// puts everything back before anything else looks at DecoderState, their
// Load() takes it up again.
struct StepRegisters {
    const uint8_t* in;
    uint32_t bits; // InPos * 8 + BitOffset
    uint32_t out;  // OutPos
    int64_t remaining;
    // The refill test and the read-past test at the top of a step both ask
    // whether InPos lies above a bound; `watch` is the last bit of the lower
    // of the two, so a step pays one comparison of its bit position for both.
    uint32_t watch;

    void LoadPositions() {
        in = Decoder.InputBuffer;
        bits = Decoder.InPos * 8 + Decoder.BitOffset;
        out = Decoder.OutPos;
        remaining = RemainingUnpackedSize;
        watch = (Decoder.InputEnd < kMainLoopRefill ? Decoder.InputEnd : kMainLoopRefill) * 8 + 7;
    }
    void SavePositions() const {
        Decoder.InPos = bits >> 3;
        Decoder.BitOffset = bits & 7;
        Decoder.OutPos = out;
        RemainingUnpackedSize = remaining;
    }
};

// The top of every step of a main loop, on its registers and FlushedPos kept
// in `flushed`: the window position wraps, the input is refilled, an entry
// whose bits ran past its packed data ends (false), and the window is flushed
// when the next step might overwrite bytes not yet written out. The method
// 1.5 loop writes the same checks out: through this function GCC allocates
// that loop's registers less well (half a percent more instructions per
// byte, measured with callgrind), while the method 2.0 loop gains by it.
template <class Registers>
[[gnu::always_inline]] inline bool StepTop(Registers& r, uint32_t& flushed) {
    r.out &= kWindowMask;
    if (r.bits > r.watch) {
        if ((r.bits >> 3) > kMainLoopRefill) {
            r.Save();
            FillInput(false);
            r.Load();
        }
        if (PastInputEnd(r.bits >> 3)) {
            Decoder.ReadPastInput = true;
            return false;
        }
    }
    if (((flushed - r.out) & kWindowMask) < kFlushMargin && flushed != r.out) {
        r.Save();
        FlushWindow();
        flushed = Decoder.FlushedPos;
    }
    return true;
}

} // namespace decode
