// The per-channel adaptive predictor of the multimedia mode.
#include "installer/decode/multimedia.h"

#include "installer/decode/method20.h"

namespace decode {

uint8_t DecodeAudioByte(uint32_t delta) {
    return PredictAudioByte(Decoder.ChannelPredictors[Decoder.CurrentChannel], Decoder.CrossDelta,
                            delta);
}

} // namespace decode
