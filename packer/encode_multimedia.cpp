#include "packer/encode_multimedia.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "installer/format/method_tables.h"

namespace packer {

void ResetAudioState(AudioState* state) { std::memset(state, 0, sizeof(*state)); }

namespace {

// One byte of channel `ch`; kept inline so that runs over many bytes keep the
// state in registers as far as they can.
inline __attribute__((always_inline)) uint8_t Step(AudioState* state, int ch, uint8_t actual) {
    ChannelPredictor& r = state->channel[ch];
    const int32_t predicted = PredictByte(r, state->crossDelta);
    // The decoder subtracts the delta from the prediction.
    const uint8_t delta = static_cast<uint8_t>(predicted - actual);
    AdaptPredictor(r, state->crossDelta, delta, predicted - delta);
    return delta;
}

} // namespace

uint8_t AudioEncodeByte(AudioState* state, int ch, uint8_t actual) {
    return Step(state, ch, actual);
}

namespace {

// The deltas of a run over N channels, on the channel records in lanes (the
// decoder's loop takes the same steps). Whole rounds, a byte of every channel
// in turn, make the channel of each byte a constant, so each record stays
// where the compiler put it; the bytes before the first round and after the
// last take their channel from a counter.
template <int N>
struct LaneRun {
    PredictorLanes (&p)[N];
    int32_t cross;
    PredictorLanes::Lanes crossLanes;
    uint8_t* deltas;
    uint32_t (*hist)[256];

    [[gnu::always_inline]] void Byte(PredictorLanes& r, int ch, const uint8_t* data, size_t i) {
        const int32_t q = r.Predict(cross);
        // The decoder subtracts the delta from the prediction.
        const uint8_t delta = static_cast<uint8_t>(((r.LastByte + q) & 0xFF) - data[i]);
        r.Update<true>(q, delta, cross, crossLanes);
        if (deltas) deltas[i] = delta;
        if (hist) ++hist[ch][delta];
    }
    template <int... C>
    [[gnu::always_inline]] void Round(const uint8_t* data, size_t i,
                                      std::integer_sequence<int, C...>) {
        (Byte(p[C], C, data, i + C), ...);
    }
    void Run(int first, const uint8_t* data, size_t size) {
        size_t i = 0;
        int ch = first;
        if constexpr (N > 1)
            for (; i < size && ch != 0; ++i, ch = ch + 1 == N ? 0 : ch + 1)
                Byte(p[ch], ch, data, i);
        constexpr auto channels = std::make_integer_sequence<int, N>();
        for (; i + N <= size; i += N) Round(data, i, channels);
        for (ch = 0; i < size; ++i, ++ch) Byte(p[ch], ch, data, i);
    }
};

template <int N>
void EncodeRunIn(AudioState* state, int first, const uint8_t* data, size_t size, uint8_t* deltas,
                 uint32_t (*hist)[256]) {
    PredictorLanes p[N];
    for (int c = 0; c < N; ++c) p[c].Load(state->channel[c]);
    LaneRun<N> run{p, state->crossDelta, PredictorLanes::CrossLanes(state->crossDelta), deltas,
                   hist};
    run.Run(first, data, size);
    for (int c = 0; c < N; ++c) p[c].Save(state->channel[c]);
    state->crossDelta = run.cross;
}

} // namespace

void AudioEncodeRun(AudioState* state, int channels, int firstChannel, const uint8_t* data,
                    size_t size, uint8_t* deltas, uint32_t (*hist)[256]) {
    switch (channels) {
    case 1: EncodeRunIn<1>(state, firstChannel, data, size, deltas, hist); break;
    case 2: EncodeRunIn<2>(state, firstChannel, data, size, deltas, hist); break;
    case 3: EncodeRunIn<3>(state, firstChannel, data, size, deltas, hist); break;
    default: EncodeRunIn<4>(state, firstChannel, data, size, deltas, hist); break;
    }
}

namespace {

// The probe's stretches: their number, and the bytes at the start of each
// that only give the differences their history (two samples of the widest
// channel count).
constexpr int kProbeStretches = 4;
constexpr size_t kProbeHistory = 2 * kMaxChannels;
// Histograms per channel count n start at n(n-1)/2: 1 + 2 + 3 + 4 in all.
constexpr int kProbeChannelSlots = kMaxChannels * (kMaxChannels + 1) / 2;
// A difference d (a signed byte) is counted by its size class, the bit
// length of its zigzag form 0..255 (0, -1, 1, -2, ...): classes 0 to 8, a
// class c > 0 holding 2^(c-1) values told apart by c - 1 further bits. Nine
// counts fill from a few hundred bytes, where 256 would not, and clear and
// sum at once.
constexpr int kSizeClasses = 9;

// The probe counts in registers: a sample of class c adds 1 to field c of a
// 64-bit word of nine 7-bit fields, which is emptied into the histogram
// every kFieldLimit samples, before a field can overflow. Incrementing
// counters in memory instead would chain each sample to the last one of its
// class through a store and a load.
constexpr int kFieldBits = 7;
constexpr uint32_t kFieldLimit = (1u << kFieldBits) - 1;
static_assert(kSizeClasses * kFieldBits <= 64);

struct ClassUnits {
    uint64_t of[256];
    ClassUnits() {
        for (int d = 0; d < 256; ++d) {
            const uint32_t z = uint32_t(uint8_t(d << 1) ^ uint8_t(int8_t(d) >> 7));
            of[d] = uint64_t(1) << (kFieldBits * (32 - std::countl_zero(z)));
        }
    }
};
const ClassUnits kClassUnit;

void AddFields(uint64_t packed, uint32_t* count) {
    for (int c = 0; c < kSizeClasses; ++c)
        count[c] += uint32_t(packed >> (kFieldBits * c)) & kFieldLimit;
}

// Counts the first and the second differences of one channel's bytes
// p[from], p[from + n], ... below p[end].
void CountChannel(const uint8_t* p, size_t from, size_t end, size_t n, uint32_t* h1, uint32_t* h2) {
    size_t i = from;
    while (i < end) {
        uint64_t a1 = 0, a2 = 0;
        for (uint32_t k = 0; k < kFieldLimit && i < end; ++k, i += n) {
            const uint8_t d1 = uint8_t(p[i] - p[i - n]);
            const uint8_t d2 = uint8_t(d1 - uint8_t(p[i - n] - p[i - 2 * n]));
            a1 += kClassUnit.of[d1];
            a2 += kClassUnit.of[d2];
        }
        AddFields(a1, h1);
        AddFields(a2, h2);
    }
}

// n log2 n for every count a probe can reach.
struct NLogN {
    float value[kProbeBytes + 1];
    NLogN() {
        value[0] = 0;
        for (size_t n = 1; n <= kProbeBytes; ++n)
            value[n] = float(double(n) * std::log2(double(n)));
    }
};

// Bits of an order-0 code of the classes plus the further bits within them.
double ClassBits(const uint32_t* count) {
    static const NLogN table;
    uint32_t total = 0;
    double sum = 0, extra = 0;
    for (int c = 0; c < kSizeClasses; ++c) {
        total += count[c];
        sum -= table.value[count[c]];
        extra += double(count[c]) * (c > 0 ? c - 1 : 0);
    }
    return sum + table.value[total] + extra;
}

} // namespace

double ProbeDifferenceBits(const uint8_t* data, size_t size) {
    if (size <= kProbeHistory) return 8;
    // Counts by [channel slot][class] of the first and the second differences.
    uint32_t first[kProbeChannelSlots][kSizeClasses] = {};
    uint32_t second[kProbeChannelSlots][kSizeClasses] = {};
    const size_t stretch = std::min(size, kProbeBytes / kProbeStretches);
    const int stretches = size <= stretch ? 1 : kProbeStretches;
    for (int k = 0; k < stretches; ++k) {
        // Starts at multiples of 12, so that every stretch puts a byte in the
        // same channel for each channel count 1 to 4.
        size_t at = stretches == 1 ? 0 : (size - stretch) * size_t(k) / size_t(stretches - 1);
        at -= at % 12;
        const uint8_t* p = data + at;
        for (int n = 1; n <= kMaxChannels; ++n) {
            for (int c = 0; c < n; ++c) {
                uint32_t* h1 = first[n * (n - 1) / 2 + c];
                uint32_t* h2 = second[n * (n - 1) / 2 + c];
                // The channel's bytes from kProbeHistory on: i mod n == c.
                const size_t from =
                    kProbeHistory + size_t(c + n - int(kProbeHistory % n)) % size_t(n);
                CountChannel(p, from, stretch, size_t(n), h1, h2);
            }
        }
    }
    uint32_t total = 0; // one channel counts every sample
    for (uint32_t v : first[0]) total += v;
    double best = 8;
    for (int n = 1; n <= kMaxChannels; ++n) {
        double bits = 0;
        for (int c = 0; c < n; ++c) {
            const int slot = n * (n - 1) / 2 + c;
            bits += std::min(ClassBits(first[slot]), ClassBits(second[slot]));
        }
        best = std::min(best, bits / total);
    }
    return best;
}

} // namespace packer
