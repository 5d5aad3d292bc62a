#include "packer/encode_multimedia.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "installer/format/method_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// A difference d (a signed byte) is counted by its size class, the bit
// length of its zigzag form 0..255 (0, -1, 1, -2, ...): classes 0 to 8, a
// class c > 0 holding 2^(c-1) values told apart by c - 1 further bits. Nine
// counts fill from a few hundred bytes, where 256 would not, and clear and
// sum at once.
constexpr int kSizeClasses = kProbeSizeClasses;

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

// Where the probe's stretches start: `count` stretches of `length` bytes.
struct Stretches {
    size_t length;
    int count;
    size_t Start(const size_t size, int k) const {
        // Starts at multiples of 12, so that every stretch puts a byte in the
        // same channel for each channel count 1 to 4.
        size_t at = count == 1 ? 0 : (size - length) * size_t(k) / size_t(count - 1);
        return at - at % 12;
    }
};

Stretches StretchesOf(size_t size) {
    const size_t length = std::min(size, kProbeBytes / kProbeStretches);
    return {length, size <= length ? 1 : kProbeStretches};
}

// The vector count. A vector holds the samples of W consecutive positions,
// W = 16 or, for three channels, 15, so that lane j always holds channel
// (kProbeHistory + j) mod n. Per lane, byte counters hold how many samples
// reached class c or more, for c = 2 to 8, and how many were 0, class 0; a
// lane's slots not taken by a sample (past the end, or the 16th lane for
// three channels) hold a difference of 0, so that the samples of class 1 or
// more are the lane's slots less its count of zeros. GCC's vector types keep
// this portable: where the target has no vector unit the compiler splits them
// into scalar steps.
using Bytes = uint8_t __attribute__((vector_size(16)));
using SignedBytes = int8_t __attribute__((vector_size(16)));

constexpr size_t kStretchMax = kProbeBytes / kProbeStretches;
// The byte counters take every vector of every stretch without emptying.
static_assert(kProbeStretches * ((kStretchMax - kProbeHistory + 14) / 15) <= 255);

inline Bytes LoadBytes(const uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Lanes 0 to k - 1 all ones, the others zero: kFirstLanes.of[k].
struct FirstLanes {
    Bytes of[17];
    FirstLanes() {
        for (int k = 0; k <= 16; ++k)
            for (int j = 0; j < 16; ++j) of[k][j] = j < k ? 0xFF : 0;
    }
};
const FirstLanes kFirstLanes;

// The lanes of channel c of n channels: kChannelLanes.of[Slot(n, c)].
constexpr int Slot(int n, int c) { return n * (n - 1) / 2 + c; }
struct ChannelLanes {
    Bytes of[kProbeChannelSlots];
    ChannelLanes() {
        for (int n = 1; n <= kMaxChannels; ++n)
            for (int j = 0; j < 16; ++j)
                for (int c = 0; c < n; ++c)
                    of[Slot(n, c)][j] =
                        (kProbeHistory + size_t(j)) % size_t(n) == size_t(c) ? 0xFF : 0;
    }
};
const ChannelLanes kChannelLanes;

// Lane counters of one channel count, [first or second][class - 1], and the
// vectors counted.
struct LaneCounts {
    Bytes count[2][kSizeClasses - 1] = {};
    uint32_t vectors = 0;
};

// Adds one vector of differences `d` (0 in the lanes that hold no sample) to
// the counters: counter 0 counts the differences of 0, which are class 0,
// counter c - 1 for c >= 2 those of class c or more. With y = d ^ (d >> 7),
// which is d for d >= 0 and -d - 1 for d < 0, the zigzag form is 2y or
// 2y + 1, so that class c >= 2 or more is y > 2^(c-2) - 1, a signed byte
// comparison, which every vector unit has. (Comparisons the other way round
// cost the compiler an extra instruction.)
[[gnu::always_inline]] inline void AddClasses(Bytes d, Bytes* count) {
    const SignedBytes s = SignedBytes(d);
    const SignedBytes y = s ^ (s < 0);
    count[0] -= Bytes(s == 0);
    for (int c = 2; c < kSizeClasses; ++c) {
        const int8_t b = int8_t((1 << (c - 2)) - 1);
        const SignedBytes bound = {b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b};
        count[c - 1] -= Bytes(y > bound);
    }
}

// One vector at position s of the first (Kind 0) or the second differences;
// `keep` clears the lanes that hold no sample.
template <int N, int Kind, bool Masked>
[[gnu::always_inline]] inline void CountVector(const uint8_t* p, size_t s, Bytes keep,
                                               Bytes* count) {
    const Bytes v = LoadBytes(p + s), a = LoadBytes(p + s - N);
    Bytes d = v - a;
    if constexpr (Kind == 1) d -= a - LoadBytes(p + s - 2 * N);
    AddClasses(Masked ? d & keep : d, count);
}

// Counts p[kProbeHistory] to p[end - 1] of one kind of difference; p must be
// readable 16 bytes past end.
template <int N, int Kind>
uint32_t CountKind(const uint8_t* p, size_t end, Bytes* count) {
    constexpr size_t W = N == 3 ? 15 : 16;
    size_t s = kProbeHistory;
    for (; s + W <= end; s += W)
        CountVector<N, Kind, W != 16>(p, s, kFirstLanes.of[W], count);
    if (s < end) CountVector<N, Kind, true>(p, s, kFirstLanes.of[end - s], count), s += W;
    return uint32_t((s - kProbeHistory) / W);
}

// One loop for each kind of difference: the eight counters of one kind and
// the class bounds fit in the registers, those of both would not.
template <int N>
void CountLanes(const uint8_t* p, size_t end, LaneCounts* counts) {
    counts->vectors += CountKind<N, 0>(p, end, counts->count[0]);
    CountKind<N, 1>(p, end, counts->count[1]);
}

// The sum of the 16 lanes.
inline uint32_t SumLanes(Bytes x) {
#if defined(__SSE2__)
    const __m128i sums = _mm_sad_epu8(__m128i(x), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
    uint32_t sum = 0;
    for (int j = 0; j < 16; ++j) sum += x[j];
    return sum;
#endif
}

// Samples of channel c of n at positions kProbeHistory to end - 1.
uint32_t ChannelSamples(size_t end, int n, int c) {
    const auto upTo = [&](size_t x) { return (x + size_t(n - 1 - c)) / size_t(n); };
    return uint32_t(upTo(end) - upTo(kProbeHistory));
}

// Turns the lane counters of n channels into counts by channel and class.
void AddLaneCounts(const LaneCounts& lanes, int n, const uint32_t (&samples)[kMaxChannels],
                   DifferenceCounts* counts) {
    for (int c = 0; c < n; ++c) {
        const Bytes mask = kChannelLanes.of[Slot(n, c)];
        const uint32_t slots = lanes.vectors * SumLanes(mask & 1);
        for (int kind = 0; kind < 2; ++kind) {
            uint32_t* h = kind == 0 ? counts->first[Slot(n, c)] : counts->second[Slot(n, c)];
            // at[k]: samples of class k or more.
            uint32_t at[kSizeClasses + 1];
            at[0] = samples[c];
            at[1] = slots - SumLanes(lanes.count[kind][0] & mask);
            for (int k = 2; k < kSizeClasses; ++k)
                at[k] = SumLanes(lanes.count[kind][k - 1] & mask);
            at[kSizeClasses] = 0;
            for (int k = 0; k < kSizeClasses; ++k) h[k] += at[k] - at[k + 1];
        }
    }
}

} // namespace

void CountDifferencesVector(const uint8_t* data, size_t size, DifferenceCounts* counts) {
    *counts = {};
    if (size <= kProbeHistory) return;
    const Stretches st = StretchesOf(size);
    // Each stretch is copied with room behind it, so that the last vector
    // reads no byte past the data.
    alignas(16) uint8_t buffer[kStretchMax + 16];
    std::memset(buffer + st.length, 0, 16);
    LaneCounts lanes[kMaxChannels];
    for (int k = 0; k < st.count; ++k) {
        std::memcpy(buffer, data + st.Start(size, k), st.length);
        CountLanes<1>(buffer, st.length, &lanes[0]);
        CountLanes<2>(buffer, st.length, &lanes[1]);
        CountLanes<3>(buffer, st.length, &lanes[2]);
        CountLanes<4>(buffer, st.length, &lanes[3]);
    }
    for (int n = 1; n <= kMaxChannels; ++n) {
        uint32_t samples[kMaxChannels] = {};
        for (int c = 0; c < n; ++c)
            samples[c] = uint32_t(st.count) * ChannelSamples(st.length, n, c);
        AddLaneCounts(lanes[n - 1], n, samples, counts);
    }
}

namespace {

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
    // The further bits add up in an integer: exactly the sum in doubles,
    // whose every partial sum is a whole number far below 2^53.
    uint32_t total = 0, extra = 0;
    double sum = 0;
    for (int c = 0; c < kSizeClasses; ++c) {
        total += count[c];
        sum -= table.value[count[c]];
        extra += count[c] * uint32_t(c > 0 ? c - 1 : 0);
    }
    return sum + table.value[total] + double(extra);
}

} // namespace

void CountDifferencesScalar(const uint8_t* data, size_t size, DifferenceCounts* counts) {
    *counts = {};
    if (size <= kProbeHistory) return;
    const Stretches st = StretchesOf(size);
    for (int k = 0; k < st.count; ++k) {
        const uint8_t* p = data + st.Start(size, k);
        for (int n = 1; n <= kMaxChannels; ++n) {
            for (int c = 0; c < n; ++c) {
                // The channel's bytes from kProbeHistory on: i mod n == c.
                const size_t from =
                    kProbeHistory + size_t(c + n - int(kProbeHistory % n)) % size_t(n);
                CountChannel(p, from, st.length, size_t(n), counts->first[Slot(n, c)],
                             counts->second[Slot(n, c)]);
            }
        }
    }
}

double ProbeDifferenceBits(const uint8_t* data, size_t size) {
    if (size <= kProbeHistory) return 8;
    DifferenceCounts counts;
#if defined(__SSE2__)
    CountDifferencesVector(data, size, &counts);
#else
    // Without a vector unit the compiler's scalar split of the vector count
    // is slower than counting in packed fields.
    CountDifferencesScalar(data, size, &counts);
#endif
    uint32_t total = 0; // one channel counts every sample
    for (uint32_t v : counts.first[0]) total += v;
    double best = 8;
    for (int n = 1; n <= kMaxChannels; ++n) {
        double bits = 0;
        for (int c = 0; c < n; ++c)
            bits += std::min(ClassBits(counts.first[Slot(n, c)]),
                             ClassBits(counts.second[Slot(n, c)]));
        best = std::min(best, bits / total);
    }
    return best;
}

} // namespace packer
