// A second decoder for the tests: the rules written down step by step in the
// plainest form (three-byte peeks, linear code search, byte-by-byte copies),
// with a state of its own. The production decoder must give the same bytes.
#pragma once

#include <cstdint>

namespace ref {

// Both return false when the decode was cut off because it went on too long
// without producing a byte after the packed data had run out. Since a step
// that starts past the last packed byte ends the entry, that limit is a
// safety net only.
bool DecodeMethod20(uint8_t* window, bool solid);
bool DecodeMethod15(uint8_t* window, bool solid);

// Whether the last entry was ended because a step began past the last packed
// byte.
bool ReadPastInput();

// Back to the state at process start (everything zero).
void ResetAll();

// Unproductive steps in a row, after the packed data has run out, at which
// the reference gives up (default 50 million).
void SetGiveUp(uint64_t steps);

} // namespace ref
