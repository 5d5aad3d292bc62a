// The multimedia predictor, run on the encoder side. The decoder turns each
// coded delta into a byte with an adaptive per-channel predictor; the encoder
// runs the very same predictor (installer/format/multimedia_predictor.h) over
// the original bytes and sends, for each byte, the delta that makes the
// decoder produce it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/format/method_tables.h"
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

// A cheap forecast of what the predictor can do with `data`, from one pass
// over at most kProbeBytes of it (a few stretches spread over the data): the
// bits per byte of an order-0 code of the differences' size classes plus
// the bits within a class, over 1 to kMaxChannels interleaved channels, of
// each channel's first or second differences, whichever is smaller per
// channel. The predictor starts out coding first differences and
// its weights can learn the second, so sampled data (sound, pictures) scores
// near what the predictor reaches and far below its plain coding, while text
// and programs score above their plain coding. It runs no predictor and
// builds no code, so it can be asked of every segment.
double ProbeDifferenceBits(const uint8_t* data, size_t size);

inline constexpr size_t kProbeBytes = 2048;

// The probe's counts of the first and the second differences of each channel
// by size class. Channel c of n channels has slot n(n-1)/2 + c.
inline constexpr int kProbeChannelSlots = kMaxChannels * (kMaxChannels + 1) / 2;
inline constexpr int kProbeSizeClasses = 9;
struct DifferenceCounts {
    uint32_t first[kProbeChannelSlots][kProbeSizeClasses];
    uint32_t second[kProbeChannelSlots][kProbeSizeClasses];
};

// The probe's two ways of counting: in 16-byte vectors, which it uses where
// the target has a vector unit, and sample by sample. They must agree to the
// last count, since the probe's decisions, and so the archives, follow from
// the counts.
void CountDifferencesVector(const uint8_t* data, size_t size, DifferenceCounts* counts);
void CountDifferencesScalar(const uint8_t* data, size_t size, DifferenceCounts* counts);

} // namespace packer
