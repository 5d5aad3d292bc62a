// The background's colour bands and the rounding they are computed with.
#include <gtest/gtest.h>

#include <cstdint>

#include "installer/shell/gradient.h"
#include "installer/shell/install_state.h"

namespace {

// Checks the gradient from the bottom up: first the rounded a * b / c, then the strips that
// ComputeGradientStrips returns for a rectangle, two colours and a band count. A band's colour is
// the start plus a rounded share of the difference, so the exact colours expected further down
// rest on the rounding table here. The strips come back in drawing order, with any leftover strip
// last.
TEST(MulDivRound, RoundsHalvesAwayFromZero) {
    const struct {
        int32_t a, b, c, result;
    } cases[] = {
        {1, 255, 2, 128},
        {1, -255, 2, -128},
        {-1, 255, 2, -128},
        {1, 255, -2, -128},
        {-1, -255, -2, -128},
        {-1, 255, -2, 128},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {1, -1, 3, 0},
        {2, -1, 3, -1},
        {253, -192, 254, -191},
        {0, 5, 7, 0},
        {7, 0, 3, 0},
        {1, 1, 0, -1},         // no divisor
        {65536, 65536, 2, -1}, // the result does not fit
        {65536, 65535, 2, 2147450880},
        {-65536, 65535, 2, -2147450880},
    };
    // The failure value -1 is also a normal result, as for 2 * -1 / 3, so a caller cannot tell the
    // two apart by the value alone.
    for (const auto& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

uint32_t Blue(uint32_t c) { return c >> 16 & 0xFF; }

TEST(Gradient, DefaultsOn1024By768) {
    // Each band is 768 / 255 = 3 pixels high, which covers 765 and leaves 3 for the extra strip.
    // The colour steps are counted over 254, one less than the bands, so that band 254 lands
    // exactly on the end colour; band 1 is 224 + round(-192 / 254) = 223.
    auto strips = ComputeGradientStrips(0, 0, 1024, 768, MakeColor(0, 0, 224), MakeColor(0, 0, 32),
                                        255, true);
    ASSERT_EQ(strips.size(), 256u); // 255 bands and the leftover strip
    EXPECT_EQ(strips[0].top, 0);
    EXPECT_EQ(strips[0].bottom, 3);
    EXPECT_EQ(strips[0].left, 0);
    EXPECT_EQ(strips[0].right, 1024);
    EXPECT_EQ(strips[0].color, MakeColor(0, 0, 224));
    EXPECT_EQ(Blue(strips[1].color), 223u);
    EXPECT_EQ(strips[254].top, 762);
    EXPECT_EQ(strips[254].color, MakeColor(0, 0, 32));
    EXPECT_EQ(strips[255].top, 765);
    EXPECT_EQ(strips[255].bottom, 768);
    EXPECT_EQ(strips[255].color, MakeColor(0, 0, 32));
    for (size_t i = 1; i < 255; ++i) EXPECT_LE(Blue(strips[i].color), Blue(strips[i - 1].color));
}

TEST(Gradient, Cases) {
    struct Case {
        const char* what;
        int32_t right, bottom;
        uint32_t start, end;
        int32_t bands;
        bool horizontal;
        size_t count;       // strips, the leftover one included
        int32_t firstWidth; // extent of the first strip along the gradient
        int32_t rest;       // extent of the leftover strip, 0 for none
    };
    // Bands are cut down to one per pixel, and a count of zero or less acts as one. For 1024
    // pixels and 255 bands the width is 4, and 1024 - 1020 = 4 are left over. In the one-pixel row
    // the same strip is first and last, and its rest of 1 makes the loop ask for the end colour.
    const Case cases[] = {
        {"vertical strips", 1024, 768, 0, 0xFF, 255, false, 256, 4, 4},
        {"more bands than pixels", 1024, 768, 0, 0xFF, 1000, true, 768, 1, 0},
        {"no bands", 1024, 768, 7, 9, 0, true, 1, 768, 0},
        {"one band", 1024, 768, 7, 9, 1, false, 1, 1024, 0},
        {"negative bands", 1024, 768, 7, 9, -5, true, 1, 768, 0},
        {"two bands, odd height", 10, 5, 0, 0xFF, 2, true, 3, 2, 1},
        {"height of one pixel", 10, 1, 0, 0xFF, 255, true, 1, 1, 1},
    };
    for (const auto& c : cases) {
        auto strips =
            ComputeGradientStrips(0, 0, c.right, c.bottom, c.start, c.end, c.bands, c.horizontal);
        ASSERT_EQ(strips.size(), c.count) << c.what;
        const auto& first = strips.front();
        const auto& last = strips.back();
        EXPECT_EQ(c.horizontal ? first.bottom - first.top : first.right - first.left, c.firstWidth)
            << c.what;
        if (c.rest > 0) {
            EXPECT_EQ(c.horizontal ? last.bottom - last.top : last.right - last.left, c.rest)
                << c.what;
            EXPECT_EQ(last.color, c.end) << c.what;
        }
        // A single band has no step to divide the colour difference by, so it keeps the start
        // colour.
        if (c.bands < 2) {
            EXPECT_EQ(first.color, c.start) << c.what;
        }
    }
}

TEST(Gradient, MiddleBandRoundsHalvesAwayFromZero) {
    auto strips =
        ComputeGradientStrips(0, 0, 30, 300, MakeColor(255, 0, 0), MakeColor(0, 0, 255), 3, true);
    // Red is 255 + round(-127.5) = 127 and blue is 0 + round(127.5) = 128.
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0].color, MakeColor(255, 0, 0));
    EXPECT_EQ(strips[1].color, MakeColor(127, 0, 128));
    EXPECT_EQ(strips[2].color, MakeColor(0, 0, 255));
}

TEST(Gradient, OffsetRectangle) {
    auto strips = ComputeGradientStrips(100, 50, 110, 60, 0, 0xFFFFFF, 5, false);
    ASSERT_EQ(strips.size(), 5u);
    // Five bands over 10 pixels are 2 wide, so strip 2 starts at 100 + 2 * 2 = 104.
    EXPECT_EQ(strips[2].left, 104);
    EXPECT_EQ(strips[2].right, 106);
    EXPECT_EQ(strips[2].top, 50);
    EXPECT_EQ(strips[2].bottom, 60);
}

} // namespace
