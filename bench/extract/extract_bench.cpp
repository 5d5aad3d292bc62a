// CRC-32 throughput beside zlib's crc32 on the same buffer, the throughput
// of extracting stored entries, and the cost of an entry beyond its bytes.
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

// The generator starts from the fixed seed 1, so a given size yields the same bytes on each call
// and the two CRC benchmarks measure identical data. Only the low byte of each generator output is
// kept.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(1);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

void BM_Crc32_Ours(benchmark::State& state) {
    // The table has to exist before the first update; building it ahead of the loop keeps its cost
    // out of the measured time.
    BuildCrcTable();
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Update(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Crc32_Zlib(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    // zlib applies the initial and final inversion itself, hence the seed 0 here against
    // 0xFFFFFFFF for Crc32Update. The two results are complements of each other, which does not
    // matter for speed.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32_Ours)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32_Zlib)->Arg(4096)->Arg(1 << 20);

// Lets the engine run unattended: messages and progress are dropped, no drive counts as removable
// and a request for another volume is declined.
class QuietHost : public ExtractHost {
public:
    void ShowError(const char*) override {}
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int) override {}
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char*) override {}
};

// A package of stored entries, one per name, each holding `data`.
std::vector<uint8_t> StoredPackage(const std::vector<std::string>& names,
                                   const std::vector<uint8_t>& data) {
    // One checksum serves every entry because they share the same data. The complement turns the
    // running value of Crc32Update into the finished CRC-32 that the header stores.
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    std::vector<uint8_t> arc(kNewSignature, kNewSignature + kSignatureSize);
    AppendLe16(arc, 0); // header checksum, not checked
    arc.push_back(kBlockArchive);
    AppendLe16(arc, 0);
    AppendLe16(arc, kArchiveHeaderSize);
    AppendLe16(arc, 0);
    AppendLe32(arc, 0);
    for (const std::string& name : names) {
        AppendLe16(arc, 0);
        arc.push_back(kBlockFile);
        AppendLe16(arc, kEntryLongBlock);
        // The header size covers the fixed fields and the name but not the data: "file0.bin" gives
        // kFileHeaderSize + 9.
        AppendLe16(arc, uint32_t(kFileHeaderSize + name.size()));
        // A stored entry is not compressed, so its packed and unpacked sizes are equal.
        AppendLe32(arc, uint32_t(data.size())); // packed
        AppendLe32(arc, uint32_t(data.size())); // unpacked
        arc.push_back(2);                       // host system
        AppendLe32(arc, crc);
        AppendLe32(arc, 0); // time
        arc.push_back(kUnpackVersion20);
        arc.push_back(kMethodStored);
        AppendLe16(arc, uint32_t(name.size()));
        AppendLe32(arc, kAttrArchive);
        // The name has no terminator; its end follows from the length written above, and the data
        // starts right behind it.
        arc.insert(arc.end(), name.begin(), name.end());
        arc.insert(arc.end(), data.begin(), data.end());
    }
    return arc;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Eight stored entries of 4 MiB each (after the first run, over the files
// of the run before).
void BM_ExtractStored(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "extract-bench";
    fs::create_directories(dir / "dest");
    auto data = RandomBytes(4 << 20);
    std::vector<std::string> names;
    for (int i = 0; i < 8; i++) names.push_back("file" + std::to_string(i) + ".bin");
    std::string archive = (dir / "data.pkg").string();
    WriteWhole(archive, StoredPackage(names, data));
    std::string dest = (dir / "dest").string() + "/";
    QuietHost host;
    for (auto _ : state) {
        // Init and release stand inside the loop as a pair, so their cost is part of each run. The
        // 1 turns progress reporting on, unlike in the small-entry benchmark.
        ExtractInit(&host, 1);
        ExtractPackage(archive.c_str(), dest.c_str(), "*.*");
        ExtractRelease(kReleaseBuffers);
    }
    // The factor 8 must match the number of names made above: 8 * 4,194,304 = 33,554,432 bytes per
    // run.
    state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(data.size()));
    fs::remove_all(dir);
}

// The cost of an entry beyond its bytes: 2,000 stored entries of 512 bytes
// in one folder, each run into a new empty destination (its removal not
// timed). Time per entry.
void BM_ExtractSmallEntries(benchmark::State& state) {
    namespace fs = std::filesystem;
    constexpr int kEntries = 2000;
    fs::path dir = fs::temp_directory_path() / "extract-bench-small";
    fs::create_directories(dir);
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; i++) names.push_back("sub\\f" + std::to_string(i) + ".txt");
    std::string archive = (dir / "data.pkg").string();
    WriteWhole(archive, StoredPackage(names, RandomBytes(512)));
    std::string dest = (dir / "dest").string() + "/";
    QuietHost host;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir / "dest");
        // The folder the names point into is made while the clock stands still, so that creating
        // it is not charged to the entries.
        fs::create_directories(dir / "dest/sub");
        state.ResumeTiming();
        ExtractInit(&host, 0);
        ExtractPackage(archive.c_str(), dest.c_str(), "*.*");
        ExtractRelease(kReleaseBuffers);
    }
    // Items are entries, not runs: ten runs count as 20,000, and the inverse of the reported rate
    // is the time per entry.
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
    fs::remove_all(dir);
}

BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractSmallEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
