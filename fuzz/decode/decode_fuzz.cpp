// libFuzzer target for one decoder (FUZZ_METHOD 20 or 15): random packed bytes
// as one or two entries (the second solid or not), random unpacked sizes up to
// 4 MiB, random read sizes; or a package file, whose entries of this method
// are decoded in order with their own sizes and solid flags. Each entry is also decoded by the
// plain reference decoder, and the bytes must agree. The decoder must always terminate; an entry it
// ends as stalled must be one the reference cannot finish either.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "installer/decode/decode.h"
#include "installer/decode/decoder_state.h"
#include "installer/decode/stall_guard.h"
#include "installer/format/layout.h"
#include "installer/format/method_tables.h"
#include "installer/format/little_endian.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/reference_decoder.h"

namespace {

struct Entry {
    const uint8_t* data;
    size_t size;
    int64_t unpacked;
    bool solid;
};

uint8_t* Window() {
    static std::vector<uint8_t> window(kWindowSize);
    return window.data();
}

// Entries in the order they are decoded: packed bytes, unpacked size, solid.
std::vector<Entry> FromArchive(const uint8_t* data, size_t size) {
    auto le16 = [&](size_t at) { return uint32_t(GetLe16(data + at)); };
    auto le32 = [&](size_t at) { return GetLe32(data + at); };
    std::vector<Entry> out;
    bool old = size >= 7 && std::memcmp(data, kOldSignature, kOldSignatureSize) == 0;
    bool solid = old ? (data[6] & 0x08) != 0 : size >= 20 && (le16(10) & 0x08) != 0;
    size_t pos = old ? le16(4) : size >= 20 ? 7 + le16(12) : size;
    int64_t total = 0;
    while (out.size() < 8) {
        size_t headerSize, packed, version, flags, unpacked;
        if (old) {
            if (pos + 21 > size) break;
            packed = le32(pos);
            unpacked = le32(pos + 4);
            headerSize = le16(pos + 10);
            flags = data[pos + 17];
            version = data[pos + 18] == 2 ? 13 : 10;
        } else {
            if (pos + 32 > size) break;
            flags = le16(pos + 3);
            headerSize = le16(pos + 5);
            packed = (flags & 0x8000) ? le32(pos + 7) : 0;
            unpacked = le32(pos + 11);
            version = data[pos + 24];
            if (data[pos + 2] != 0x74) version = 0;
        }
        if (headerSize < 7) break;
        size_t start = pos + headerSize;
        if (start > size) break;
        size_t avail = packed < size - start ? packed : size - start;
        bool mine =
            FUZZ_METHOD == 20 ? version > 15 && version <= 20 : version >= 13 && version <= 15;
        if (mine) {
            int64_t want = int64_t(unpacked) < (4 << 20) ? int64_t(unpacked) : (4 << 20);
            if (total + want > (8 << 20)) break;
            total += want;
            bool entrySolid = FUZZ_METHOD == 20 ? (flags & 0x10) != 0 : solid && !out.empty();
            out.push_back({data + start, avail, want, entrySolid});
        }
        if (packed > size - start) break;
        pos = start + packed;
    }
    return out;
}

// Raw input: a header (flags, two unpacked sizes, the split point of the
// packed bytes), then the packed bytes of one or two entries.
std::vector<Entry> FromRaw(const uint8_t* data, size_t size, int32_t* chunk) {
    if (size < 8) return {};
    uint8_t flags = data[0];
    // Sizes up to 4 MiB, spread evenly over the orders of magnitude.
    int64_t size1 = (int64_t(data[1]) << (data[2] % 15)) | (data[3] & 0x0F);
    int64_t size2 = (int64_t(data[4]) << (data[5] % 15)) | (data[6] & 0x0F);
    size_t rest = size - 8;
    int count = (flags & 2) ? 2 : 1;
    size_t split = count == 2 ? rest * data[7] / 256 : rest;
    *chunk = (flags & 0x70) ? int32_t((flags >> 4) & 7) * 1200 + 1 : 0;
    std::vector<Entry> out = {{data + 8, split, size1, (flags & 1) != 0}};
    if (count == 2) out.push_back({data + 8 + split, rest - split, size2, (flags & 4) != 0});
    return out;
}

} // namespace

// Package files (as the vectors used for seeds) give their entries of this
// method; anything else is read as raw input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t chunk = 0;
    bool archive = size >= 7 && (std::memcmp(data, kNewSignature, kSignatureSize) == 0 ||
                                 std::memcmp(data, kOldSignature, kOldSignatureSize) == 0);
    std::vector<Entry> entries = archive ? FromArchive(data, size) : FromRaw(data, size, &chunk);
    if (entries.empty()) return 0;
    size_t count = entries.size();

    std::memset(&decode::Decoder, 0, sizeof decode::Decoder);
    ref::ResetAll();
    std::memset(Window(), 0, kWindowSize);
    std::vector<std::vector<uint8_t>> fast;
    uint64_t stallRun = 0;
    memory_io::Clear();
    for (size_t i = 0; i < count && stallRun == 0; ++i) {
        memory_io::Output().clear();
        memory_io::SetInput(entries[i].data, entries[i].size, chunk);
        RemainingUnpackedSize = entries[i].unpacked;
#if FUZZ_METHOD == 20
        DecodeMethod20(Window(), entries[i].solid);
#else
        DecodeMethod15(Window(), entries[i].solid);
#endif
        fast.push_back(memory_io::Output());
        stallRun = decode::LastStallRunLength();
    }

    ref::SetGiveUp(stallRun ? stallRun * 2 + 1000 : 50000000);
    std::memset(Window(), 0, kWindowSize);
    for (size_t i = 0; i < fast.size(); ++i) {
        memory_io::Output().clear();
        memory_io::SetInput(entries[i].data, entries[i].size, chunk);
        RemainingUnpackedSize = entries[i].unpacked;
#if FUZZ_METHOD == 20
        bool finished = ref::DecodeMethod20(Window(), entries[i].solid);
#else
        bool finished = ref::DecodeMethod15(Window(), entries[i].solid);
#endif
        if (memory_io::Output() != fast[i]) std::abort();
        bool stalled = stallRun != 0 && i + 1 == fast.size();
        if (finished == stalled) std::abort();
    }
    return 0;
}
