// The decoders' packed input and unpacked output (installer/decode/packed_io.h)
// in memory, for the tests, the benchmarks and the fuzz targets: packed bytes
// come from a buffer, unpacked bytes go to a vector or into a buffer of fixed
// size, and every call is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "installer/decode/packed_io.h"

namespace memory_io {

// The packed bytes of the next entry (not copied). Reads deliver at most
// `chunk` bytes per call when chunk is above 0: short reads before the end.
void SetInput(const uint8_t* data, size_t size, int32_t chunk = 0);
void SetInput(const std::vector<uint8_t>& data, int32_t chunk = 0);

// Unpacked bytes go to Output() unless SetOutputBuffer named a buffer of
// `capacity` bytes; bytes beyond its end are dropped, and BufferWritten()
// counts those stored. Either way SkipWrite pieces are not stored.
void SetOutputBuffer(uint8_t* out, size_t capacity);
std::vector<uint8_t>& Output();
size_t BufferWritten();

// The count of every WriteUnpackedBytes call, SkipWrite ones included, and
// the count every ReadPackedBytes call asked for.
std::vector<int32_t>& WriteSizes();
std::vector<int32_t>& ReadRequests();

// No input, output to an empty Output() again, no calls recorded.
void Clear();

} // namespace memory_io
