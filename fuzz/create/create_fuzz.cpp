// Round trips through the package builder and back through the engine: the
// fuzzer picks the bytes of one to four entries and the builder's options,
// packer::WriteArchive writes the package (and its volumes) into a scratch
// folder, and the engine extracts it, then verifies it. Every extracted file
// must hold exactly its entry's bytes, nothing else may appear, and the
// engine must show no message at all.
//
// Input layout:
//   byte 0   bits 0-1: method (0 store, 1 method 1.5, 2 and 3 method 2.0);
//            bit 2: solid; bit 3: old layout; bit 4: numbered volumes;
//            bit 5: split into volumes; bit 6: progress; bit 7: random
//            encoder choices (method 2.0)
//   byte 1   bits 0-2: level (1 + value % 5); bits 3-4: multimedia
//            (auto, on, off, auto); bits 5-6: entries - 1
//   byte 2-3 volume size beyond the smallest one tried (little-endian)
//   byte 4   seed of the random encoder choices
//   then     one byte per entry but the last: its share of what is left
//   rest     the entries' bytes, one after the other
// Combinations the builder refuses are turned into the nearest valid one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "installer/extract/engine.h"
#include "packer/archive_writer.h"

namespace fs = std::filesystem;

namespace {

// The smallest volume tried: room for the archive header, one file header
// with the longest name below and some data.
constexpr uint64_t kMinVolume = 128;

const char* const kNames[4] = {"f0.bin", "sub\\f1.txt", "f2", "sub\\deep\\f3.dat"};

// No message may appear in a round trip; a fatal error is a finding too.
class SilentHost : public ExtractHost {
public:
    void ShowError(const char* text) override { Fail("message", text); }
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int percent) override {
        if (percent < 0 || percent > 100) Fail("progress out of range", "");
    }
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char* path) override {
        Fail("asked for a volume", path);
        return false;
    }
    void TellFatal(const char* text) override { Fail("fatal", text); }

    [[noreturn]] static void Fail(const char* what, const char* text) {
        std::fprintf(stderr, "create_fuzz: %s: %s\n", what, text);
        std::abort();
    }
};

fs::path Scratch() { return fuzz::ScratchFolder("create-fuzz"); }

struct Case {
    packer::ArchiveOptions options;
    int progress = 0;
    std::vector<packer::SourceEntry> entries;
};

bool ParseInput(const uint8_t* data, size_t size, Case* c) {
    if (size < 5) return false;
    const uint8_t a = data[0], b = data[1];
    packer::ArchiveOptions& o = c->options;
    const packer::Method methods[4] = {packer::Method::kStore, packer::Method::kMethod15,
                                       packer::Method::kMethod20, packer::Method::kMethod20};
    o.method = methods[a & 3];
    o.solid = a & 0x04;
    o.oldLayout = a & 0x08;
    const bool volumes = a & 0x20;
    o.numberedVolumes = (a & 0x10) && volumes;
    c->progress = (a & 0x40) ? 1 : 0;
    o.level = 1 + (b & 7) % 5;
    const packer::MultimediaChoice mm[4] = {
        packer::MultimediaChoice::kAuto, packer::MultimediaChoice::kOn,
        packer::MultimediaChoice::kOff, packer::MultimediaChoice::kAuto};
    o.multimedia = mm[(b >> 3) & 3];
    o.volumeSize = volumes ? kMinVolume + (data[2] | data[3] << 8) : 0;

    // The builder refuses these; take the nearest combination it accepts.
    if (o.oldLayout && o.method == packer::Method::kMethod20) o.method = packer::Method::kMethod15;
    if (o.oldLayout) o.numberedVolumes = false;
    if (o.solid && o.method == packer::Method::kStore) o.solid = false;
    if ((a & 0x80) && o.method == packer::Method::kMethod20) o.randomSeed = 1 + data[4];

    const size_t count = 1 + ((b >> 5) & 3);
    size_t pos = 5;
    if (size - pos < count - 1) return false;
    std::vector<uint8_t> shares(data + pos, data + pos + count - 1);
    pos += count - 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t left = size - pos;
        const size_t n = i + 1 < count ? left * shares[i] / 255 : left;
        packer::SourceEntry e;
        e.name = kNames[i];
        e.content = std::make_shared<const std::vector<uint8_t>>(data + pos, data + pos + n);
        e.size = n;
        e.dosTime = 0x21 << 16; // 1980-01-01 00:00
        e.attributes = 0x20;
        c->entries.push_back(std::move(e));
        pos += n;
    }
    return true;
}

std::set<std::string> FileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) SilentHost::Fail("entry not extracted", path.c_str());
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

std::string HostName(const std::string& stored) {
    std::string n = stored;
    for (char& ch : n)
        if (ch == '\\') ch = '/';
    return n;
}

void Extract(const std::string& archive, const fs::path& dest, int progress, bool verifyOnly) {
    static SilentHost host;
    ExtractVerifyOnly(verifyOnly);
    ExtractInit(&host, progress);
    ExtractPackage(archive.c_str(), (dest.string() + "/").c_str(), "*.*");
    ExtractRelease(kReleaseBuffers);
    ExtractVerifyOnly(false);
}

// The destination holds exactly the entries, each with its own bytes, and
// the folders that lead to them.
void CheckExtracted(const fs::path& dest, const std::vector<packer::SourceEntry>& entries) {
    std::set<fs::path> want;
    for (const packer::SourceEntry& e : entries) {
        const fs::path p = dest / HostName(e.name);
        if (ReadFile(p) != *e.content) SilentHost::Fail("extracted bytes differ", e.name.c_str());
        for (fs::path q = p; q != dest; q = q.parent_path()) want.insert(q);
    }
    for (const auto& e : fs::recursive_directory_iterator(dest))
        if (!want.count(e.path())) SilentHost::Fail("unexpected file", e.path().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Case c;
    if (!ParseInput(data, size, &c)) return 0;

    const fs::path work = Scratch() / "work";
    const fs::path packages = work / "packages";
    const fs::path dest = work / "dest";
    fs::remove_all(work);
    fs::create_directories(packages);
    fs::create_directories(dest);

    const std::string archive =
        (packages / (c.options.numberedVolumes ? "data1.pkg" : "data.pkg")).string();
    std::string error;
    std::vector<std::string> written;
    if (!packer::WriteArchive(archive, c.entries, c.options, &error, &written)) {
        // Only a volume size too small for the entries may be refused, and
        // then nothing of the package may be left behind.
        if (error.find("too small") == std::string::npos)
            SilentHost::Fail("WriteArchive", error.c_str());
        if (!fs::is_empty(packages))
            SilentHost::Fail("files left after a failed write", error.c_str());
        return 0;
    }
    std::set<std::string> volumes;
    for (const std::string& v : written) volumes.insert(fs::path(v).filename().string());
    if (written.empty() || FileNames(packages) != volumes)
        SilentHost::Fail("the volumes on disk differ from those reported", archive.c_str());
    if (c.options.volumeSize > 0)
        for (const std::string& v : written)
            if (fs::file_size(v) > c.options.volumeSize)
                SilentHost::Fail("volume too large", v.c_str());

    Extract(archive, dest, c.progress, false);
    CheckExtracted(dest, c.entries);

    fs::remove_all(dest);
    fs::create_directories(dest);
    Extract(archive, dest, c.progress, true);
    if (!fs::is_empty(dest)) SilentHost::Fail("verify-only mode wrote into the destination", "");
    if (FileNames(packages) != volumes) SilentHost::Fail("the engine changed the packages", "");
    return 0;
}
