/*
 * Serves packed reads from a vector in memory and collects unpacked writes in another, both held
 * in globals that SetInput rewinds and clears for the next entry.
 */
#include "tests/packer15/fake_io15.h"

#include <algorithm>
#include <cstring>

#include "installer/extract/packed_io.h"

int64_t RemainingUnpackedSize = 0;
bool SkipWrite = false;

namespace {
const std::vector<uint8_t>* input = nullptr;
size_t readPos = 0;
std::vector<uint8_t> output;
} // namespace

namespace fake15 {

void SetInput(const std::vector<uint8_t>& packed) {
    // Only the address is kept, so the caller's vector must outlive the reads.
    input = &packed;
    readPos = 0;
    output.clear();
}

std::vector<uint8_t>& Output() { return output; }

} // namespace fake15

int32_t ReadPackedBytes(uint8_t* buffer, int32_t count) {
    if (!input || count <= 0) return 0;
    // Clipped to what is left; at the end this gives 0.
    const size_t n = std::min(static_cast<size_t>(count), input->size() - readPos);
    if (n > 0) std::memcpy(buffer, input->data() + readPos, n);
    readPos += n;
    return static_cast<int32_t>(n);
}

int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count) {
    // With SkipWrite set the bytes are dropped, yet the full count is still reported.
    if (!SkipWrite && count > 0) output.insert(output.end(), buffer, buffer + count);
    return count;
}

int32_t WriteOutputBytes(FILE*, const uint8_t*, int32_t count) { return count; }

int PercentDone(int64_t, int64_t) { return 0; }
