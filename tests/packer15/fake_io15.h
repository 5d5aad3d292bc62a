// The driver's packed input and unpacked output, replaced for the encoder's
// tests: packed bytes come from memory, unpacked bytes go to a vector.
#pragma once

#include <cstdint>
#include <vector>

namespace fake15 {

// The packed bytes of the next entry. Like the driver's, a read delivers all
// it is asked for until the entry's packed data is used up.
void SetInput(const std::vector<uint8_t>& packed);
std::vector<uint8_t>& Output();

} // namespace fake15
