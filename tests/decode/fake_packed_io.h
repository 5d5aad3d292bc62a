// A test stand-in for the driver's packed input and unpacked output: packed
// bytes come from memory, unpacked bytes go to a vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "installer/extract/packed_io.h"

namespace fakeio {

// The packed bytes of the next entry. Reads deliver at most `chunk` bytes per
// call when chunk is above 0 (short reads before the end).
void SetInput(const uint8_t* data, size_t size, int32_t chunk = 0);
void SetInput(const std::vector<uint8_t>& data, int32_t chunk = 0);

// Everything written so far (SkipWrite pieces excluded), and the size of every
// WriteUnpackedBytes call.
std::vector<uint8_t>& Output();
std::vector<int32_t>& WriteSizes();
// The number of ReadPackedBytes calls and the counts they asked for.
std::vector<int32_t>& ReadRequests();

void Clear();

} // namespace fakeio
