#include "packer/encode_multimedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

uint8_t AudioEncodeByte(AudioState* state, int ch, uint8_t actual) { return Step(state, ch, actual); }

void AudioEncodeRun(AudioState* state, int channels, int firstChannel, const uint8_t* data,
                    size_t size, uint8_t* deltas, uint32_t (*hist)[256]) {
    int ch = firstChannel;
    for (size_t i = 0; i < size; ++i) {
        uint8_t d = Step(state, ch, data[i]);
        if (deltas) deltas[i] = d;
        if (hist) ++hist[ch][d];
        if (++ch == channels) ch = 0;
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

// n log2 n for every count a probe histogram can reach.
struct NLogN {
    float value[kProbeBytes + 1];
    NLogN() {
        value[0] = 0;
        for (size_t n = 1; n <= kProbeBytes; ++n) value[n] = float(double(n) * std::log2(double(n)));
    }
};

// Bits of the best order-0 code for a histogram of `total` counts, plus
// the usual correction for a small sample (half a bit over ln 2 for every
// value seen beyond the first): a few hundred bytes look more predictable
// than they are.
double EntropyBits(const uint16_t* hist, uint32_t total) {
    static const NLogN table;
    if (total == 0) return 0;
    double sum = 0;
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
        sum += table.value[hist[v]];
        seen += hist[v] != 0;
    }
    return table.value[total] - sum + (seen - 1) * (0.5 / std::log(2.0));
}

} // namespace

double ProbeDifferenceBits(const uint8_t* data, size_t size) {
    if (size <= kProbeHistory) return 8;
    // [slot][first or second difference][value]
    static thread_local uint16_t hist[kProbeChannelSlots][2][256];
    std::memset(hist, 0, sizeof(hist));
    uint32_t samples[kProbeChannelSlots] = {};
    const size_t stretch = std::min(size, kProbeBytes / kProbeStretches);
    const int stretches = size <= stretch ? 1 : kProbeStretches;
    for (int k = 0; k < stretches; ++k) {
        // Starts at multiples of 12, so that every stretch puts a byte in the
        // same channel for each channel count 1 to 4.
        size_t at = stretches == 1 ? 0 : (size - stretch) * size_t(k) / size_t(stretches - 1);
        at -= at % 12;
        const uint8_t* p = data + at;
        int phase[kMaxChannels + 1] = {};
        for (size_t i = kProbeHistory; i < stretch; ++i) {
            const uint8_t x = p[i];
            for (int n = 1; n <= kMaxChannels; ++n) {
                const uint8_t d1 = uint8_t(x - p[i - n]);
                const uint8_t d2 = uint8_t(d1 - uint8_t(p[i - n] - p[i - 2 * n]));
                const int slot = n * (n - 1) / 2 + phase[n];
                ++hist[slot][0][d1];
                ++hist[slot][1][d2];
                ++samples[slot];
                if (++phase[n] == n) phase[n] = 0;
            }
        }
    }
    // One channel counts every sample.
    const uint32_t total = samples[0];
    double best = 8;
    for (int n = 1; n <= kMaxChannels; ++n) {
        double bits = 0;
        for (int c = 0; c < n; ++c) {
            const int slot = n * (n - 1) / 2 + c;
            bits += std::min(EntropyBits(hist[slot][0], samples[slot]), EntropyBits(hist[slot][1], samples[slot]));
        }
        best = std::min(best, bits / total);
    }
    return best;
}

} // namespace packer
