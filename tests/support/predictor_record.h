// Comparison of two multimedia predictor records, for the tests that run the
// fast predictor against the plain one.
#pragma once

#include <gtest/gtest.h>

#include "installer/format/multimedia_predictor.h"

// Every field of the two records (the padding of the sums aside).
inline void ExpectSameRecord(const ChannelPredictor& a, const ChannelPredictor& b) {
    EXPECT_EQ(a.Weight1, b.Weight1);
    EXPECT_EQ(a.Weight2, b.Weight2);
    EXPECT_EQ(a.Weight3, b.Weight3);
    EXPECT_EQ(a.Weight4, b.Weight4);
    EXPECT_EQ(a.Weight5, b.Weight5);
    EXPECT_EQ(a.Delta1, b.Delta1);
    EXPECT_EQ(a.Delta2, b.Delta2);
    EXPECT_EQ(a.Delta3, b.Delta3);
    EXPECT_EQ(a.Delta4, b.Delta4);
    EXPECT_EQ(a.PrevDelta, b.PrevDelta);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(a.ErrorSums[i], b.ErrorSums[i]) << i;
    EXPECT_EQ(a.SampleCount, b.SampleCount);
    EXPECT_EQ(a.LastByte, b.LastByte);
}
