// Packed input and unpacked output of the engine: the stored copy and the
// decoders reach the archive and the output file through nothing else.
#pragma once

#include <cstdint>
#include <cstdio>

#include "installer/decode/packed_io.h"

// The engine implements the decoders' contract (RemainingUnpackedSize,
// SkipWrite, ReadPackedBytes, WriteUnpackedBytes) in packed_io.cpp: there
// ReadPackedBytes goes on in the next volume when the entry continues there,
// and WriteUnpackedBytes writes the bytes (unless SkipWrite), advances the
// entry checksum and moves the progress bar; a failing write ends the process.

// The file write with error detection used by WriteUnpackedBytes.
int32_t WriteOutputBytes(FILE* file, const uint8_t* buffer, int32_t count);

// Progress percentage, 0 to 100, of `done` bytes out of `total`.
int PercentDone(int64_t done, int64_t total);
