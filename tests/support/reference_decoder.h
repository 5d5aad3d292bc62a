// A second decoder for the tests: the rules written down step by step in the
// plainest form (three-byte peeks, linear code search, byte-by-byte copies),
// with a state and tables of its own, on purpose not shared with the
// installer's decoders. The production decoders must give the same bytes;
// for the encoders it is the oracle, and reports what a stream made it do.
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

// The kinds of method 1.5 steps a trace counts.
enum StepKind {
    kStepLiteral,    // a literal outside literal-run mode
    kStepRunLiteral, // a literal in literal-run mode
    kStepRunEnd,     // the escape that ends literal-run mode
    kStepRunMatch,   // the escape match of length 3 or 4
    kStepLong,       // long match
    kStepShort,      // short codes 0-8
    kStepRepeat,     // short code 9
    kStepRepeatBit,  // the one bit that repeats the last match once two codes 9 came in a row
    kStepRecent,     // short codes 10-13 (not the toggle)
    kStepFar,        // short code 14
    kStepToggle,     // short code 10 of length 257
    kStepFlagByte,   // a flag byte read
    kStepKinds,
};

// What the decode of an entry took, for the encoder tests: an encoder's
// stream must be used up to its last byte and no further, and must not make
// its last step produce more than the entry's size.
struct Trace {
    uint64_t BitsUsed = 0; // bits the steps consumed
    bool Overran = false;  // a copy went past the entry's size
    uint64_t Steps[kStepKinds] = {};
};

// Counts into `trace` (cleared at the start of every entry) until set to
// nullptr.
void SetTrace(Trace* trace);

// 0-255: the input buffer is filled with this byte before the first read of
// every entry, so that whatever lies past the packed data is known. -1 (the
// default): the buffer keeps what the entry before left there, as the
// installer's does.
void SetInputFill(int fill);

} // namespace ref
