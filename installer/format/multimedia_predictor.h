// The adaptive predictor of the method 2.0 multimedia mode, one record per
// channel. The decoder turns each coded delta into a byte with it; the
// encoder runs the same predictor over the original bytes to find the delta
// that makes the decoder produce each of them. Both sides take the same two
// steps per byte, so they cannot drift apart:
//
//   predicted = PredictByte(record, cross);       // shifts the history
//   value     = predicted - delta;                // -255..255, output is its low byte
//   AdaptPredictor(record, cross, delta, value);  // error sums, history, weights
//
// The functions are inline over plain state: the decoder's hot loop keeps
// `cross` (CrossDelta, shared by all channels) in a register and the record
// where it lies, and pays no call per byte.
#pragma once

#include <cstdint>
#include <cstring>

struct ChannelPredictor {
    int32_t Weight1, Weight2, Weight3, Weight4, Weight5; // -17..16
    int32_t Delta1, Delta2, Delta3, Delta4;
    int32_t PrevDelta;      // last difference of the channel's values, as a signed byte
    uint32_t ErrorSums[12]; // 11 sums; the 12th only pads the 4-lane additions
    uint32_t SampleCount;   // bytes of this channel; the weights adapt every 32
    int32_t LastByte;       // -255..255; its low 8 bits are the byte last produced
};

namespace predictor_detail {
// A weight moves by one, down to -17 and up to 16.
inline void Lower(int32_t& weight) {
    if (weight >= -16) --weight;
}
inline void Raise(int32_t& weight) {
    if (weight < 16) ++weight;
}
} // namespace predictor_detail

// Counts the byte, shifts the channel's delta history and returns the
// predicted byte (0-255) from the last value, the history and `cross`.
inline int32_t PredictByte(ChannelPredictor& r, int32_t cross) {
    r.SampleCount += 1;
    r.Delta4 = r.Delta3;
    r.Delta3 = r.Delta2;
    r.Delta2 = r.PrevDelta - r.Delta1;
    r.Delta1 = r.PrevDelta;
    int32_t s = 8 * r.LastByte + r.Weight1 * r.Delta1 + r.Weight2 * r.Delta2 +
                r.Weight3 * r.Delta3 + r.Weight4 * r.Delta4 + r.Weight5 * cross;
    return (s >> 3) & 0xFF;
}

// Every 32nd byte of a channel: moves the weight of the candidate with the
// smallest error sum and clears the sums.
inline void MoveWeight(ChannelPredictor& r) {
    using namespace predictor_detail;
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

// After PredictByte, for the coded `delta` (0-255) and the `value` it gave
// (the predicted byte minus delta): adds to the error sums of the 11
// candidates (no change, then each weight lowered and raised, with the
// updated history and the cross delta from before), makes the new PrevDelta
// the cross delta too, keeps `value` as the last byte, and at every 32nd byte
// of the channel moves the weight of the candidate with the smallest sum.
inline void AdaptPredictor(ChannelPredictor& r, int32_t& cross, uint32_t delta, int32_t value) {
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

    if ((r.SampleCount & 31) == 0) MoveWeight(r);
}
