// The game's random numbers: a fixed sequence, the same in every run, because
// the game never seeds its generator.
#pragma once

#include <cstdint>

namespace brevado {

// State of the generator before the first draw of every run.
inline constexpr uint32_t kRandomStartState = 0x50000;

// One draw of a 24-bit linear congruential generator: advances the state, then
// returns it as a fraction, 0 <= r < 1, exact in single precision because the
// state has 24 bits. Multiplier and increment give the full period of 2^24, so
// each fraction k / 2^24 comes up exactly once per period.
float NextRandom(uint32_t& state);

} // namespace brevado
