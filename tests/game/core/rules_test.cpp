// The game's rules: reel values, score changes and the message table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/core/rules.h"

namespace brevado {
namespace {

// Each quarter includes its lower bound: 0.25 already gives 2, while 0.2499999 still gives 1.
TEST(ReelValue, MapsQuartersToOneToFour) {
    struct Case {
        float r;
        int value;
    };
    // This is the largest single-precision value below 1. The exact r*4+1 lies halfway between 5
    // and the float just below it, and rounding to even picks 5, which is no reel value; the
    // expected result is 4.
    const float largest = 16777215.0f / 16777216.0f; // single precision: r*4+1 would be 5
    const Case cases[] = {
        {0.0f, 1},       {0.2499999f, 1}, {0.25f, 2},   {0.5f, 3},
        {0.7499999f, 3}, {0.75f, 4},      {largest, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(ReelValue(c.r), c.value) << c.r;
}

// The rules overlap, so their order matters: three 4s and three 1s come before the general triple,
// and a triple before a pair. Only three different values lose 200.
TEST(ScoreChange, FirstMatchingRuleCounts) {
    struct Case {
        double a, b, c;
        std::optional<double> change;
    };
    const Case cases[] = {
        {4, 4, 4, 1000},                                   // not +500
        {1, 1, 1, -3000},                                  // not +500
        {2, 2, 2, 500},   {3, 3, 3, 500},  {0, 0, 0, 500}, // three empty values read as 0
        {2, 2, 3, 300},   {3, 2, 2, 300},  {2, 3, 2, 300}, // any two positions
        {1, 1, 4, 300},   {4, 1, 4, 300},  {4, 4, 1, 300},  {1, 4, 4, 300},
        {1, 2, 3, -200},  {4, 3, 1, -200}, {2, 4, 1, -200}, {0, 0, 3, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreChange(c.a, c.b, c.c), c.change) << c.a << ',' << c.b << ',' << c.c;
    }
}

// The counts follow from the combinations: 4 triples, 3 positions for the odd value times 4 * 3
// values = 36 pairs, and 4 * 3 * 2 = 24 outcomes with all values different.
TEST(ScoreChange, EveryOutcomeOfFourValuesIsScored) {
    // 64 outcomes: 1 gives +1000, 1 gives -3000, 2 give +500, 36 give +300, 24 give -200.
    std::map<double, int> tally;
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int c = 1; c <= 4; ++c) {
                auto change = ScoreChange(a, b, c);
                // Stops the test before an empty result is dereferenced below.
                ASSERT_TRUE(change.has_value());
                ++tally[*change];
            }
    // Comparing the whole map also catches a change value that is not in the table.
    EXPECT_EQ(tally,
              (std::map<double, int>{{1000, 1}, {-3000, 1}, {500, 2}, {300, 36}, {-200, 24}}));
}

// The values sit on both sides of each bound: -5000, 0, 1000 and 5000 are the last of their row,
// and -4999, 1, 1001 and 5001 the first of the next.
TEST(MoneyMessage, BoundsBelongToTheLowerRow) {
    struct Case {
        double money;
        const char* text;
    };
    const Case cases[] = {
        {-1e9, "Не всё ещё потеряно!"},
        {-5000, "Не всё ещё потеряно!"},
        {-4999, "Вы можете отыграться!"},
        {-3000, "Вы можете отыграться!"},
        {-200, "Вы можете отыграться!"},
        {0, "Вы можете отыграться!"},
        {1, "Неплохая игра"},
        {500, "Неплохая игра"},
        {1000, "Неплохая игра"},
        {1001, "Отличная игра!"},
        {5000, "Отличная игра!"},
        {5001, "Похоже, вы талантливый игрок!..."},
        {1e9, "Похоже, вы талантливый игрок!..."},
    };
    for (const Case& c : cases) EXPECT_STREQ(MoneyMessage(c.money), c.text) << c.money;
}

// The list the window measures its message line against holds exactly the
// texts MoneyMessage gives, once each and from the lowest money up.
TEST(MoneyMessage, ListHoldsEveryMessageOnce) {
    std::vector<std::string> given;
    // The amounts must rise, because only a repeat of the text just before is dropped. These ten
    // give five texts; one that came back at a higher amount would be listed twice and fail the
    // comparison.
    for (double money : {-1e9, -5000.0, -4999.0, 0.0, 1.0, 1000.0, 1001.0, 5000.0, 5001.0, 1e9}) {
        std::string text = MoneyMessage(money);
        if (given.empty() || given.back() != text) given.push_back(text);
    }
    std::vector<std::string> listed(MoneyMessages().begin(), MoneyMessages().end());
    EXPECT_EQ(listed, given);
}

} // namespace
} // namespace brevado
