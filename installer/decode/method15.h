// Method 1.5: fixed codes that select places in adaptive usage tables, with
// flag bytes choosing between literals, short matches and long matches.
#pragma once

#include <cstdint>

#include "installer/decode/decoder_state.h"

namespace decode {

// Start of an entry: the flag state always, every adaptive value when not solid.
void ResetAdaptiveState(bool solid);

// The initial orders of the usage tables.
void InitUsageTables();

// Counters by place, 7 for places 0-31 down to 0 for places 224-255, and the
// group starts to match.
void RescaleUsage(uint32_t* table, uint32_t* starts);

// Reads a fixed code from a 16-bit lookahead and skips its bits.
uint32_t DecodePlace(uint32_t bits, const PlaceCodeTable& code);
// The same through the top-byte lookup the decoder uses.
uint32_t DecodePlaceByLookup(uint32_t bits, const PlaceCodeTable& code);

// The short code index for the next 8 input bits (no bits skipped), and the
// width of a short code.
uint32_t ShortCodeIndex(bool table2, uint32_t adjust, uint32_t next8);
uint32_t ShortCodeBits(bool table2, uint32_t adjust, uint32_t index);

void ReadFlagByte();
void DecodeLiteral();
void DecodeLongMatch();
void DecodeShortMatch();
// One step of the main loop after its refill, read-past and flush checks: the
// flags, then a literal or a match.
void DecodeStep15();

} // namespace decode
