// The game's random sequence: the same values in every run, the first reels
// a player sees, and an even spread over a full period.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "game/core/random.h"
#include "game/core/rules.h"

namespace brevado {
namespace {

TEST(RandomSequence, StartsWithTheSameValuesInEveryRun) {
    // States after each draw from the start state 0x50000.
    const uint32_t states[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4,
                               0x4D4C77, 0xC6555E, 0x0396A9};
    uint32_t state = kRandomStartState;
    for (uint32_t expected : states) {
        float r = NextRandom(state);
        EXPECT_EQ(state, expected);
        EXPECT_EQ(r, static_cast<float>(expected) / 16777216.0f);
    }
}

TEST(RandomSequence, FirstMouseMovementsGiveTheseReels) {
    // Three draws per mouse movement, in the order a, b, c.
    const std::vector<std::vector<int>> reels = {{3, 3, 3}, {2, 2, 4}, {1, 4, 4}};
    uint32_t state = kRandomStartState;
    for (const auto& expected : reels) {
        std::vector<int> got;
        for (int i = 0; i < 3; ++i) got.push_back(ReelValue(NextRandom(state)));
        EXPECT_EQ(got, expected);
    }
}

TEST(RandomSequence, FullPeriodGivesEachReelValueEquallyOften) {
    uint32_t state = kRandomStartState;
    uint64_t counts[6] = {};
    float lowest = 1, highest = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        float r = NextRandom(state);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        int v = ReelValue(r);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 4);
        ++counts[v];
    }
    EXPECT_EQ(state, kRandomStartState); // back at the start after one period
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 16777215.0f / 16777216.0f);
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(counts[v], 1u << 22) << v;
}

} // namespace
} // namespace brevado
