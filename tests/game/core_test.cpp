// Unit tests of the game's portable rules: text/number conversions, the random
// sequence, reel values, scoring and the message table.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/core/convert.h"
#include "game/core/random.h"
#include "game/core/rules.h"

namespace brevado {
namespace {

TEST(LenientRead, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"000 000", 0},   // the money caption at start
      {"", 0},          // an empty reel value
      {"   ", 0},
      {"abc", 0},       // no number at all
      {"-", 0},
      {".", 0},
      {"500", 500},
      {"-50", -50},
      {"-3000", -3000},
      {"0", 0},
      {"3", 3},
      {"1 000", 1000},  // blanks inside the number are skipped
      {"- 50", -50},
      {" \t12\r\n", 12},
      {"+7", 7},
      {"12abc", 12},    // stops at the first character that cannot continue
      {"4-5", 4},
      {"1.5", 1.5},
      {".5", 0.5},
      {"2.", 2},
      {"1e3", 1000},
      {"1e", 1},        // an exponent marker without digits ends the number
      {"2E-1", 0.2},
      {"1e999", HUGE_VAL},
      {"1e-999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LenientRead(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(StrictConvert, AcceptsOnlyANumber) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4},
      {" 4 ", 4}, {"-50", -50}, {"+2", 2}, {"2.5", 2.5}, {"1e2", 100},
      {"", std::nullopt}, {"  ", std::nullopt}, {"x", std::nullopt},
      {"1x", std::nullopt}, {"1 2", std::nullopt}, {"-", std::nullopt},
      {"1e", std::nullopt}, {"000 000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrictConvert(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberToText, WritesPlainWholeNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {500, "500"}, {-50, "-50"}, {0, "0"}, {-0.0, "0"}, {3, "3"},
      {-3000, "-3000"}, {1000000, "1000000"}, {-5000, "-5000"},
      {9007199254740992.0, "9007199254740992"},  // no exponent for large money
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberToText(c.value), c.text) << c.value;
  }
}

TEST(NumberToText, IsReadBackByLenientRead) {
  const double values[] = {0, 1, -1, 450, -200, 123456789, -987654321, 1e20, 0.25, -2.5,
                           HUGE_VAL, -HUGE_VAL};
  for (double v : values) {
    EXPECT_EQ(LenientRead(NumberToText(v)), v) << NumberToText(v);
  }
}

TEST(IntegerPart, RoundsTowardMinusInfinity) {
  EXPECT_EQ(IntegerPart(3.999), 3);
  EXPECT_EQ(IntegerPart(4.0), 4);
  EXPECT_EQ(IntegerPart(-0.5), -1);
  EXPECT_EQ(IntegerPart(-2.0), -2);
  EXPECT_EQ(IntegerPart(0.0), 0);
}

TEST(RandomSequence, StartsWithTheSameValuesInEveryRun) {
  // States after each draw from the start state 0x50000.
  const uint32_t states[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4, 0x4D4C77, 0xC6555E, 0x0396A9};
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
  EXPECT_EQ(state, kRandomStartState);  // back at the start after one period
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_EQ(highest, 16777215.0f / 16777216.0f);
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(counts[v], 1u << 22) << v;
}

TEST(ReelValue, MapsQuartersToOneToFour) {
  struct Case {
    float r;
    int value;
  };
  const float largest = 16777215.0f / 16777216.0f;  // single precision: r*4+1 would be 5
  const Case cases[] = {
      {0.0f, 1}, {0.2499999f, 1}, {0.25f, 2}, {0.5f, 3}, {0.7499999f, 3}, {0.75f, 4},
      {largest, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(ReelValue(c.r), c.value) << c.r;
}

TEST(ScoreChange, FirstMatchingRuleCounts) {
  struct Case {
    double a, b, c;
    std::optional<double> change;
  };
  const Case cases[] = {
      {4, 4, 4, 1000},                                  // not +500
      {1, 1, 1, -3000},                                 // not +500
      {2, 2, 2, 500}, {3, 3, 3, 500},
      {0, 0, 0, 500},                                   // three empty values read as 0
      {2, 2, 3, 300}, {3, 2, 2, 300}, {2, 3, 2, 300},   // any two positions
      {1, 1, 4, 300}, {4, 1, 4, 300}, {4, 4, 1, 300}, {1, 4, 4, 300},
      {1, 2, 3, -200}, {4, 3, 1, -200}, {2, 4, 1, -200},
      {0, 0, 3, 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScoreChange(c.a, c.b, c.c), c.change) << c.a << ',' << c.b << ',' << c.c;
  }
}

TEST(ScoreChange, EveryOutcomeOfFourValuesIsScored) {
  // 64 outcomes: 1 gives +1000, 1 gives -3000, 2 give +500, 36 give +300, 24 give -200.
  std::map<double, int> tally;
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b)
      for (int c = 1; c <= 4; ++c) {
        auto change = ScoreChange(a, b, c);
        ASSERT_TRUE(change.has_value());
        ++tally[*change];
      }
  EXPECT_EQ(tally, (std::map<double, int>{{1000, 1}, {-3000, 1}, {500, 2}, {300, 36}, {-200, 24}}));
}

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
  for (double money : {-1e9, -5000.0, -4999.0, 0.0, 1.0, 1000.0, 1001.0, 5000.0, 5001.0, 1e9}) {
    std::string text = MoneyMessage(money);
    if (given.empty() || given.back() != text) given.push_back(text);
  }
  std::vector<std::string> listed(MoneyMessages().begin(), MoneyMessages().end());
  EXPECT_EQ(listed, given);
}

}  // namespace
}  // namespace brevado
