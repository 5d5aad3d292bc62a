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
// The functions are inline over plain state. The loops of the decoder and
// the encoder run the same steps on PredictorLanes (below), the record in
// 16-bit lanes, and convert to and from ChannelPredictor at their ends.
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

// --- The predictor in 16-bit lanes -------------------------------------------

namespace predictor_detail {
// The error term of each delta, 8 times the delta as a signed byte, in all
// eight lanes: one load instead of a sign extension and a broadcast.
struct ErrorLanes {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    Lanes of[256];
    constexpr ErrorLanes() : of{} {
        for (int d = 0; d < 256; ++d) {
            int16_t e = int16_t((d < 128 ? d : d - 256) * 8);
            of[d] = Lanes{e, e, e, e, e, e, e, e};
        }
    }
};
inline constexpr ErrorLanes kErrorLanes;
} // namespace predictor_detail

// A channel record as the decoder's and the encoder's loops keep it: the same
// predictor as PredictByte and AdaptPredictor, with the history, four of the
// weights and the error sums in 16-bit lanes. Load and Save convert from and
// to a ChannelPredictor; a loop over several channels keeps one of these per
// channel, the cross delta as a number and as `crossLanes` (its pair of
// lanes, see Update), and takes two steps per byte:
//
//   q     = lanes.Predict(cross);            // predicted byte: (LastByte + q) & 0xFF
//   value = lanes.Update<true>(q, delta, cross, crossLanes);
//
// The byte's own chain is short: of the sum only the cross term waits for
// the byte before (a multiply, an add, a shift and a sign extension from one
// cross delta to the next); the history part comes from this channel's
// previous byte and is one multiply-add of lanes. The value and the new
// PrevDelta both follow from q = (history part + Weight5 * cross) >> 3, as
// 8 * LastByte adds exactly LastByte to it: the value is (LastByte + q) & 0xFF
// minus the delta, PrevDelta is q minus the delta as a signed byte.
//
// Every lane stays in range: history values are within -255..255 and weights
// within -17..16, so each product fits 16 bits and the multiply-add its 32.
// An error term is below 1280 (E is at most 1024 away from 0, a history
// value or the cross delta at most 255) and the sums restart every 32 bytes
// of the channel, so a sum stays below 32 * 1280 < 65536 and fits a lane.
// (A ChannelPredictor that decoding did not produce, with history values or
// sums outside these ranges, is not carried exactly.)
struct PredictorLanes {
    typedef int16_t Lanes __attribute__((vector_size(16)));
    typedef uint16_t Sums __attribute__((vector_size(16)));
    typedef int32_t Words __attribute__((vector_size(16)));
    typedef int64_t Halves __attribute__((vector_size(16)));

    // Delta1, -Delta2, -Delta3, -Delta4 as the last byte used them; lanes
    // 4-7 are 0.
    Lanes History;
    // Weight1, -Weight2, -Weight3, -Weight4 against History; lanes 4-7 are 0.
    Lanes Weights;
    // |E - h| for the lanes h of History and the cross delta: sums 1, 4, 6,
    // 8, -, 0, 9, 10; and |E + h|: sums 2, 3, 5, 7 (the other lanes unused).
    Sums Minus, Plus;
    // PrevDelta in the low half and its negation in the high one (Pair).
    uint32_t PrevPair;
    int32_t Weight1, Weight2, Weight3, Weight4, Weight5;
    uint32_t SampleCount;
    int32_t LastByte;

    // A delta d as two 16-bit lanes: d, then -d.
    static uint32_t Pair(int32_t d) { return uint32_t(uint16_t(d)) * 0xFFFF0001u; }
    // The pair of the cross delta where Update adds it: lanes 6 and 7.
    [[gnu::always_inline]] static Lanes CrossLanes(int32_t cross) {
        return Lanes(Words{0, 0, 0, int32_t(Pair(cross))});
    }

    void SetWeights() {
        Weights = Lanes{
            int16_t(Weight1), int16_t(-Weight2), int16_t(-Weight3), int16_t(-Weight4), 0, 0, 0, 0};
    }
    void Load(const ChannelPredictor& r) {
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        SetWeights();
        History = Lanes{int16_t(r.Delta1),
                        int16_t(-r.Delta2),
                        int16_t(-r.Delta3),
                        int16_t(-r.Delta4),
                        0,
                        0,
                        0,
                        0};
        PrevPair = Pair(r.PrevDelta);
        SampleCount = r.SampleCount;
        LastByte = r.LastByte;
        const uint32_t* s = r.ErrorSums;
        Minus = Sums{uint16_t(s[1]), uint16_t(s[4]), uint16_t(s[6]), uint16_t(s[8]), 0,
                     uint16_t(s[0]), uint16_t(s[9]), uint16_t(s[10])};
        Plus = Sums{uint16_t(s[2]), uint16_t(s[3]), uint16_t(s[5]), uint16_t(s[7]), 0, 0, 0, 0};
    }
    // The sums in the order of ChannelPredictor::ErrorSums.
    void StoreSums(uint32_t* s) const {
        const uint32_t sums[11] = {Minus[5], Minus[0], Plus[0],  Plus[1],  Minus[1], Plus[2],
                                   Minus[2], Plus[3],  Minus[3], Minus[6], Minus[7]};
        for (int k = 0; k < 11; ++k) s[k] = sums[k];
    }
    void Save(ChannelPredictor& r) const {
        r.Weight1 = Weight1, r.Weight2 = Weight2, r.Weight3 = Weight3, r.Weight4 = Weight4;
        r.Weight5 = Weight5;
        r.Delta1 = History[0], r.Delta2 = -History[1], r.Delta3 = -History[2];
        r.Delta4 = -History[3];
        r.PrevDelta = int16_t(uint16_t(PrevPair));
        r.SampleCount = SampleCount;
        r.LastByte = LastByte;
        StoreSums(r.ErrorSums);
    }

    // Lanes 0-3 of a and b multiplied and summed.
    [[gnu::always_inline]] static int32_t Dot(Lanes a, Lanes b) {
#if defined(__SSE2__)
        Words m = __builtin_ia32_pmaddwd128(a, b);
        return m[0] + m[1];
#else
        Lanes m = a * b;
        return m[0] + m[1] + m[2] + m[3];
#endif
    }
    [[gnu::always_inline]] static Sums Distance(Lanes a, Lanes b) {
        Lanes d = a - b;
        Lanes n = b - a;
        return Sums(d > n ? d : n);
    }

    // PredictByte: shifts the history by one lane (the new Delta1 is
    // PrevDelta, the new -Delta2 the old Delta1 minus PrevDelta) and returns
    // q, from which the predicted byte is (LastByte + q) & 0xFF.
    [[gnu::always_inline]] int32_t Predict(int32_t cross) {
        Lanes h = Lanes(Halves(History) << 16) + Lanes(Words{int32_t(PrevPair), 0, 0, 0});
        History = h;
        return (Dot(h, Weights) + Weight5 * cross) >> 3;
    }

    // A channel alone (one channel, from its second byte of a run on): the
    // cross delta is the channel's own PrevDelta, so the history part waits
    // for the byte before, and Predict's trip through the lanes would be the
    // chain from byte to byte. Here that part is computed in scalar from
    // `alone`, Delta1-3 as the last byte used them (AloneHistory), while the
    // lanes are shifted for the error sums beside it.
    struct Alone {
        int32_t d1, d2, d3;
    };
    Alone AloneHistory() const { return Alone{History[0], -History[1], -History[2]}; }
    [[gnu::always_inline]] int32_t PredictAlone(int32_t cross, Alone& alone) {
        History = Lanes(Halves(History) << 16) + Lanes(Words{int32_t(PrevPair), 0, 0, 0});
        int32_t d2 = cross - alone.d1;
        int32_t part =
            (Weight1 + Weight5) * cross + Weight2 * d2 + Weight3 * alone.d2 + Weight4 * alone.d3;
        alone = Alone{cross, d2, alone.d2};
        return part >> 3;
    }

    // AdaptPredictor for the coded `delta` (0-255) after Predict gave q;
    // returns the value (the predicted byte minus delta), whose low byte is
    // the output. `cross` and `crossLanes` become this byte's PrevDelta. An
    // uncounted byte leaves SampleCount to the caller, who knows that it is
    // not an adaptation point.
    template <bool Counted>
    [[gnu::always_inline]] int32_t Update(int32_t q, uint32_t delta, int32_t& cross,
                                          Lanes& crossLanes) {
        Lanes e = predictor_detail::kErrorLanes.of[delta];
        Lanes g = History + crossLanes;
        Minus += Distance(e, g);
        Plus += Distance(e, -g);

        int32_t value = ((LastByte + q) & 0xFF) - int32_t(delta);
        int32_t prev = int8_t(uint8_t(q - int32_t(delta)));
        cross = prev;
        uint32_t pair = Pair(prev);
        PrevPair = pair;
        crossLanes = Lanes(Words{0, 0, 0, int32_t(pair)});
        LastByte = value;
        if (Counted) {
            SampleCount += 1;
            if ((SampleCount & 31) == 0) Adapt();
        }
        return value;
    }

    // The decoder's byte: both steps, for the decoded delta.
    template <bool Counted>
    [[gnu::always_inline]] uint8_t Byte(int32_t& cross, Lanes& crossLanes, uint32_t delta) {
        return uint8_t(Update<Counted>(Predict(cross), delta, cross, crossLanes));
    }

    // Every 32nd byte: the weight of the candidate with the smallest sum
    // moves, as in MoveWeight, and the sums restart.
    [[gnu::noinline]] void Adapt() {
        ChannelPredictor r{};
        r.Weight1 = Weight1, r.Weight2 = Weight2, r.Weight3 = Weight3, r.Weight4 = Weight4;
        r.Weight5 = Weight5;
        StoreSums(r.ErrorSums);
        MoveWeight(r);
        Weight1 = r.Weight1, Weight2 = r.Weight2, Weight3 = r.Weight3, Weight4 = r.Weight4;
        Weight5 = r.Weight5;
        SetWeights();
        Minus = Sums{};
        Plus = Sums{};
    }
};
