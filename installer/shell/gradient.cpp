/*
 * Divides a rectangle into equal strips along one axis and interpolates each strip's colour
 * channel by channel. MulDivRound supplies the rounded colour steps. Pixels that the integer
 * division of the extent leaves over form a last strip in the end colour.
 */
#include "installer/shell/gradient.h"

#include <algorithm>

int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t d = denominator;
    // The sign moves to the product so that the rounding below can rely on a positive divisor.
    if (d < 0) {
        d = -d;
        product = -product;
    }
    // Half the divisor added to the magnitude rounds halves away from zero.
    int64_t q = product >= 0 ? (product + d / 2) / d : -((-product + d / 2) / d);
    // A quotient of exactly INT32_MIN also answers -1.
    if (q > INT32_MAX || q < -INT32_MAX) return -1;
    return static_cast<int32_t>(q);
}

namespace {

int32_t Channel(uint32_t color, int shift) { return static_cast<int32_t>(color >> shift & 0xFF); }

} // namespace

std::vector<GradientStrip> ComputeGradientStrips(int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, uint32_t start, uint32_t end,
                                                 int32_t bands, bool horizontal) {
    std::vector<GradientStrip> strips;
    if (bands < 2) {
        strips.push_back({left, top, right, bottom, start});
        return strips;
    }
    const int32_t r0 = Channel(start, 0), g0 = Channel(start, 8), b0 = Channel(start, 16);
    const int32_t dr = Channel(end, 0) - r0, dg = Channel(end, 8) - g0, db = Channel(end, 16) - b0;
    const int32_t extent = horizontal ? bottom - top : right - left;
    // At most one band per pixel, but never below 2, because n - 1 is a divisor below. An extent
    // of 1 gives n = 2 and width 0, so only the rest strip is made.
    const int32_t n = std::max(std::min(bands, extent), 2);
    const int32_t width = extent / n;
    if (width > 0) {
        strips.reserve(static_cast<size_t>(n) + 1);
        for (int32_t i = 0; i < n; ++i) {
            // Dividing by n - 1 makes the last band reach the end colour: red from 0 to 255 in 3
            // bands gives 0, 128, 255.
            uint32_t r = static_cast<uint32_t>(r0 + MulDivRound(i, dr, n - 1)) & 0xFF;
            uint32_t g = static_cast<uint32_t>(g0 + MulDivRound(i, dg, n - 1)) & 0xFF;
            uint32_t b = static_cast<uint32_t>(b0 + MulDivRound(i, db, n - 1)) & 0xFF;
            uint32_t color = r | g << 8 | b << 16;
            int32_t from = i * width;
            if (horizontal)
                strips.push_back({left, top + from, right, top + from + width, color});
            else
                strips.push_back({left + from, top, left + from + width, bottom, color});
        }
    }
    // An extent of 100 in 30 bands gives width 3 and a rest of 10.
    const int32_t rest = extent - n * width;
    if (rest > 0) {
        if (horizontal)
            strips.push_back({left, bottom - rest, right, bottom, end});
        else
            strips.push_back({right - rest, top, right, bottom, end});
    }
    return strips;
}
