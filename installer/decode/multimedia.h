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

// A channel record as the decoder's main loop keeps it in locals: the same
// predictor as PredictAudioByte, with the error sums in 16-bit lanes. Every
// term is below 1280 (E is at most 1024 away from 0, a history value or the
// cross delta at most 255) and the sums restart every 32 bytes of the
// channel, so a sum stays below 32 * 1280 < 65536 and fits a lane.
struct AudioChannel {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    typedef uint16_t Sums __attribute__((vector_size(16)));

    int32_t Weight1, Weight2, Weight3, Weight4, Weight5;
    int32_t Delta1, Delta2, Delta3, Delta4;
    int32_t PrevDelta;
    uint32_t SampleCount;
    int32_t LastByte;
    // E against Delta1-4, then against their negations: sums 1, 3, 5, 7,
    // then 2, 4, 6, 8.
    Sums History;
    // E against 0, the cross delta and its negation: sums 0, 9 and 10; the
    // other lanes are not used.
    Sums Cross;

    void Load(const ChannelPredictor& r) {
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        Delta1 = r.Delta1, Delta2 = r.Delta2, Delta3 = r.Delta3, Delta4 = r.Delta4;
        PrevDelta = r.PrevDelta;
        SampleCount = r.SampleCount;
        LastByte = r.LastByte;
        const uint32_t* s = r.ErrorSums;
        History = Sums{uint16_t(s[1]), uint16_t(s[3]), uint16_t(s[5]), uint16_t(s[7]),
                       uint16_t(s[2]), uint16_t(s[4]), uint16_t(s[6]), uint16_t(s[8])};
        Cross = Sums{uint16_t(s[0]), uint16_t(s[9]), uint16_t(s[10]), 0, 0, 0, 0, 0};
    }
    // The sums in the order of ChannelPredictor::ErrorSums.
    void StoreSums(uint32_t* s) const {
        for (int k = 0; k < 4; ++k) {
            s[1 + 2 * k] = History[k];
            s[2 + 2 * k] = History[4 + k];
        }
        s[0] = Cross[0];
        s[9] = Cross[1];
        s[10] = Cross[2];
    }
    void Save(ChannelPredictor& r) const {
        r.Weight1 = Weight1, r.Weight2 = Weight2, r.Weight3 = Weight3, r.Weight4 = Weight4;
        r.Weight5 = Weight5;
        r.Delta1 = Delta1, r.Delta2 = Delta2, r.Delta3 = Delta3, r.Delta4 = Delta4;
        r.PrevDelta = PrevDelta;
        r.SampleCount = SampleCount;
        r.LastByte = LastByte;
        StoreSums(r.ErrorSums);
    }

    [[gnu::always_inline]] static Sums AddDistance(Sums sums, Lanes e, Lanes x) {
        Lanes d = e - x;
        Lanes n = -d;
        return sums + Sums(d > n ? d : n);
    }

    // PredictByte, the subtraction and AdaptPredictor in one.
    [[gnu::always_inline]] uint8_t Byte(int32_t& cross, uint32_t delta) {
        SampleCount += 1;
        Delta4 = Delta3;
        Delta3 = Delta2;
        Delta2 = PrevDelta - Delta1;
        Delta1 = PrevDelta;
        int32_t s = 8 * LastByte + Weight1 * Delta1 + Weight2 * Delta2 + Weight3 * Delta3 +
                    Weight4 * Delta4 + Weight5 * cross;
        int32_t value = ((s >> 3) & 0xFF) - int32_t(delta);

        int16_t e = int16_t(int8_t(uint8_t(delta)) * 8);
        Lanes ev = {e, e, e, e, e, e, e, e};
        int16_t d1 = int16_t(Delta1), d2 = int16_t(Delta2), d3 = int16_t(Delta3);
        int16_t d4 = int16_t(Delta4), c = int16_t(cross);
        Lanes history = {d1, d2, d3, d4, int16_t(-d1), int16_t(-d2), int16_t(-d3), int16_t(-d4)};
        History = AddDistance(History, ev, history);
        Cross = AddDistance(Cross, ev, Lanes{0, c, int16_t(-c), 0, 0, 0, 0, 0});

        PrevDelta = int8_t(uint8_t(value - LastByte));
        cross = PrevDelta;
        LastByte = value;
        if ((SampleCount & 31) == 0) Adapt();
        return uint8_t(value);
    }

    // Every 32nd byte: the weight of the candidate with the smallest sum
    // moves, as in AdaptPredictor, and the sums restart.
    [[gnu::noinline]] void Adapt() {
        ChannelPredictor r{};
        Save(r);
        MoveWeight(r);
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        History = Sums{};
        Cross = Sums{};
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
// so each channel's predictor record lives in locals the window stores
// cannot alias, instead of in DecoderState where it would be reloaded after
// every byte. Ends at the end of the entry, at a step that ends it, or after
// reading a table block's symbol; CurrentChannel and the records are back in
// DecoderState then.
template <uint32_t N, class Registers>
struct AudioLoop {
    Registers& r;
    uint32_t& flushed;
    uint8_t* window;
    AudioChannel p[N]{};
    uint32_t channel = 0; // where the loop stopped
    bool tableBlock = false;

    // One byte of channel C; false ends the loop. `Checked` bytes begin
    // with the top of a step; the others lie inside a stretch that Room()
    // has found free of everything the top of a step would do.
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
        window[r.out] = p[C].Byte(r.cross, d);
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
    // True when a table block's symbol ended the loop. Whole rounds run
    // unchecked while Room() allows them, one checked round otherwise (it
    // refills, flushes, wraps or ends).
    [[gnu::always_inline]] bool Run() {
        for (uint32_t c = 0; c < N; ++c) p[c].Load(Decoder.ChannelPredictors[c]);
        constexpr auto channels = std::make_integer_sequence<uint32_t, N>();
        if (FirstRound(Decoder.CurrentChannel, channels)) {
            for (;;) {
                for (uint32_t room = Room(); room >= N; room -= N)
                    if (!Round<false>(channels)) goto end;
                if (!Round<true>(channels)) break;
            }
        }
    end:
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
    bool tableBlock = AudioLoop<N, Registers>{r, flushed, window}.Run();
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
