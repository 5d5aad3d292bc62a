// The multimedia mode's bytes: the predictor of installer/format applied to
// the decoded deltas.
#pragma once

#include <cstdint>
#include <utility>

#include "installer/decode/decoder_state.h"

namespace decode {

// One byte of channel record `r` for the decoded delta 0-255; `cross` is
// CrossDelta, read and updated. The delta is subtracted from the prediction.
inline uint8_t PredictAudioByte(ChannelPredictor& r, int32_t& cross, uint32_t delta) {
    int32_t value = PredictByte(r, cross) - int32_t(delta);
    AdaptPredictor(r, cross, delta, value);
    return uint8_t(value);
}

// The error term of each delta, 8 times the delta as a signed byte, in all
// eight lanes: one load instead of a sign extension and a broadcast.
struct AudioErrorLanes {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    Lanes of[256];
    constexpr AudioErrorLanes() : of{} {
        for (int d = 0; d < 256; ++d) {
            int16_t e = int16_t((d < 128 ? d : d - 256) * 8);
            of[d] = Lanes{e, e, e, e, e, e, e, e};
        }
    }
};
inline constexpr AudioErrorLanes kAudioErrorLanes;

// A channel record as the decoder's main loop keeps it: the same predictor
// as PredictAudioByte, with the history, four of the weights and the error
// sums in 16-bit lanes.
//
// The byte's own chain is short: of the sum only the cross term waits for
// the byte before (a multiply, an add, a shift and a sign extension from one
// cross delta to the next); the history part comes from this channel's
// previous byte and is one multiply-add of lanes. The output byte and the new
// PrevDelta both follow from q = (history part + Weight5 * cross) >> 3, as
// 8 * LastByte adds exactly LastByte to it: the byte is (LastByte + q) & 0xFF
// minus the delta, PrevDelta is q minus the delta as a signed byte.
//
// Every lane stays in range: history values are within -255..255 and weights
// within -17..16, so each product fits 16 bits and the multiply-add its 32.
// An error term is below 1280 (E is at most 1024 away from 0, a history
// value or the cross delta at most 255) and the sums restart every 32 bytes
// of the channel, so a sum stays below 32 * 1280 < 65536 and fits a lane.
struct AudioChannel {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    typedef uint16_t Sums __attribute__((vector_size(16)));
    typedef int32_t Words __attribute__((vector_size(16)));
    typedef int64_t Halves __attribute__((vector_size(16)));

    // Delta1, -Delta2, -Delta3, -Delta4 as the last byte used them; lanes
    // 4-7 are 0.
    Lanes History;
    // Weight1, -Weight2, -Weight3, -Weight4 against History; lanes 4-7 are 0.
    Lanes Weights;
    // |E - h| for the lanes h of History and the cross delta: sums 1, 4, 6,
    // 8, -, 0, 9, 10; and |E + h|: sums 2, 3, 5, 7 (the other lanes unused).
    Sums Minus, Plus;
    // PrevDelta in the low half and its negation in the high one, as lanes 0
    // and 1 of the next history (see Pair).
    uint32_t PrevPair;
    int32_t Weight1, Weight2, Weight3, Weight4, Weight5;
    uint32_t SampleCount;
    int32_t LastByte;

    // A delta d as two 16-bit lanes: d, then -d.
    static uint32_t Pair(int32_t d) { return uint32_t(uint16_t(d)) * 0xFFFF0001u; }

    void SetWeights() {
        Weights = Lanes{
            int16_t(Weight1), int16_t(-Weight2), int16_t(-Weight3), int16_t(-Weight4), 0, 0, 0, 0};
    }
    void Load(const ChannelPredictor& r) {
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        SetWeights();
        History = Lanes{int16_t(r.Delta1),
                        int16_t(-r.Delta2),
                        int16_t(-r.Delta3),
                        int16_t(-r.Delta4),
                        0,
                        0,
                        0,
                        0};
        PrevPair = Pair(r.PrevDelta);
        SampleCount = r.SampleCount;
        LastByte = r.LastByte;
        const uint32_t* s = r.ErrorSums;
        Minus = Sums{uint16_t(s[1]), uint16_t(s[4]), uint16_t(s[6]), uint16_t(s[8]), 0,
                     uint16_t(s[0]), uint16_t(s[9]), uint16_t(s[10])};
        Plus = Sums{uint16_t(s[2]), uint16_t(s[3]), uint16_t(s[5]), uint16_t(s[7]), 0, 0, 0, 0};
    }
    // The sums in the order of ChannelPredictor::ErrorSums.
    void StoreSums(uint32_t* s) const {
        const uint32_t sums[11] = {Minus[5], Minus[0], Plus[0],  Plus[1],  Minus[1], Plus[2],
                                   Minus[2], Plus[3],  Minus[3], Minus[6], Minus[7]};
        for (int k = 0; k < 11; ++k) s[k] = sums[k];
    }
    void Save(ChannelPredictor& r) const {
        r.Weight1 = Weight1, r.Weight2 = Weight2, r.Weight3 = Weight3, r.Weight4 = Weight4;
        r.Weight5 = Weight5;
        r.Delta1 = History[0], r.Delta2 = -History[1], r.Delta3 = -History[2];
        r.Delta4 = -History[3];
        r.PrevDelta = int16_t(uint16_t(PrevPair));
        r.SampleCount = SampleCount;
        r.LastByte = LastByte;
        StoreSums(r.ErrorSums);
    }

    // Lanes 0 and 1 of a (the two 16-bit lanes of the word) summed products.
    [[gnu::always_inline]] static int32_t Dot(Lanes a, Lanes b) {
#if defined(__SSE2__)
        Words m = __builtin_ia32_pmaddwd128(a, b);
        return m[0] + m[1];
#else
        Lanes m = a * b;
        return m[0] + m[1] + m[2] + m[3];
#endif
    }
    [[gnu::always_inline]] static Sums Distance(Lanes a, Lanes b) {
        Lanes d = a - b;
        Lanes n = b - a;
        return Sums(d > n ? d : n);
    }

    // PredictByte, the subtraction and AdaptPredictor in one. `cross` is
    // CrossDelta and `crossLanes` the pair of it in lanes 6 and 7; both
    // become this byte's PrevDelta. An uncounted byte leaves SampleCount to
    // the caller, who knows it is not an adaptation point.
    template <bool Counted>
    [[gnu::always_inline]] uint8_t Byte(int32_t& cross, Lanes& crossLanes, uint32_t delta) {
        // The history shifts by one lane; the new Delta1 is PrevDelta and
        // the new -Delta2 is the old Delta1 minus PrevDelta.
        Lanes h = Lanes(Halves(History) << 16) + Lanes(Words{int32_t(PrevPair), 0, 0, 0});
        History = h;
        int32_t part = Dot(h, Weights);

        Lanes e = kAudioErrorLanes.of[delta];
        Lanes g = h + crossLanes;
        Minus += Distance(e, g);
        Plus += Distance(e, -g);

        int32_t q = (part + Weight5 * cross) >> 3;
        int32_t value = ((LastByte + q) & 0xFF) - int32_t(delta);
        int32_t prev = int8_t(uint8_t(q - int32_t(delta)));
        cross = prev;
        uint32_t pair = Pair(prev);
        PrevPair = pair;
        crossLanes = Lanes(Words{0, 0, 0, int32_t(pair)});
        LastByte = value;
        if (Counted) {
            SampleCount += 1;
            if ((SampleCount & 31) == 0) Adapt();
        }
        return uint8_t(value);
    }

    // Every 32nd byte: the weight of the candidate with the smallest sum
    // moves, as in AdaptPredictor, and the sums restart.
    [[gnu::noinline]] void Adapt() {
        ChannelPredictor r{};
        r.Weight1 = Weight1, r.Weight2 = Weight2, r.Weight3 = Weight3, r.Weight4 = Weight4;
        r.Weight5 = Weight5;
        StoreSums(r.ErrorSums);
        MoveWeight(r);
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        SetWeights();
        Minus = Sums{};
        Plus = Sums{};
    }
};

// --- The multimedia loop ------------------------------------------------------
//
// Written against the method 2.0 loop's registers (method20.cpp), which give
// StepTop's contract (StepRegisters with Save and Load) and: Need(count) to
// have `count` bits available, Symbol(table) to decode one symbol with 16 bits
// available, `cross` (CrossDelta), `out` and `remaining`.

// The multimedia mode's loop for N channels. The channel of a byte is a
// constant of its code (one round decodes a byte of every channel in turn),
// so each channel's predictor record `p[C]` lives in a local of the caller
// rather than in DecoderState. The records' address escapes to Adapt; they
// are kept apart from this object, which refers to the registers, so that
// the registers stay in registers and only the records are read back after
// a window store. Ends at the end of the entry, at a step that ends it, or after
// reading a table block's symbol; CurrentChannel and the records are back in
// DecoderState then.
template <uint32_t N, class Registers>
struct AudioLoop {
    Registers& r;
    uint32_t& flushed;
    uint8_t* window;
    AudioChannel (&p)[N];
    AudioChannel::Lanes crossLanes{};
    uint32_t channel = 0; // where the loop stopped
    bool tableBlock = false;

    // One byte of channel C; false ends the loop. `Checked` bytes begin
    // with the top of a step and count the channel's byte; the others lie
    // inside a stretch that Room() has found free of everything the top of a
    // step would do and of adaptation points, and are counted by the loop.
    template <uint32_t C, bool Checked>
    [[gnu::always_inline]] bool Byte() {
        if (Checked && (r.remaining < 0 || !StepTop(r, flushed))) {
            channel = C;
            return false;
        }
        r.Need(16);
        uint32_t d = r.Symbol(Decoder.AudioCodes[C]);
        if (d == kAudioSymbolTableBlock) {
            channel = C;
            tableBlock = true;
            return false;
        }
        window[r.out] = p[C].template Byte<Checked>(r.cross, crossLanes, d);
        r.out += 1;
        r.remaining -= 1;
        return true;
    }
    template <bool Checked, uint32_t... C>
    [[gnu::always_inline]] bool Round(std::integer_sequence<uint32_t, C...>) {
        return (Byte<C, Checked>() && ...);
    }
    // The first round begins at channel `start`.
    template <uint32_t... C>
    [[gnu::always_inline]] bool FirstRound(uint32_t start, std::integer_sequence<uint32_t, C...>) {
        return ((C < start || Byte<C, true>()) && ...);
    }
    // How many bytes from here on find the top of a step with nothing to do:
    // at least one byte still owed, the window position below its end, the
    // input short of the refill and read-past bound (a code is at most 15
    // bits), and the window not due for a flush (a flush is due while the
    // bytes free before FlushedPos are 1 to kFlushMargin - 1).
    [[gnu::always_inline]] uint32_t Room() const {
        if (r.remaining < 0 || r.out >= kWindowSize || r.bits > r.watch) return 0;
        uint32_t room = kWindowSize - r.out;
        if (int64_t(room) > r.remaining + 1) room = uint32_t(r.remaining + 1);
        uint32_t input = (r.watch - r.bits) / 15 + 1;
        if (input < room) room = input;
        uint32_t free = (flushed - r.out) & kWindowMask;
        uint32_t flush = free == 0              ? kWindowSize - kFlushMargin + 1
                         : free >= kFlushMargin ? free - kFlushMargin + 1
                                                : 0;
        return flush < room ? flush : room;
    }
    // Rounds before the next adaptation point of any channel: a channel
    // whose count is at 31 modulo 32 adapts at its next byte.
    [[gnu::always_inline]] uint32_t RoundsToAdapt() const {
        uint32_t rounds = 31;
        for (uint32_t c = 0; c < N; ++c) {
            uint32_t left = 31 - (p[c].SampleCount & 31);
            if (left < rounds) rounds = left;
        }
        return rounds;
    }
    // True when a table block's symbol ended the loop. Whole rounds run
    // unchecked and uncounted while Room() and the adaptation points allow
    // them, one checked round otherwise (it refills, flushes, wraps, ends or
    // adapts).
    [[gnu::always_inline]] bool Run() {
        for (uint32_t c = 0; c < N; ++c) p[c].Load(Decoder.ChannelPredictors[c]);
        crossLanes =
            AudioChannel::Lanes(AudioChannel::Words{0, 0, 0, int32_t(AudioChannel::Pair(r.cross))});
        constexpr auto channels = std::make_integer_sequence<uint32_t, N>();
        if (FirstRound(Decoder.CurrentChannel, channels)) {
            for (;;) {
                uint32_t rounds = Room() / N;
                uint32_t adapt = RoundsToAdapt();
                if (adapt < rounds) rounds = adapt;
                uint32_t k = 0;
                while (k < rounds && Round<false>(channels)) ++k;
                // A table block inside round k: its channels before
                // `channel` took their byte.
                for (uint32_t c = 0; c < N; ++c)
                    p[c].SampleCount += k + (k < rounds && c < channel ? 1 : 0);
                if (k < rounds || !Round<true>(channels)) break;
            }
        }
        for (uint32_t c = 0; c < N; ++c) p[c].Save(Decoder.ChannelPredictors[c]);
        Decoder.CurrentChannel = channel;
        return tableBlock;
    }
};

// The loop runs on copies of the caller's registers: they are locals of this
// function, which the window stores cannot alias either. GCC's straight-line
// vectoriser packs the channels' scalar fields into vector registers here
// and pays more in moves between them than it saves.
template <uint32_t N, class Registers>
[[gnu::optimize("no-tree-slp-vectorize")]] bool
DecodeAudio(Registers& caller, uint32_t& callerFlushed, uint8_t* window) {
    Registers r = caller;
    uint32_t flushed = callerFlushed;
    AudioChannel p[N];
    bool tableBlock = AudioLoop<N, Registers>{r, flushed, window, p}.Run();
    caller = r;
    callerFlushed = flushed;
    return tableBlock;
}

// The multimedia loop for the current channel count (1-4).
template <class Registers>
bool DecodeAudioBytes(Registers& r, uint32_t& flushed, uint8_t* window) {
    switch (Decoder.ChannelCount) {
    case 1: return DecodeAudio<1, Registers>(r, flushed, window);
    case 2: return DecodeAudio<2, Registers>(r, flushed, window);
    case 3: return DecodeAudio<3, Registers>(r, flushed, window);
    default: return DecodeAudio<4, Registers>(r, flushed, window);
    }
}

} // namespace decode
