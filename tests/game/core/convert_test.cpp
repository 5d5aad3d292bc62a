// The game's text and number conversions: the lenient and strict readings,
// the number texts and the integer part.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "game/core/convert.h"

namespace brevado {
namespace {

TEST(LenientRead, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"000 000", 0},               // the money caption at start
        {"", 0},                      // an empty reel value
        {"   ", 0},       {"abc", 0}, // no number at all
        {"-", 0},         {".", 0},
        {"500", 500},     {"-50", -50},
        {"-3000", -3000}, {"0", 0},
        {"3", 3},         {"1 000", 1000}, // blanks inside the number are skipped
        {"- 50", -50},    {" \t12\r\n", 12},
        {"+7", 7},        {"12abc", 12}, // stops at the first character that cannot continue
        {"4-5", 4},       {"1.5", 1.5},
        {".5", 0.5},      {"2.", 2},
        {"1e3", 1000},    {"1e", 1}, // an exponent marker without digits ends the number
        {"2E-1", 0.2},    {"1e999", HUGE_VAL},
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
        {"1", 1},
        {"2", 2},
        {"3", 3},
        {"4", 4},
        {" 4 ", 4},
        {"-50", -50},
        {"+2", 2},
        {"2.5", 2.5},
        {"1e2", 100},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"x", std::nullopt},
        {"1x", std::nullopt},
        {"1 2", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"000 000", std::nullopt},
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
        {500, "500"},
        {-50, "-50"},
        {0, "0"},
        {-0.0, "0"},
        {3, "3"},
        {-3000, "-3000"},
        {1000000, "1000000"},
        {-5000, "-5000"},
        {9007199254740992.0, "9007199254740992"}, // no exponent for large money
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberToText(c.value), c.text) << c.value;
    }
}

TEST(NumberToText, IsReadBackByLenientRead) {
    const double values[] = {0,          1,    -1,   450,  -200,     123456789,
                             -987654321, 1e20, 0.25, -2.5, HUGE_VAL, -HUGE_VAL};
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

} // namespace
} // namespace brevado
