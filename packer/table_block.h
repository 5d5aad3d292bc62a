// Table blocks of method 2.0: the code lengths of the next block, sent
// through a 19-symbol pre-code, either as they are or as differences to the
// lengths of the previous block.
#pragma once

#include <cstdint>

#include "installer/format/method_tables.h"
#include "packer/bit_writer.h"

namespace packer {

// What the decoder remembers of the last table block. Only the first
// `defined` positions of `saved` hold values every decoder agrees on: a block
// fills only the positions it reads, and what the rest hold afterwards is not
// fixed. Differences are therefore sent only when the new block reads no more
// positions than the last one filled.
struct TableHistory {
    uint8_t saved[kSavedLengthCount];
    int defined;
};

// The state after a non-solid reset: all lengths 0, all of them known.
void ResetTableHistory(TableHistory* history);

// Writes one table block (header bits, pre-code lengths and the coded lengths)
// for `lengths[0..count)`, where count is 374 for a normal block and 257 per
// channel for a multimedia block, and updates `history` as the decoder does.
// Picks whichever of absolute and difference coding is smaller. Returns the
// bits written. With `out` null, only measures and leaves `history` unchanged.
// `force` (kForceAbsolute, kForceDelta) pins the choice; differences only where
// allowed. `usedDelta` receives which coding was written.
uint32_t WriteTableBlock(BitWriter* out, bool multimedia, int channels, const uint8_t* lengths,
                         int count, TableHistory* history, int force = 0,
                         bool* usedDelta = nullptr);

inline constexpr int kForceAbsolute = 1;
inline constexpr int kForceDelta = 2;

} // namespace packer
