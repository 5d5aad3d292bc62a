// The per-channel adaptive predictor of the multimedia mode.
#include "installer/decode/method20.h"

namespace decode {
namespace {

inline uint32_t Magnitude(int32_t v) { return uint32_t(v < 0 ? -v : v); }

// A weight moves by one, down to -17 and up to 16.
inline void Lower(int32_t& weight) {
    if (weight >= -16) --weight;
}
inline void Raise(int32_t& weight) {
    if (weight < 16) ++weight;
}

} // namespace

uint8_t DecodeAudioByte(uint32_t delta) {
    ChannelPredictor& r = Decoder.ChannelPredictors[Decoder.CurrentChannel];
    const int32_t cross = Decoder.CrossDelta;

    r.SampleCount += 1;
    r.Delta4 = r.Delta3;
    r.Delta3 = r.Delta2;
    r.Delta2 = r.PrevDelta - r.Delta1;
    r.Delta1 = r.PrevDelta;

    int32_t s = 8 * r.LastByte + r.Weight1 * r.Delta1 + r.Weight2 * r.Delta2 + r.Weight3 * r.Delta3 +
                r.Weight4 * r.Delta4 + r.Weight5 * cross;
    int32_t predicted = (s >> 3) & 0xFF;
    // The delta is subtracted from the prediction.
    int32_t value = predicted - int32_t(delta);

    int32_t e = int32_t(int8_t(uint8_t(delta))) * 8;
    uint32_t* sums = r.ErrorSums;
    sums[0] += Magnitude(e);
    sums[1] += Magnitude(e - r.Delta1);
    sums[2] += Magnitude(e + r.Delta1);
    sums[3] += Magnitude(e - r.Delta2);
    sums[4] += Magnitude(e + r.Delta2);
    sums[5] += Magnitude(e - r.Delta3);
    sums[6] += Magnitude(e + r.Delta3);
    sums[7] += Magnitude(e - r.Delta4);
    sums[8] += Magnitude(e + r.Delta4);
    sums[9] += Magnitude(e - cross);
    sums[10] += Magnitude(e + cross);

    r.PrevDelta = int8_t(uint8_t(value - r.LastByte));
    Decoder.CrossDelta = r.PrevDelta;
    r.LastByte = value;

    if ((r.SampleCount & 31) == 0) {
        // The candidate with the smallest error sum wins; ties go to the lower
        // index, so sum 0 (no change) wins every tie.
        uint32_t min = sums[0];
        uint32_t best = 0;
        sums[0] = 0;
        for (uint32_t i = 1; i < 11; ++i) {
            if (sums[i] < min) {
                min = sums[i];
                best = i;
            }
            sums[i] = 0;
        }
        switch (best) {
        case 1: Lower(r.Weight1); break;
        case 2: Raise(r.Weight1); break;
        case 3: Lower(r.Weight2); break;
        case 4: Raise(r.Weight2); break;
        case 5: Lower(r.Weight3); break;
        case 6: Raise(r.Weight3); break;
        case 7: Lower(r.Weight4); break;
        case 8: Raise(r.Weight4); break;
        case 9: Lower(r.Weight5); break;
        case 10: Raise(r.Weight5); break;
        default: break;
        }
    }
    return uint8_t(value);
}

} // namespace decode
