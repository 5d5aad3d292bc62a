// The multimedia mode's bytes: the predictor of installer/format applied to
// the decoded deltas.
#pragma once

#include <cstdint>

#include "installer/decode/decoder_state.h"

namespace decode {

// One byte of channel record `r` for the decoded delta 0-255; `cross` is
// CrossDelta, read and updated. The delta is subtracted from the prediction.
inline uint8_t PredictAudioByte(ChannelPredictor& r, int32_t& cross, uint32_t delta) {
    int32_t value = PredictByte(r, cross) - int32_t(delta);
    AdaptPredictor(r, cross, delta, value);
    return uint8_t(value);
}

} // namespace decode
