#include "packer/encode_multimedia.h"

#include <cstdlib>
#include <cstring>

namespace packer {

void ResetAudioState(AudioState* state) { std::memset(state, 0, sizeof(*state)); }

namespace {

// One byte of channel `ch`; kept inline so that runs over many bytes keep the
// state in registers as far as they can.
inline __attribute__((always_inline)) uint8_t Step(AudioState* state, int ch, uint8_t actual) {
    ChannelPredictor& r = state->channel[ch];
    const int32_t cross = state->crossDelta;
    r.sampleCount += 1;
    r.delta4 = r.delta3;
    r.delta3 = r.delta2;
    r.delta2 = r.prevDelta - r.delta1;
    r.delta1 = r.prevDelta;
    const int32_t s = 8 * r.lastByte + r.weight[0] * r.delta1 + r.weight[1] * r.delta2 +
                      r.weight[2] * r.delta3 + r.weight[3] * r.delta4 + r.weight[4] * cross;
    const int32_t predicted = (s >> 3) & 0xFF;
    // The decoder subtracts the delta from the prediction.
    const uint8_t delta = static_cast<uint8_t>(predicted - actual);
    const int32_t value = predicted - delta;

    const int32_t e = static_cast<int8_t>(delta) * 8;
    uint32_t* sums = r.errorSums;
    sums[0] += std::abs(e);
    sums[1] += std::abs(e - r.delta1);
    sums[2] += std::abs(e + r.delta1);
    sums[3] += std::abs(e - r.delta2);
    sums[4] += std::abs(e + r.delta2);
    sums[5] += std::abs(e - r.delta3);
    sums[6] += std::abs(e + r.delta3);
    sums[7] += std::abs(e - r.delta4);
    sums[8] += std::abs(e + r.delta4);
    sums[9] += std::abs(e - cross);
    sums[10] += std::abs(e + cross);

    r.prevDelta = static_cast<int8_t>(static_cast<uint8_t>(value - r.lastByte));
    state->crossDelta = r.prevDelta;
    r.lastByte = value;

    if ((r.sampleCount & 31) == 0) {
        uint32_t minSum = sums[0];
        int best = 0;
        sums[0] = 0;
        for (int i = 1; i < 11; ++i) {
            if (sums[i] < minSum) {
                minSum = sums[i];
                best = i;
            }
            sums[i] = 0;
        }
        if (best != 0) {
            int32_t& w = r.weight[(best - 1) / 2];
            if (best & 1) {
                if (w >= -16) --w;
            } else {
                if (w < 16) ++w;
            }
        }
    }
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

} // namespace packer
