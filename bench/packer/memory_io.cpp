// Packed input from memory and unpacked output to memory, in place of the
// driver's files, so the benchmarks time the decoders alone.
#include "bench/packer/memory_io.h"

#include <algorithm>
#include <cstring>

int64_t RemainingUnpackedSize = 0;
bool SkipWrite = false;

namespace memio {
namespace {
const uint8_t* In = nullptr;
size_t InSize = 0, InPos = 0;
uint8_t* Out = nullptr;
size_t OutCap = 0, OutPos = 0;
} // namespace

void Set(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCap) {
    In = in;
    InSize = inSize;
    InPos = 0;
    Out = out;
    OutCap = outCap;
    OutPos = 0;
}

size_t Written() { return OutPos; }

} // namespace memio

int32_t ReadPackedBytes(uint8_t* buffer, int32_t count) {
    using namespace memio;
    size_t n = std::min<size_t>(size_t(count), InSize - InPos);
    std::memcpy(buffer, In + InPos, n);
    InPos += n;
    return int32_t(n);
}

int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count) {
    using namespace memio;
    size_t n = std::min<size_t>(size_t(count), OutCap - OutPos);
    std::memcpy(Out + OutPos, buffer, n);
    OutPos += n;
    return count;
}

int32_t WriteOutputBytes(FILE*, const uint8_t*, int32_t count) { return count; }
int PercentDone(int64_t, int64_t) { return 0; }
