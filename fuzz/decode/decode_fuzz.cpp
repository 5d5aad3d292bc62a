// libFuzzer target for one decoder (FUZZ_METHOD 20 or 15): random packed bytes
// as one or two entries (the second solid or not), random unpacked sizes up to
// 4 MiB, random read sizes. Each entry is also decoded by the plain reference
// decoder, and the bytes must agree. The decoder must always terminate; an
// entry it ends as stalled must be one the reference cannot finish either.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "installer/decode/decode.h"
#include "installer/decode/decoder_state.h"
#include "installer/decode/stall_guard.h"
#include "tests/decode/fake_packed_io.h"
#include "tests/decode/reference_decoder.h"

namespace {

struct Entry {
    const uint8_t* data;
    size_t size;
    int64_t unpacked;
    bool solid;
};

uint8_t* Window() {
    static std::vector<uint8_t> window(1u << 20);
    return window.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // Header: flags, two unpacked sizes, the split point of the packed bytes.
    uint8_t flags = data[0];
    // Sizes up to 4 MiB, spread evenly over the orders of magnitude.
    int64_t size1 = (int64_t(data[1]) << (data[2] % 15)) | (data[3] & 0x0F);
    int64_t size2 = (int64_t(data[4]) << (data[5] % 15)) | (data[6] & 0x0F);
    size_t rest = size - 8;
    int count = (flags & 2) ? 2 : 1;
    size_t split = count == 2 ? rest * data[7] / 256 : rest;
    int32_t chunk = (flags & 0x70) ? int32_t((flags >> 4) & 7) * 1200 + 1 : 0;
    const Entry entries[2] = {{data + 8, split, size1, (flags & 1) != 0},
                              {data + 8 + split, rest - split, size2, (flags & 4) != 0}};

    std::memset(&decode::Decoder, 0, sizeof decode::Decoder);
    ref::ResetAll();
    std::memset(Window(), 0, 1u << 20);
    std::vector<std::vector<uint8_t>> fast;
    uint64_t stallRun = 0;
    fakeio::Clear();
    for (int i = 0; i < count && stallRun == 0; ++i) {
        fakeio::Output().clear();
        fakeio::SetInput(entries[i].data, entries[i].size, chunk);
        RemainingUnpackedSize = entries[i].unpacked;
#if FUZZ_METHOD == 20
        DecodeMethod20(Window(), entries[i].solid);
#else
        DecodeMethod15(Window(), entries[i].solid);
#endif
        fast.push_back(fakeio::Output());
        stallRun = decode::LastStallRunLength();
    }

    ref::SetGiveUp(stallRun ? stallRun * 2 + 1000 : 50000000);
    std::memset(Window(), 0, 1u << 20);
    for (size_t i = 0; i < fast.size(); ++i) {
        fakeio::Output().clear();
        fakeio::SetInput(entries[i].data, entries[i].size, chunk);
        RemainingUnpackedSize = entries[i].unpacked;
#if FUZZ_METHOD == 20
        bool finished = ref::DecodeMethod20(Window(), entries[i].solid);
#else
        bool finished = ref::DecodeMethod15(Window(), entries[i].solid);
#endif
        if (fakeio::Output() != fast[i]) std::abort();
        bool stalled = stallRun != 0 && i + 1 == fast.size();
        if (finished == stalled) std::abort();
    }
    return 0;
}
