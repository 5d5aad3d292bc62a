// The multimedia predictor, run on the encoder side. The decoder turns each
// coded delta into a byte with an adaptive per-channel predictor; the encoder
// runs the very same predictor (installer/format/multimedia_predictor.h) over
// the original bytes and sends, for each byte, the delta that makes the
// decoder produce it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/format/multimedia_predictor.h"

namespace packer {

// The four channel records and the delta shared across channels, zero after a
// non-solid reset and carried over everywhere else.
struct AudioState {
    ChannelPredictor channel[4];
    int32_t crossDelta;
};

void ResetAudioState(AudioState* state);

// Advances channel `ch` over `actual` exactly as the decoder advances it over
// the returned delta.
uint8_t AudioEncodeByte(AudioState* state, int ch, uint8_t actual);

// Deltas of `size` bytes over `channels` interleaved channels starting at
// channel `firstChannel`; advances the state. `deltas` may be null when only
// the histograms `hist[ch][0..255]` are wanted (hist may be null too).
void AudioEncodeRun(AudioState* state, int channels, int firstChannel, const uint8_t* data,
                    size_t size, uint8_t* deltas, uint32_t (*hist)[256]);

} // namespace packer
