// CRC-32 throughput beside zlib's crc32 on the same buffer, and the
// throughput of extracting stored entries.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "installer/format/checksum.h"
#include "installer/format/layout.h"
#include "installer/format/little_endian.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(1);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

void BM_Crc32_Ours(benchmark::State& state) {
    BuildCrcTable();
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Update(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Crc32_Zlib(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32_Ours)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32_Zlib)->Arg(4096)->Arg(1 << 20);

class QuietHost : public ExtractHost {
public:
    void ShowError(const char*) override {}
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int) override {}
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char*) override {}
};

// Eight stored entries of 4 MiB each.
void BM_ExtractStored(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "extract-bench";
    fs::create_directories(dir / "dest");
    auto data = RandomBytes(4 << 20);
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    std::vector<uint8_t> arc(kNewSignature, kNewSignature + kSignatureSize);
    AppendLe16(arc, 0); // header checksum, not checked
    arc.push_back(kBlockArchive);
    AppendLe16(arc, 0);
    AppendLe16(arc, kArchiveHeaderSize);
    AppendLe16(arc, 0);
    AppendLe32(arc, 0);
    for (int i = 0; i < 8; i++) {
        std::string name = "file" + std::to_string(i) + ".bin";
        AppendLe16(arc, 0);
        arc.push_back(kBlockFile);
        AppendLe16(arc, kEntryLongBlock);
        AppendLe16(arc, uint32_t(kFileHeaderSize + name.size()));
        AppendLe32(arc, uint32_t(data.size())); // packed
        AppendLe32(arc, uint32_t(data.size())); // unpacked
        arc.push_back(2);                       // host system
        AppendLe32(arc, crc);
        AppendLe32(arc, 0); // time
        arc.push_back(kUnpackVersion20);
        arc.push_back(kMethodStored);
        AppendLe16(arc, uint32_t(name.size()));
        AppendLe32(arc, kAttrArchive);
        arc.insert(arc.end(), name.begin(), name.end());
        arc.insert(arc.end(), data.begin(), data.end());
    }
    std::string archive = (dir / "data.pkg").string();
    FILE* f = std::fopen(archive.c_str(), "wb");
    std::fwrite(arc.data(), 1, arc.size(), f);
    std::fclose(f);
    std::string dest = (dir / "dest").string() + "/";
    QuietHost host;
    for (auto _ : state) {
        ExtractInit(&host, 1);
        ExtractPackage(archive.c_str(), dest.c_str(), "*.*");
        ExtractRelease(kReleaseBuffers);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(data.size()));
    fs::remove_all(dir);
}

BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
