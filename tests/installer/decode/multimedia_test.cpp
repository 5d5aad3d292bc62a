// Multimedia mode: per-channel prediction, interleaving, the first-byte rule,
// the adaptation step at every 32nd byte of a channel and the weight bounds.
#include <gtest/gtest.h>

#include <random>

#include "installer/decode/method20.h"
#include "installer/decode/multimedia.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"
#include "tests/support/predictor_record.h"

using namespace testing_decode;
using decode::Decoder;

namespace {

// A multimedia block where every delta symbol of every channel has 9 bits, so
// that each code word is the symbol's own number.
void PutAudioBlock(BitWriter& w, uint32_t channels) {
    w.Put(0b10, 2).Put(channels - 1, 2);
    for (int i = 0; i < 19; ++i) w.Put(5, 4); // pre-code: symbol p is code word p
    for (uint32_t i = 0; i < 257 * channels; ++i) w.Put(9, 5);
}

std::vector<uint8_t> Decode(const BitWriter& w, int64_t size) {
    return DecodeEntry(Method::M20, w.Bytes(), size, false);
}

class Multimedia : public ::testing::Test {
protected:
    void SetUp() override { ResetEverything(); }
};

TEST_F(Multimedia, FirstByteIsZeroMinusTheDelta) {
    for (uint32_t delta : {0u, 1u, 127u, 128u, 255u}) {
        ResetEverything();
        BitWriter w;
        PutAudioBlock(w, 1);
        w.Put(delta, 9);
        std::vector<uint8_t> out = Decode(w, 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (256 - delta) & 0xFF) << delta;
    }
}

TEST_F(Multimedia, OneChannelAdaptsAtItsThirtySecondByte) {
    // A constant delta of 248 (-8 as a signed byte) makes the bytes climb by 8.
    // Over the first 32 bytes the candidate "Weight1 + 1" has the smallest
    // error sum (tied with "Weight5 + 1", which has the higher index), so from
    // the 33rd byte on the previous step counts with weight 1: 8 + 8/8 = 9.
    BitWriter w;
    PutAudioBlock(w, 1);
    for (int i = 0; i < 33; ++i) w.Put(248, 9);
    std::vector<uint8_t> out = Decode(w, 33);
    ASSERT_EQ(out.size(), 33u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], uint8_t(8 * (i + 1))) << i;
    EXPECT_EQ(out[32], 9);
    EXPECT_EQ(Decoder.ChannelPredictors[0].Weight1, 1);
    EXPECT_EQ(Decoder.ChannelPredictors[0].Weight5, 0);
    EXPECT_EQ(Decoder.CrossDelta, Decoder.ChannelPredictors[0].PrevDelta);
}

TEST_F(Multimedia, FourChannelsInterleave) {
    // With all weights 0 each channel outputs its last byte minus each delta.
    const uint32_t delta[4] = {1, 2, 3, 250};
    BitWriter w;
    PutAudioBlock(w, 4);
    for (int n = 0; n < 32; ++n)
        for (int c = 0; c < 4; ++c) w.Put(delta[c], 9);
    std::vector<uint8_t> out = Decode(w, 128);
    ASSERT_EQ(out.size(), 128u);
    for (int n = 1; n <= 32; ++n)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[4 * (n - 1) + c], uint8_t(-n * int(delta[c]))) << n << " " << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Decoder.ChannelPredictors[c].SampleCount, 32u);
}

TEST_F(Multimedia, FourChannelsAdaptWithTheirNeighbour) {
    // Every channel climbs by 8 (delta 248). The cross delta is the previous
    // channel's step, 8, except for the very first byte, where it is still 0.
    // So over its first 32 bytes channel 0 finds "Weight1 + 1" and
    // "Weight5 + 1" tied (the lower index wins), while channels 1 to 3, whose
    // first byte already saw a cross delta of 8, find "Weight5 + 1" smaller.
    BitWriter w;
    PutAudioBlock(w, 4);
    for (int i = 0; i < 33 * 4; ++i) w.Put(248, 9);
    std::vector<uint8_t> out = Decode(w, 33 * 4);
    ASSERT_EQ(out.size(), 132u);
    EXPECT_EQ(Decoder.ChannelPredictors[0].Weight1, 1);
    EXPECT_EQ(Decoder.ChannelPredictors[0].Weight5, 0);
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(Decoder.ChannelPredictors[c].Weight1, 0) << c;
        EXPECT_EQ(Decoder.ChannelPredictors[c].Weight5, 1) << c;
    }
    // Either way the 33rd byte of each channel is one step of 9.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[128 + c], 9) << c;
}

TEST_F(Multimedia, FewerChannelsRestartAtChannelZero) {
    BitWriter w;
    PutAudioBlock(w, 4);
    w.Put(10, 9).Put(20, 9); // channels 0 and 1; channel 2 is next
    w.Put(256, 9);
    PutAudioBlock(w, 2);   // two channels: channel 2 does not exist any more
    w.Put(5, 9).Put(7, 9); // channels 0 and 1 again
    EXPECT_EQ(Decode(w, 4), (std::vector<uint8_t>{246, 236, 241, 229}));
}

struct AdaptCase {
    const char* name;
    std::vector<uint32_t> winners; // sums set to 0, every other sum 1000
    int weight;                    // 1-5
    int32_t before, after;
};

TEST_F(Multimedia, AdaptationStep) {
    const AdaptCase cases[] = {
        {"sum 2 raises weight 1", {2}, 1, 15, 16},
        {"weight 16 is not raised", {2}, 1, 16, 16},
        {"sum 1 lowers weight 1", {1}, 1, -16, -17},
        {"weight -17 is not lowered", {1}, 1, -17, -17},
        {"sum 4 raises weight 2", {4}, 2, 0, 1},
        {"sum 7 lowers weight 4", {7}, 4, 3, 2},
        {"sum 9 lowers weight 5", {9}, 5, 0, -1},
        {"sum 10 raises weight 5", {10}, 5, -17, -16},
        {"sum 0 wins its ties", {0, 3}, 2, 5, 5},
        {"a tie goes to the lower index", {5, 6}, 3, 0, -1},
    };
    for (const AdaptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        ChannelPredictor& r = Decoder.ChannelPredictors[0];
        int32_t* weights[5] = {&r.Weight1, &r.Weight2, &r.Weight3, &r.Weight4, &r.Weight5};
        *weights[c.weight - 1] = c.before;
        for (int i = 0; i < 11; ++i) r.ErrorSums[i] = 1000;
        for (uint32_t i : c.winners) r.ErrorSums[i] = 0;
        r.SampleCount = 31;
        // Delta 0 with an all-zero history adds 0 to every sum.
        EXPECT_EQ(decode::DecodeAudioByte(0), 0);
        EXPECT_EQ(*weights[c.weight - 1], c.after);
        for (int k = 0; k < 5; ++k) {
            if (k != c.weight - 1) {
                EXPECT_EQ(*weights[k], 0);
            }
        }
        for (int i = 0; i < 11; ++i) EXPECT_EQ(r.ErrorSums[i], 0u);
    }
}

TEST_F(Multimedia, NoAdaptationBetweenThePoints) {
    ChannelPredictor& r = Decoder.ChannelPredictors[0];
    for (int i = 0; i < 11; ++i) r.ErrorSums[i] = 1000;
    r.ErrorSums[2] = 0;
    r.SampleCount = 30;
    decode::DecodeAudioByte(0);
    EXPECT_EQ(r.Weight1, 0);
    EXPECT_EQ(r.ErrorSums[0], 1000u);
    EXPECT_EQ(r.SampleCount, 31u);
}

// A multimedia block where deltas 0-7 have 4-bit codes and every other
// symbol a 15-bit one (read by the comparison tree, past the direct lookup).
std::vector<uint32_t> PutLongCodeBlock(BitWriter& w, uint32_t channels,
                                       std::vector<uint8_t>& lengths) {
    lengths.assign(257, 15);
    for (int d = 0; d < 8; ++d) lengths[d] = 4;
    w.Put(0b10, 2).Put(channels - 1, 2);
    for (int i = 0; i < 19; ++i) w.Put(5, 4);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint8_t length : lengths) w.Put(length, 5);
    return CanonicalCodes(lengths);
}

struct StreamCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> blocks; // channels, bytes
    bool longCodes;                                    // PutLongCodeBlock, deltas mostly long
};

// Long streams through the decoder's loop against the plain predictor byte
// by byte: blocks that end inside a round (the next may have fewer channels
// than the one it would continue with), stretches across many input refills
// and adaptation points, codes up to 15 bits, and a window wrap.
TEST_F(Multimedia, LongStreamsFollowThePlainPredictor) {
    const StreamCase cases[] = {
        {"one channel past the window end", {{1, 1100000}}, false},
        {"three channels past the window end, then four", {{3, 1050001}, {4, 4099}}, false},
        {"channel counts change inside rounds",
         {{4, 70001}, {3, 5003}, {2, 9999}, {4, 40002}, {1, 333}, {3, 12345}, {4, 3}},
         false},
        {"15-bit codes", {{2, 60001}, {4, 50003}, {1, 20000}}, true},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        std::mt19937 rng(7);
        BitWriter w;
        ChannelPredictor model[4] = {};
        int32_t cross = 0;
        uint32_t channel = 0;
        std::vector<uint8_t> expect;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            auto [channels, bytes] = c.blocks[b];
            std::vector<uint8_t> lengths(257, 9);
            std::vector<uint32_t> codes(257);
            for (uint32_t s = 0; s < 257; ++s) codes[s] = s;
            if (c.longCodes)
                codes = PutLongCodeBlock(w, channels, lengths);
            else
                PutAudioBlock(w, channels);
            if (channel >= channels) channel = 0;
            for (uint32_t k = 0; k < bytes; ++k) {
                // Mostly small deltas, so that the weights learn and move;
                // with long codes mostly any delta.
                bool small = c.longCodes ? rng() % 4 == 0 : rng() % 8 != 0;
                uint32_t delta = small ? uint32_t(int(rng() % 9) - 4) & 0xFF : rng() & 0xFF;
                w.Code(codes[delta], lengths[delta]);
                expect.push_back(decode::PredictAudioByte(model[channel], cross, delta));
                channel = (channel + 1) % channels;
            }
            if (b + 1 < c.blocks.size()) w.Code(codes[256], lengths[256]);
        }
        std::vector<uint8_t> out = Decode(w, int64_t(expect.size()));
        ASSERT_EQ(out.size(), expect.size());
        size_t first = 0;
        while (first < out.size() && out[first] == expect[first]) ++first;
        EXPECT_EQ(first, out.size()) << "first different byte";
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            ExpectSameRecord(Decoder.ChannelPredictors[k], model[k]);
        }
        EXPECT_EQ(Decoder.CrossDelta, cross);
        EXPECT_EQ(Decoder.CurrentChannel, channel);
    }
}

} // namespace
