// Decoding speed of every archive of a folder (default: the compressed
// vectors; DECODE_BENCH_DIR names another), entry by entry with the driver's
// solid rules, packed data from memory and the output discarded. Reported as
// unpacked bytes written per second, so that an entry which ends where its
// packed data runs out counts only the bytes it produced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installer/decode/decode.h"
#include "installer/decode/method20.h"
#include "installer/format/method_tables.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/vector_archive.h"

namespace fs = std::filesystem;
using namespace testing_decode;

namespace {

uint8_t* Window() {
    static std::vector<uint8_t> window(kWindowSize);
    return window.data();
}

void DecodeArchive(benchmark::State& state, const Archive& a) {
    int64_t bytes = 0;
    for (auto _ : state) {
        SkipWrite = true;
        int decoded = 0;
        for (const Entry& e : a.entries) {
            if (IsFolder(e) || e.method == '0') continue;
            ++decoded;
            memory_io::SetInput(e.packed);
            RemainingUnpackedSize = e.unpackedSize;
            if (e.version > 15)
                DecodeMethod20(Window(), (e.flags & 0x10) != 0);
            else
                DecodeMethod15(Window(), decoded > 1 && a.solid);
        }
        for (int32_t n : memory_io::WriteSizes()) bytes += n;
        memory_io::ReadRequests().clear();
        memory_io::WriteSizes().clear();
    }
    state.SetBytesProcessed(bytes);
}

// The table block a method 2.0 entry starts with, read again and again from
// the input buffer: what reading a block and building its codes and lookups
// costs. Reported as blocks per second.
void ReadFirstTableBlock(benchmark::State& state, const Entry& e) {
    using decode::Decoder;
    size_t n = std::min<size_t>(e.packed.size(), decode::kInputSize);
    std::memset(Decoder.InputBuffer, 0, sizeof Decoder.InputBuffer);
    std::memcpy(Decoder.InputBuffer, e.packed.data(), n);
    Decoder.InputEnd = uint32_t(n);
    for (auto _ : state) {
        Decoder.InPos = 0;
        Decoder.BitOffset = 0;
        decode::ReadTableBlock();
        benchmark::DoNotOptimize(Decoder.MainRun[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The first entry of method 2.0 when it starts with a normal table block of
// its own (not solid, not multimedia).
const Entry* FirstTableBlock(const Archive& a) {
    for (const Entry& e : a.entries) {
        if (IsFolder(e) || e.method == '0') continue;
        if (e.version <= 15 || (e.flags & 0x10) != 0 || e.packed.empty()) return nullptr;
        return (e.packed[0] & 0x80) == 0 ? &e : nullptr;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<fs::path, std::string>> cases;
    if (const char* dir = std::getenv("DECODE_BENCH_DIR")) {
        for (const auto& f : fs::directory_iterator(dir))
            if (f.path().extension() == ".pkg")
                cases.emplace_back(f.path().parent_path(), f.path().filename().string());
        std::sort(cases.begin(), cases.end());
    } else {
        cases = VectorCases();
    }
    static std::vector<std::unique_ptr<Archive>> archives;
    for (const auto& [dir, name] : cases) {
        archives.push_back(std::make_unique<Archive>(ReadArchive(dir, name)));
        const Archive* a = archives.back().get();
        uint64_t total = 0;
        for (const Entry& e : a->entries) total += e.unpackedSize;
        if (total < 30000) continue; // too small to time
        std::string label =
            (dir.filename().string() == "" ? name : dir.filename().string() + "/" + name);
        benchmark::RegisterBenchmark(label.c_str(),
                                     [a](benchmark::State& s) { DecodeArchive(s, *a); });
        if (const Entry* e = FirstTableBlock(*a))
            benchmark::RegisterBenchmark((label + "/table-block").c_str(),
                                         [e](benchmark::State& s) { ReadFirstTableBlock(s, *e); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
