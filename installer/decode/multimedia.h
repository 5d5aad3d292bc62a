// The per-channel adaptive predictor of the multimedia mode.
#pragma once

#include <cstdint>

#include "installer/decode/decoder_state.h"

namespace decode {

namespace predictor_detail {
inline uint32_t Magnitude(int32_t v) { return uint32_t(v < 0 ? -v : v); }
// A weight moves by one, down to -17 and up to 16.
inline void Lower(int32_t& weight) {
    if (weight >= -16) --weight;
}
inline void Raise(int32_t& weight) {
    if (weight < 16) ++weight;
}
} // namespace predictor_detail

// One byte of channel record `r` for the decoded delta 0-255; `cross` is
// CrossDelta, read and updated.
inline uint8_t PredictAudioByte(ChannelPredictor& r, int32_t& cross, uint32_t delta) {
    using namespace predictor_detail;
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

    // Error sums of the 11 candidates: no change, then each weight lowered and
    // raised, using the updated history and the cross delta from before.
    int32_t e = int32_t(int8_t(uint8_t(delta))) * 8;
    {
        // Three 4-lane additions: the history values with both signs, against E.
        typedef int32_t Lanes __attribute__((vector_size(16)));
        const Lanes ev = {e, e, e, e};
        const Lanes h[3] = {{0, r.Delta1, -r.Delta1, r.Delta2},
                            {-r.Delta2, r.Delta3, -r.Delta3, r.Delta4},
                            {-r.Delta4, cross, -cross, e}};
        for (int k = 0; k < 3; ++k) {
            Lanes d = ev - h[k];
            Lanes sign = d >> 31;
            Lanes sums;
            std::memcpy(&sums, r.ErrorSums + 4 * k, sizeof sums);
            sums += (d ^ sign) - sign;
            std::memcpy(r.ErrorSums + 4 * k, &sums, sizeof sums);
        }
    }

    r.PrevDelta = int8_t(uint8_t(value - r.LastByte));
    cross = r.PrevDelta;
    r.LastByte = value;

    if ((r.SampleCount & 31) == 0) {
        // The candidate with the smallest error sum wins; ties go to the lower
        // index, so sum 0 (no change) wins every tie.
        uint32_t* sums = r.ErrorSums;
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
