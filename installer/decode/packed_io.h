// What a decoder needs of the world: packed bytes in, unpacked bytes out, and
// the count of bytes the entry still owes. The decoders know neither files
// nor volumes; every byte of an entry passes through these two functions.
//
// The extraction engine implements them over the archive (going on in the
// next volume) and the output file (with the entry checksum and the progress
// bar); the tests, benchmarks and fuzz targets share one implementation in
// memory (tests/support/memory_packed_io.h).
//
// What the decoders rely on: they ask for at most 8,192 bytes at a time and
// keep decoding whatever arrives (a short or empty read is theirs to cope
// with); they hand over pieces of the window, zero-length ones included, and
// ignore the result; they count RemainingUnpackedSize down themselves and
// stop when it is used up.
#pragma once

#include <cstdint>

// Unpacked bytes still expected for the current entry. The stored copy and the
// decoders count it down themselves. 64-bit, so entries of 2 GiB and more work.
extern int64_t RemainingUnpackedSize;

// Output discarded and not checksummed: entries decoded only to keep a solid
// stream in step.
extern bool SkipWrite;

// Reads up to `count` packed bytes of the current entry into `buffer`.
// Returns 0..count; a short result means the entry's packed data is exhausted
// or the input failed.
int32_t ReadPackedBytes(uint8_t* buffer, int32_t count);

// Takes `count` unpacked bytes (0 allowed), unless SkipWrite. Always returns
// count.
int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count);
