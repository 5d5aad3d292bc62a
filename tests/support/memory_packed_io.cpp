/*
 * Stands in for the packed I/O with plain memory: SetInput points at the packed bytes,
 * ReadPackedBytes hands them out in order, and WriteUnpackedBytes collects the result. The state
 * is global, so a caller sets the input before each entry and clears what earlier entries left.
 */
#include "tests/support/memory_packed_io.h"

#include <algorithm>
#include <cstring>

int64_t RemainingUnpackedSize = 0;
bool SkipWrite = false;

namespace memory_io {
namespace {
const uint8_t* Data = nullptr;
size_t Size = 0;
size_t Pos = 0;
int32_t Chunk = 0;
std::vector<uint8_t> Out;
uint8_t* Buffer = nullptr;
size_t BufferCapacity = 0;
size_t BufferUsed = 0;
std::vector<int32_t> Sizes;
std::vector<int32_t> Requests;
} // namespace

void SetInput(const uint8_t* data, size_t size, int32_t chunk) {
    Data = data;
    Size = size;
    Pos = 0;
    Chunk = chunk;
}
void SetInput(const std::vector<uint8_t>& data, int32_t chunk) {
    SetInput(data.data(), data.size(), chunk);
}

void SetOutputBuffer(uint8_t* out, size_t capacity) {
    Buffer = out;
    BufferCapacity = capacity;
    BufferUsed = 0;
}

std::vector<uint8_t>& Output() { return Out; }
size_t BufferWritten() { return BufferUsed; }
std::vector<int32_t>& WriteSizes() { return Sizes; }
std::vector<int32_t>& ReadRequests() { return Requests; }

void Clear() {
    Out.clear();
    Sizes.clear();
    Requests.clear();
    SetOutputBuffer(nullptr, 0);
    SetInput(nullptr, 0);
}

} // namespace memory_io

int32_t ReadPackedBytes(uint8_t* buffer, int32_t count) {
    using namespace memory_io;
    // Recorded before the check, so requests for zero or fewer bytes show up too.
    Requests.push_back(count);
    if (count <= 0) return 0;
    // At the end Size - Pos is 0 and the call returns 0, which is how a decoder learns that the
    // input is used up.
    size_t n = std::min<size_t>(size_t(count), Size - Pos);
    if (Chunk > 0) n = std::min<size_t>(n, size_t(Chunk));
    if (n) std::memcpy(buffer, Data + Pos, n);
    Pos += n;
    return int32_t(n);
}

int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count) {
    using namespace memory_io;
    Sizes.push_back(count);
    if (SkipWrite || count <= 0) return count;
    if (Buffer) {
        size_t n = std::min<size_t>(size_t(count), BufferCapacity - BufferUsed);
        std::memcpy(Buffer + BufferUsed, buffer, n);
        BufferUsed += n;
    } else {
        Out.insert(Out.end(), buffer, buffer + count);
    }
    // The full count is returned even when bytes were dropped, so a full buffer does not look like
    // a failed write.
    return count;
}
