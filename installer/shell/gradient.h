// The background's colour bands, computed without drawing anything.
#pragma once

#include <cstdint>
#include <vector>

// Multiply, then divide, with a 64-bit intermediate, rounding to the nearest
// integer with halves away from zero. -1 for a zero divisor or a result that
// does not fit 32 bits, as the platform's own operation answers.
int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator);

struct GradientStrip {
    int32_t left, top, right, bottom;
    uint32_t color; // red in the low byte
};

// The rectangles to fill, in order, for a gradient from `start` to `end` in
// `bands` bands over the rectangle; top to bottom when `horizontal`, else
// left to right. Fewer than 2 bands give one strip of `start`. The leftover
// pixels at the far end get `end`.
std::vector<GradientStrip> ComputeGradientStrips(int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, uint32_t start, uint32_t end,
                                                 int32_t bands, bool horizontal);
