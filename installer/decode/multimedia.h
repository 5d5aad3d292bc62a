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

// The decoder's channel record: the predictor in lanes, fed the decoded
// deltas.
using AudioChannel = PredictorLanes;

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
    AudioChannel::Alone alone{}; // a single channel's history after its first byte
    uint32_t channel = 0;        // where the loop stopped
    bool tableBlock = false;

    // One byte of channel C; false ends the loop. `Checked` bytes begin
    // with the top of a step and count the channel's byte; the others lie
    // inside a stretch that Room() has found free of everything the top of a
    // step would do and of adaptation points, and are counted by the loop.
    // Bytes of a single channel after the first of the run predict alone.
    template <uint32_t C, bool Checked, bool Alone = N == 1>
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
        AudioChannel& c = p[C];
        int32_t q = Alone ? c.PredictAlone(r.cross, alone) : c.Predict(r.cross);
        window[r.out] = uint8_t(c.template Update<Checked>(q, d, r.cross, crossLanes));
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
        return ((C < start || Byte<C, true, false>()) && ...);
    }
    // How many bytes from here on find the top of a step with nothing to do:
    // at least one byte still owed, the window position below its end, the
    // input short of the refill and read-past bound (a code is at most 15
    // bits), and the window not due for a flush (a flush is due while the
    // bytes free before FlushedPos are 1 to kFlushMargin - 1, and when
    // FlushedPos is the unwrapped end of the window that a previous entry
    // ended at while the position has wrapped to 0).
    [[gnu::always_inline]] uint32_t Room() const {
        if (r.remaining < 0 || r.out >= kWindowSize || r.bits > r.watch) return 0;
        uint32_t room = kWindowSize - r.out;
        if (int64_t(room) > r.remaining + 1) room = uint32_t(r.remaining + 1);
        uint32_t input = (r.watch - r.bits) / 15 + 1;
        if (input < room) room = input;
        uint32_t free = (flushed - r.out) & kWindowMask;
        if (free == 0 && flushed != r.out) return 0;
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
        crossLanes = AudioChannel::CrossLanes(r.cross);
        constexpr auto channels = std::make_integer_sequence<uint32_t, N>();
        if (FirstRound(Decoder.CurrentChannel, channels)) {
            alone = p[0].AloneHistory();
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
