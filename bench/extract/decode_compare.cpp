// Decoding speed side by side, in one harness: the installer's decoders on
// packages that pkgtool made of one file, and zlib's inflate and libdeflate on
// the zlib stream of the same file.
//
//   decode_compare [--zlib-level N] [--min-seconds S] FILE [LABEL=PACKAGE...]
//
// Every decoder writes into a buffer in memory (no files); each package is
// checked to unpack to FILE before it is timed. The contenders take turns, one
// decode each per round (at least three rounds, and at least S seconds per
// contender, 0.3 by default). Prints one line per contender, "label<TAB>
// unpacked MB/s", from its fastest decode.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/decode/decode.h"
#include "installer/format/layout.h"
#include "installer/format/method_tables.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/vector_archive.h"

#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

double MinSeconds = 0.3;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "decode_compare: %s\n", what.c_str());
    std::exit(1);
}

Bytes ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) Fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The contenders, each timed by a function that decodes the whole input once.
struct Contender {
    std::string label;
    std::function<void()> once;
    double best = 1e30;
};
std::vector<Contender> Contenders;

// Times every contender in rounds, one decode of each per round, so that a
// change in the speed of the machine during the run (on a shared virtual
// machine it can move by a third within seconds) meets them all alike; each
// keeps its fastest decode. At least three rounds, and at least MinSeconds
// per contender on average.
void TimeInRounds() {
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (int rounds = 0; rounds < 3 || total < MinSeconds * double(Contenders.size()); rounds++) {
        for (Contender& c : Contenders) {
            auto t0 = Clock::now();
            c.once();
            double s = std::chrono::duration<double>(Clock::now() - t0).count();
            c.best = std::min(c.best, s);
            total += s;
        }
    }
}

void Print(const std::string& label, size_t bytes, double seconds) {
    std::printf("%s\t%.1f\n", label.c_str(), double(bytes) / seconds / 1e6);
    std::fflush(stdout);
}

uint8_t* Window() {
    static Bytes window(kWindowSize);
    return window.data();
}

// Decodes every compressed entry of `a` in archive order into `out`, with the
// driver's solid rules; returns the bytes written.
size_t DecodeArchive(const testing_decode::Archive& a, Bytes& out) {
    size_t pos = 0;
    int decoded = 0;
    for (const testing_decode::Entry& e : a.entries) {
        if (testing_decode::IsFolder(e)) continue;
        if (e.method == kMethodStored) {
            size_t n = std::min(e.packed.size(), out.size() - pos);
            std::memcpy(out.data() + pos, e.packed.data(), n);
            pos += n;
            continue;
        }
        ++decoded;
        memory_io::Clear();
        memory_io::SetInput(e.packed);
        memory_io::SetOutputBuffer(out.data() + pos, out.size() - pos);
        RemainingUnpackedSize = e.unpackedSize;
        if (e.version > kUnpackVersion15)
            DecodeMethod20(Window(), (e.flags & kEntrySolid) != 0);
        else
            DecodeMethod15(Window(), decoded > 1 && a.solid);
        pos += memory_io::BufferWritten();
    }
    return pos;
}

// Adds a package's decode, checked first to unpack to the file.
void AddPackage(const std::string& label, const std::string& path, const Bytes& original) {
    fs::path p(path);
    auto a = std::make_shared<testing_decode::Archive>(
        testing_decode::ReadArchive(p.parent_path(), p.filename().string()));
    if (a->entries.empty()) Fail(path + " holds no entry");
    auto out = std::make_shared<Bytes>(original.size());
    if (DecodeArchive(*a, *out) != original.size() || *out != original)
        Fail(path + " does not unpack to the file");
    Contenders.push_back({label, [a, out] { DecodeArchive(*a, *out); }});
}

// Adds zlib's inflate and libdeflate on the zlib stream of the file, each
// checked first to give it back.
void AddDeflate(const Bytes& original, int level) {
    auto deflated = std::make_shared<Bytes>(compressBound(uLong(original.size())));
    uLongf n = uLongf(deflated->size());
    if (compress2(deflated->data(), &n, original.data(), uLong(original.size()), level) != Z_OK)
        Fail("zlib cannot compress the file");
    deflated->resize(n);
    auto out = std::make_shared<Bytes>(original.size());
    const size_t size = original.size();
    auto inflate = [deflated, out, size] {
        uLongf got = uLongf(out->size());
        if (uncompress(out->data(), &got, deflated->data(), uLong(deflated->size())) != Z_OK ||
            got != size)
            Fail("zlib cannot decompress its own stream");
    };
    inflate();
    if (*out != original) Fail("zlib round trip differs");
    Contenders.push_back({"zlib-inflate", inflate});
#ifdef HAVE_LIBDEFLATE
    // Never freed: it serves until the process ends.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    auto decompress = [d, deflated, out, size] {
        size_t got = 0;
        if (libdeflate_zlib_decompress(d, deflated->data(), deflated->size(), out->data(),
                                       out->size(), &got) != LIBDEFLATE_SUCCESS ||
            got != size)
            Fail("libdeflate cannot decompress the zlib stream");
    };
    std::fill(out->begin(), out->end(), 0);
    decompress();
    if (*out != original) Fail("libdeflate round trip differs");
    Contenders.push_back({"libdeflate", decompress});
#endif
}

} // namespace

int main(int argc, char** argv) {
    int zlibLevel = 6;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--zlib-level") == 0)
            zlibLevel = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--min-seconds") == 0)
            MinSeconds = std::atof(argv[i + 1]);
        else
            Fail(std::string("unknown option ") + argv[i]);
    }
    if (i >= argc)
        Fail("usage: decode_compare [--zlib-level N] [--min-seconds S] FILE [LABEL=PACKAGE...]");
    const Bytes original = ReadWhole(argv[i]);
    if (original.empty()) Fail(std::string(argv[i]) + " is empty");
    for (int k = i + 1; k < argc; k++) {
        std::string arg = argv[k];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) Fail("packages are given as LABEL=PACKAGE");
        AddPackage(arg.substr(0, eq), arg.substr(eq + 1), original);
    }
    AddDeflate(original, zlibLevel);
    TimeInRounds();
    for (const Contender& c : Contenders) Print(c.label, original.size(), c.best);
#ifndef HAVE_LIBDEFLATE
    std::printf("libdeflate\tn/a\n");
#endif
    return 0;
}
