// Memory stand-ins for the driver's packed input and unpacked output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/extract/packed_io.h"

namespace memio {
// The packed bytes of the next entry and where its unpacked bytes go.
void Set(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCap);
size_t Written();
} // namespace memio
