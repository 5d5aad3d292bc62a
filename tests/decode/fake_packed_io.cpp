/*
 * Feeds packed bytes to a decoder from memory and collects what it writes. SetInput sets the bytes
 * and rewinds, ReadPackedBytes moves Pos on, and WriteUnpackedBytes appends to Out. Clear empties
 * the input and the logs but leaves SkipWrite and RemainingUnpackedSize as they are.
 */
#include "tests/decode/fake_packed_io.h"

#include <algorithm>
#include <cstring>

int64_t RemainingUnpackedSize = 0;
bool SkipWrite = false;

namespace fakeio {
namespace {
// Borrowed, not copied: the caller's bytes must outlive the reads.
const uint8_t* Data = nullptr;
size_t Size = 0;
size_t Pos = 0;
int32_t Chunk = 0;
std::vector<uint8_t> Out;
std::vector<int32_t> Sizes;
std::vector<int32_t> Requests;
} // namespace

void SetInput(const uint8_t* data, size_t size, int32_t chunk) {
    Data = data;
    Size = size;
    Pos = 0;
    Chunk = chunk;
}
void SetInput(const std::vector<uint8_t>& data, int32_t chunk) { SetInput(data.data(), data.size(), chunk); }

std::vector<uint8_t>& Output() { return Out; }
std::vector<int32_t>& WriteSizes() { return Sizes; }
std::vector<int32_t>& ReadRequests() { return Requests; }

void Clear() {
    Out.clear();
    Sizes.clear();
    Requests.clear();
    SetInput(nullptr, 0);
}

} // namespace fakeio

int32_t ReadPackedBytes(uint8_t* buffer, int32_t count) {
    using namespace fakeio;
    Requests.push_back(count);
    size_t n = std::min<size_t>(size_t(count), Size - Pos);
    // With 10 bytes left, a count of 8 and a Chunk of 3, n is 3; at the end of the input it is 0.
    if (Chunk > 0) n = std::min<size_t>(n, size_t(Chunk));
    if (n) std::memcpy(buffer, Data + Pos, n);
    Pos += n;
    return int32_t(n);
}

int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count) {
    using namespace fakeio;
    Sizes.push_back(count);
    if (!SkipWrite) Out.insert(Out.end(), buffer, buffer + count);
    return count;
}

int32_t WriteOutputBytes(FILE*, const uint8_t*, int32_t count) { return count; }
int PercentDone(int64_t, int64_t) { return 0; }
