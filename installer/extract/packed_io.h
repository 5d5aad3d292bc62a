// Packed input and unpacked output: the contract between the driver and the
// decoders. The decoders know neither files nor volumes; every byte of an entry
// passes through ReadPackedBytes and WriteUnpackedBytes.
#pragma once

#include <cstdint>
#include <cstdio>

// Unpacked bytes still expected for the current entry. The stored copy and the
// decoders count it down themselves. 64-bit, so entries of 2 GiB and more work.
extern int64_t RemainingUnpackedSize;

// Output discarded and not checksummed: entries decoded only to keep a solid
// stream in step.
extern bool SkipWrite;

// Reads up to `count` packed bytes of the current entry into `buffer`, going on
// in the next volume when the entry continues there. Returns 0..count; a short
// result means the entry's packed data is exhausted or the input failed.
int32_t ReadPackedBytes(uint8_t* buffer, int32_t count);

// Takes `count` unpacked bytes (0 allowed): writes them (unless SkipWrite),
// advances the entry checksum and moves the progress bar. Always returns count;
// a failing write ends the process.
int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count);

// The file write with error detection used by WriteUnpackedBytes.
int32_t WriteOutputBytes(FILE* file, const uint8_t* buffer, int32_t count);

// Progress percentage, 0 to 100, of `done` bytes out of `total`.
int PercentDone(int64_t done, int64_t total);
