// The predictor in 16-bit lanes against the plain one, as the encoder runs
// them (prediction first, then the delta that gives the actual byte): the
// same predictions, cross deltas and records, over sampled and rough signals
// of 1 to 4 channels, with the lane records saved and loaded again at points
// that fall between adaptation points. A single channel predicts alone from
// its second byte on, as the decoder's loop does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "installer/format/multimedia_predictor.h"
#include "tests/support/predictor_record.h"

namespace {

enum class Signal { Tones, Noise, Ramp, Extremes };

struct SignalCase {
    const char* name;
    Signal signal;
};

uint8_t SampleAt(Signal s, int i, std::mt19937& rng) {
    switch (s) {
    case Signal::Tones:
        return uint8_t(128 + 70 * std::sin(i * 0.05) + 40 * std::sin(i * 0.31) + int(rng() % 5));
    case Signal::Noise: return uint8_t(rng());
    case Signal::Ramp: return uint8_t(i * 8);
    default: return (i / 3) % 2 ? 0 : 255; // full-scale steps: deltas of +-128
    }
}

TEST(PredictorLanes, StepsAsThePlainPredictor) {
    const SignalCase cases[] = {
        {"two tones", Signal::Tones},
        {"noise", Signal::Noise},
        {"ramp", Signal::Ramp},
        {"full-scale steps", Signal::Extremes},
    };
    int32_t lowest = 0, highest = 0;
    for (const SignalCase& c : cases) {
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
            std::mt19937 rng(3);
            ChannelPredictor plain[4] = {};
            int32_t plainCross = 0;
            PredictorLanes lanes[4];
            for (int k = 0; k < channels; ++k) lanes[k].Load(plain[k]);
            int32_t cross = 0;
            PredictorLanes::Lanes crossLanes = PredictorLanes::CrossLanes(0);
            PredictorLanes::Alone alone{};
            for (int i = 0; i < 20000; ++i) {
                const int ch = i % channels;
                const uint8_t actual = SampleAt(c.signal, i, rng);
                const int32_t predicted = PredictByte(plain[ch], plainCross);
                const uint8_t delta = uint8_t(predicted - actual);
                AdaptPredictor(plain[ch], plainCross, delta, predicted - delta);

                const bool single = channels == 1 && i > 0;
                const int32_t q =
                    single ? lanes[0].PredictAlone(cross, alone) : lanes[ch].Predict(cross);
                ASSERT_EQ((lanes[ch].LastByte + q) & 0xFF, predicted) << "byte " << i;
                lanes[ch].Update<true>(q, delta, cross, crossLanes);
                ASSERT_EQ(cross, plainCross) << "byte " << i;
                if (i == 0) alone = lanes[0].AloneHistory();

                if (i % 101 == 100) {
                    for (int k = 0; k < channels; ++k) {
                        ChannelPredictor saved;
                        lanes[k].Save(saved);
                        ExpectSameRecord(saved, plain[k]);
                        lanes[k].Load(saved);
                    }
                    alone = lanes[0].AloneHistory();
                    if (HasFailure()) return;
                }
                for (int32_t w : {plain[ch].Weight1, plain[ch].Weight2, plain[ch].Weight3,
                                  plain[ch].Weight4, plain[ch].Weight5}) {
                    lowest = std::min(lowest, w);
                    highest = std::max(highest, w);
                }
            }
        }
    }
    // The signals drive some weight to each bound, where the lanes must stop
    // it as the plain predictor does.
    EXPECT_EQ(lowest, -17);
    EXPECT_EQ(highest, 16);
}

} // namespace
