#include "packer/encode_multimedia.h"

#include <cstring>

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

} // namespace packer
