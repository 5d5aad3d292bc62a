// Length-limited prefix codes in the canonical form the decoders rebuild from
// the code lengths alone.
#pragma once

#include <cstdint>
#include <vector>

namespace packer {

// Largest alphabet the builders take; the format's largest has 298 symbols.
inline constexpr int kMaxCodeSymbols = 512;

// Optimal code lengths (at most `maxLength` bits) for the given frequencies.
// Symbols with frequency 0 get length 0. A single used symbol gets length 1.
// Requires 2^maxLength >= number of used symbols and count <= kMaxCodeSymbols.
// The first form writes lengths[0..count) and allocates nothing unless the
// limit forces the slower length-limited construction.
void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);
std::vector<uint8_t> BuildCodeLengths(const uint32_t* freqs, int count, int maxLength);

// Canonical codes for the lengths: shorter codes first, and within one length
// in increasing symbol order, which is how the decoder lays out its symbol
// list. codes[i] holds the low lengths[i] bits, sent most significant first.
void CanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);
std::vector<uint16_t> CanonicalCodes(const uint8_t* lengths, int count);

// Sum of freqs[i] * lengths[i]: the coded size in bits of a histogram.
uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count);

} // namespace packer
