/*
 * Steps caller-held state; 32-bit wraparound cannot disturb the low 24 bits kept.
 */
#include "game/core/random.h"

namespace brevado {

float NextRandom(uint32_t& state) {
    state = (state * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(state) / 16777216.0f;
}

} // namespace brevado
