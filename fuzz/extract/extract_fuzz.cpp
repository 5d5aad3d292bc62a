// Whole packages through ExtractPackage into a scratch folder, then through
// the walk of `pkgtool list`: no crash, no leak, no undefined behaviour, no
// file descriptor left open, nothing left outside the destination, and in
// verify-only mode nothing in it either.
//
// Input layout:
//   byte 0   bits 0-3: volumes - 1; bit 4: numeric-tail names; bit 5: the
//            other first name (below); bit 6: verify only; bit 7: progress
//   byte 1   bits 0-2: the mask, from kMasks
//   then     4 bytes (little-endian) per volume but the last: its length,
//            taken modulo what is left plus one
//   rest     the bytes of the volumes, one after the other
// The first volume is data.pkg or setup.exe (extension counter: data.p00,
// setup.r00, ...), or data1.pkg or disk9.pkg (numeric tail: data2.pkg,
// disk10.pkg, ...); the next names come from the engine's own volume rule.
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "installer/extract/engine.h"
#include "installer/format/volume_name.h"
#include "tools/pkgtool/commands.h"

namespace fs = std::filesystem;

namespace {

// Fatal errors end the process in the programs; here they unwind back to the
// fuzzer instead, after the engine's own clean-up has run.
struct FatalSignal {};

class FuzzHost : public ExtractHost {
public:
    void ShowError(const char*) override {}
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int percent) override {
        if (percent < 0 || percent > 100) std::abort();
    }
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char*) override { throw FatalSignal{}; }
};

const char* const kMasks[8] = {"*.*",    "*",          "a*",         "*.txt",
                               "sub\\*", "sub\\a.txt", "solid3.txt", "?.txt"};
const char* const kFirstNames[2][2] = {{"data.pkg", "setup.exe"}, {"data1.pkg", "disk9.pkg"}};

// An output of this size is surely a decoder running on past its input;
// cutting it there keeps the run quick, and the engine meets a failing write,
// which it must handle like a full disk.
constexpr rlim_t kMaxOutputFile = 64u << 20;

int RealStderr = -1;

fs::path Scratch() { return fuzz::ScratchFolder("extract-fuzz"); }

// The open file descriptors with what each one names.
std::set<std::string> OpenDescriptors() {
    std::set<std::string> open;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return open;
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        char target[512] = {};
        ssize_t n = readlinkat(own, e->d_name, target, sizeof target - 1);
        open.insert(std::string(e->d_name) + " -> " + (n > 0 ? target : "?"));
    }
    closedir(d);
    return open;
}

void CheckDescriptors(const std::set<std::string>& before) {
    const std::set<std::string> now = OpenDescriptors();
    if (now == before) return;
    for (const std::string& d : now)
        if (!before.count(d)) std::fprintf(stderr, "extract_fuzz: left open: %s\n", d.c_str());
    for (const std::string& d : before)
        if (!now.count(d)) std::fprintf(stderr, "extract_fuzz: closed: %s\n", d.c_str());
    std::abort();
}

struct Volume {
    std::string name;
    const uint8_t* data;
    size_t size;
};

struct Plan {
    std::vector<Volume> volumes;
    const char* mask;
    bool verifyOnly;
    int progress;
};

bool ParseInput(const uint8_t* data, size_t size, Plan* plan) {
    if (size < 2) return false;
    const uint8_t flags = data[0];
    const size_t count = (flags & 0x0F) + 1u;
    const bool numeric = flags & 0x10;
    plan->mask = kMasks[data[1] & 7];
    plan->verifyOnly = flags & 0x40;
    plan->progress = (flags & 0x80) ? 1 : 0;
    size_t pos = 2;
    if (size - pos < (count - 1) * 4) return false;
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i + 1 < count; ++i, pos += 4)
        lengths.push_back(uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                          uint32_t(data[pos + 2]) << 16 | uint32_t(data[pos + 3]) << 24);
    std::string name = kFirstNames[numeric][(flags >> 5) & 1];
    for (size_t i = 0; i < count; ++i) {
        size_t left = size - pos;
        size_t n = i + 1 < count ? lengths[i] % (left + 1) : left;
        plan->volumes.push_back({name, data + pos, n});
        pos += n;
        if (!NextVolumeName(name, numeric)) break;
    }
    // A name rule that ran out gives the rest to the last volume.
    plan->volumes.back().size += size - pos;
    return true;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// `pkgtool list` on the first volume, its output thrown away. Sanitizer
// reports still reach the real standard error.
void RunListQuietly(const std::string& archive) {
    std::fflush(stdout);
    std::fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    std::vector<char> arg(archive.begin(), archive.end());
    arg.push_back('\0');
    char* argv[] = {arg.data(), nullptr};
    RunList(1, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RealStderr = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(RealStderr)));
    rlimit limit{kMaxOutputFile, kMaxOutputFile};
    setrlimit(RLIMIT_FSIZE, &limit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Plan plan;
    if (!ParseInput(data, size, &plan)) return 0;
    // libFuzzer takes over SIGXFSZ after LLVMFuzzerInitialize; here a write
    // past the size limit is to fail, not to end the run.
    static const bool quiet = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)quiet;
    // Between inputs the fuzzer itself may open descriptors (its symbolizer's
    // pipes), so they are counted around each input.
    const std::set<std::string> descriptors = OpenDescriptors();

    // The work folder lies a few levels down, so that an escape by a few
    // ".." components still lands in a folder that is checked.
    fs::path root = Scratch();
    const fs::path chain[] = {root, root / "a", root / "a" / "b", root / "a" / "b" / "work"};
    const fs::path& work = chain[3];
    fs::remove_all(work);
    fs::create_directories(work / "dest");
    std::set<std::string> expected = {"dest"};
    for (const Volume& v : plan.volumes) {
        WriteFile(work / v.name, v.data, v.size);
        expected.insert(v.name);
    }
    const std::string archive = (work / plan.volumes[0].name).string();

    FuzzHost host;
    try {
        ExtractVerifyOnly(plan.verifyOnly);
        ExtractInit(&host, plan.progress);
        ExtractPackage(archive.c_str(), ((work / "dest").string() + "/").c_str(), plan.mask);
        ExtractRelease(kReleaseBuffers);
    } catch (const FatalSignal&) {}
    ExtractVerifyOnly(false);
    RunListQuietly(archive);

    // Only the volumes and the destination may exist in the work folder, and
    // nothing beside the folders that lead to it.
    for (const auto& e : fs::directory_iterator(work))
        if (!expected.count(e.path().filename().string())) std::abort();
    for (size_t i = 0; i < 3; ++i)
        for (const auto& e : fs::directory_iterator(chain[i]))
            if (e.path() != chain[i + 1]) std::abort();
    if (plan.verifyOnly && !fs::is_empty(work / "dest")) std::abort();
    CheckDescriptors(descriptors);
    return 0;
}
