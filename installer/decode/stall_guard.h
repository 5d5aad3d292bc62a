// Ending a decode that can never finish.
//
// An entry ends only when RemainingUnpackedSize is used up. Some packed data
// makes a decoder take steps that produce nothing (table blocks, repeats of a
// zero-length match, a toggle of ShortLenAdjust) forever: once the packed data
// has run out, the input buffer no longer changes, and the decoder can come
// back to exactly the same state without having produced a byte.
//
// The guard recognises exactly that: after every step that produced nothing,
// while the input is exhausted, it compares the whole DecoderState (the window
// cannot have changed, since nothing was produced) with a snapshot taken
// earlier in the same unproductive run, using Brent's cycle search. Equal
// states mean the decoder would repeat the same steps forever, so the guard
// reports a stall only for decodes that would never end; every decode that
// ends by itself produces exactly the same bytes with or without it. A stalled
// entry then ends as if its size were used up.
//
// The main loops' read-past test now ends such a decode first: after the data
// has run out, InputEnd lies at most 32 bytes into the buffer and every step
// takes at least one bit, so a step starts past it before the state can come
// round again. The guard stays as the end that rests on the decoder state
// alone, whatever the input bookkeeping. For a cycle to be found at all, the
// state must not hold counters that only grow (RecentIndex is kept modulo 4),
// and the search counts in 64 bits, since a cycle may be longer than 2^32
// steps.
#pragma once

#include <cstdint>

namespace decode {

// Call after a step that did not change RemainingUnpackedSize. True: the
// decoder is in a cycle that produces nothing.
bool StallDetected();

// Forget the current run (start of an entry).
void ResetStallGuard();

// For tests: the number of unproductive steps of the run in which the last
// entry was found stalled, or 0 when it ended by itself.
uint64_t LastStallRunLength();

} // namespace decode
