// Whole packages written by the archive writer and unpacked by the extraction
// engine (ExtractInit / ExtractPackage / ExtractRelease, as the installer runs
// it): every file must come back byte for byte, with no message shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "packer/encode_method15.h"
#include "tests/packer/corpus.h"
#include "tests/packer/support.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

using support::Extract;

// Plain text files from /usr/share/doc and executables from /usr/bin, a few
// of each, the same ones on every run.
std::vector<fs::path> MachineFiles(const fs::path& root, size_t count, uintmax_t minSize,
                                   uintmax_t maxSize, bool textOnly) {
    std::vector<fs::path> all;
    std::error_code ec;
    // Errors go to `ec` instead of being thrown, so a root that does not exist gives an empty list
    // and the payload simply has no machine files from there.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_regular_file follows links, so a link to a file has to be turned away separately.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        auto size = it->file_size(ec);
        if (ec || size < minSize || size > maxSize) continue;
        std::string name = it->path().filename().string();
        // A name without a dot counts as text, and so does one containing ".txt"; names with
        // another extension are passed over.
        if (textOnly && name.find('.') != std::string::npos &&
            name.find(".txt") == std::string::npos)
            continue;
        all.push_back(it->path());
    }
    // The order of a directory walk is unspecified. Without the sort, the picks below could differ
    // from run to run.
    std::sort(all.begin(), all.end());
    std::vector<fs::path> picked;
    // Spreads the picks over the sorted list: 100 files and a count of 4 give a step of 25 and the
    // files 0, 25, 50 and 75. With fewer files than `count` the division gives 0, which the lower
    // bound of 1 turns into taking them all.
    for (size_t i = 0; i < all.size() && picked.size() < count;
         i += std::max<size_t>(1, all.size() / count))
        picked.push_back(all[i]);
    return picked;
}

// The payload every configuration packs: every kind of content the format
// must carry, under folders and a deep path.
struct Payload {
    std::map<std::string, Bytes> files; // relative path -> content
    std::set<std::string> dirs;
};

// Builds the content in memory; Materialize puts it on disk and ExpectPayload compares against it
// later. `maxName` limits the length of the deep path and must be well above 28, as it is used in
// unsigned subtraction. `small` shrinks the generated files and leaves out the one that wraps the
// window, for configurations that would take long or need no large input.
Payload MakePayload(size_t maxName, bool small) {
    Payload p;
    p.files["empty.txt"] = {};
    p.files["one.bin"] = {0x5A};
    p.files["zeros.bin"] = Bytes(small ? 50000 : 300000, 0);
    Bytes abc;
    for (int i = 0; i < 70000; ++i) abc.push_back(uint8_t("abcabd"[i % 6]));
    p.files["repeats.txt"] = abc;
    p.files["random.bin"] = corpus::Noise(small ? 20000 : 150000, 1);
    p.files["text/words.txt"] = corpus::Text(small ? 40000 : 200000, 2);
    p.files["audio/mono8.pcm"] = corpus::Pcm(small ? 10000 : 60000, 1, 1, 3);
    p.files["audio/stereo8.pcm"] = corpus::Pcm(small ? 10000 : 50000, 2, 1, 4);
    p.files["audio/stereo16.pcm"] = corpus::Pcm(small ? 6000 : 50000, 2, 2, 5);
    if (!small)
        p.files["large/wraps.bin"] = corpus::Mixed(1300000, 6); // over 1 MiB: the window wraps
    // Shared by both loops below, so the numbers run on from the documents to the executables.
    int n = 0;
    for (const fs::path& f : MachineFiles("/usr/share/doc", small ? 2 : 4, 2000, 120000, true))
        p.files["machine/doc" + std::to_string(n++) + ".txt"] = ReadFile(f);
    for (const fs::path& f :
         MachineFiles("/usr/bin", small ? 1 : 2, 30000, small ? 200000 : 700000, false))
        p.files["machine/bin" + std::to_string(n++)] = ReadFile(f);
    // Grows by 7 characters a step. The 8 stands for "payload" and its separator in front of the
    // stored name, and the 20 leaves room for the last step and "/leaf.txt". With maxName 223 the
    // folder stops at 200 characters and the stored name has 8 + 200 + 9 = 217; with 80 it stops
    // at 53 and the name has 70.
    std::string deep = "deep";
    while (deep.size() + 20 < maxName - 8) deep += "/level" + std::to_string(deep.size() % 10);
    p.files[deep + "/leaf.txt"] = corpus::Text(3000, 7);
    p.dirs.insert("empty-folder");
    // Adds the parent folders of the files, since ExpectPayload compares folders exactly. The walk
    // ends at the empty path, which is reached only from relative paths, so the keys must not
    // begin with a slash.
    for (auto& [path, content] : p.files) {
        for (fs::path d = fs::path(path).parent_path(); !d.empty(); d = d.parent_path())
            p.dirs.insert(d.string());
    }
    return p;
}

void Materialize(const fs::path& root, const Payload& p) {
    fs::create_directories(root);
    // Folders are made from the list and not just as parents of files, or "empty-folder" would be
    // missing on disk.
    for (const std::string& d : p.dirs) fs::create_directories(root / d);
    for (const auto& [path, content] : p.files) WriteFile(root / path, content);
}

// Everything in `dest` equals `p` below the folder `top`, and nothing else is there.
void ExpectPayload(const fs::path& dest, const std::string& top, const Payload& p) {
    std::set<std::string> seenFiles, seenDirs;
    for (auto& e : fs::recursive_directory_iterator(dest / top)) {
        std::string rel = fs::relative(e.path(), dest / top).string();
        if (e.is_directory())
            seenDirs.insert(rel);
        else
            seenFiles.insert(rel);
    }
    std::set<std::string> wantFiles;
    for (auto& [path, content] : p.files) {
        wantFiles.insert(path);
        Bytes got = ReadFile(dest / top / path);
        EXPECT_EQ(got.size(), content.size()) << path;
        // Compared as a bool, so a mismatch reports the path and not the bytes.
        EXPECT_TRUE(got == content) << path;
    }
    // Returns an empty string for equal sets and otherwise names the differences, so the failure
    // message of the comparisons below shows which paths are wrong.
    auto missingOrExtra = [](const std::set<std::string>& got, const std::set<std::string>& want) {
        std::string out;
        for (const auto& w : want)
            if (!got.count(w)) out += " missing:" + w;
        for (const auto& g : got)
            if (!want.count(g)) out += " extra:" + g;
        return out;
    };
    EXPECT_EQ(missingOrExtra(seenFiles, wantFiles), "");
    EXPECT_EQ(missingOrExtra(seenDirs, p.dirs), "");
}

// Finds out by trying: one byte is encoded, and an exception means that this build has no method
// 1.5 encoder. The round trip then skips the configurations marked needs15 instead of failing.
bool Method15Available() {
    Encode15State state;
    try {
        uint8_t b = 1;
        EncodeMethod15(state, &b, 1, 3, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A self-extracting module stand-in: bytes that hold neither signature.
Bytes Stub(size_t size, bool oldLayout) {
    Bytes b = corpus::Noise(size, 99);
    // With no 0x52 left, a signature starting with that byte cannot turn up in the noise by
    // chance. The "RSFX" mark contains that byte itself, so it has to be written after this loop.
    for (auto& x : b)
        if (x == 0x52) x = 0x53;
    b[0] = 'M';
    b[1] = 'Z';
    // The writer refuses an old-layout stub without this mark at offset 28, so such a stub needs
    // at least 32 bytes.
    if (oldLayout) std::memcpy(b.data() + 28, "RSFX", 4);
    return b;
}

// One way of writing the payload. The defaults describe a single file without a stub, packed from
// the full payload; the list in Configs fills the members by position, so their order matters
// there.
struct Config {
    const char* name;
    packer::ArchiveOptions options;
    const char* archive = "data.pkg";
    size_t stubSize = 0;
    bool needs15 = false;
    bool small = false;
};

packer::ArchiveOptions Opt(packer::Method m, int level) {
    packer::ArchiveOptions o;
    o.method = m;
    o.level = level;
    return o;
}

// Each push_back copies `o`, so a block can go on changing it for the next configuration. Settings
// therefore carry over within a block until they are reset: "numbered solid volumes" still has the
// volume size of "volumes".
std::vector<Config> Configs() {
    using packer::Method;
    std::vector<Config> c;
    c.push_back({"stored", Opt(Method::kStore, 3)});
    c.push_back({"level 1", Opt(Method::kMethod20, 1)});
    c.push_back({"level 3", Opt(Method::kMethod20, 3)});
    c.push_back({"level 5", Opt(Method::kMethod20, 5), "data.pkg", 0, false, true});
    {
        auto o = Opt(Method::kMethod20, 3);
        o.solid = true;
        c.push_back({"solid", o});
    }
    {
        auto o = Opt(Method::kMethod20, 2);
        o.multimedia = packer::MultimediaChoice::kOn;
        c.push_back({"multimedia on", o, "data.pkg", 0, false, true});
        o.multimedia = packer::MultimediaChoice::kOff;
        c.push_back({"multimedia off", o, "data.pkg", 0, false, true});
    }
    {
        auto o = Opt(Method::kMethod20, 1);
        o.volumeSize = 300000;
        c.push_back({"volumes", o});
        o.solid = true;
        o.numberedVolumes = true;
        // Numbered volumes need a digit before the last dot of the archive name, hence a name of
        // its own.
        c.push_back({"numbered solid volumes", o, "data01.pkg"});
    }
    {
        auto o = Opt(Method::kMethod20, 3);
        c.push_back({"self-extracting", o, "setup.exe", 5000});
        o.volumeSize = 250000;
        o.solid = true;
        c.push_back({"self-extracting volumes", o, "setup.exe", 70000});
    }
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        // Seeds 1 to 3 use levels 2 to 4, with seed 2 the one that is not solid.
        auto o = Opt(Method::kMethod20, int(seed) + 1);
        o.randomSeed = seed;
        o.solid = seed != 2;
        c.push_back({"random choices", o, "data.pkg", 0, false, true});
    }
    {
        auto o = Opt(Method::kMethod15, 3);
        c.push_back({"method 1.5", o, "data.pkg", 0, true, true});
        o.solid = true;
        c.push_back({"method 1.5 solid", o, "data.pkg", 0, true, true});
        o.oldLayout = true;
        c.push_back({"old layout solid", o, "data.pkg", 0, true, true});
        // Solid has to be off before the method becomes kStore below, because the writer refuses
        // that pair.
        o.solid = false;
        o.volumeSize = 20000;
        c.push_back({"old layout volumes", o, "old.pkg", 0, true, true});
        o.volumeSize = 0;
        c.push_back({"old layout self-extracting", o, "old.exe", 3000, true, true});
        o.method = packer::Method::kStore;
        // Stored data needs no encoder, so this one runs even where method 1.5 is missing and
        // keeps the old layout covered.
        c.push_back({"old layout stored", o, "old.pkg", 0, false, true});
    }
    return c;
}

TEST(RoundTrip, EveryConfigurationThroughTheEngine) {
    const bool have15 = Method15Available();
    ScratchDir scratch;
    // Deep, but the extractor must still fit the destination folder in front
    // of the name within its 263-character path.
    const size_t deepName = 263 - 40;
    const Payload full = MakePayload(deepName, false);
    const Payload small = MakePayload(deepName, true);
    // The old layout takes names of at most 80 characters, so it gets a payload with a shorter
    // deep path.
    const Payload smallOld = MakePayload(80, true);
    Materialize(scratch.Path() / "full" / "payload", full);
    Materialize(scratch.Path() / "small" / "payload", small);
    Materialize(scratch.Path() / "old" / "payload", smallOld);
    int n = 0;
    for (const Config& c : Configs()) {
        SCOPED_TRACE(c.name);
        if (c.needs15 && !have15) {
            std::printf("[  SKIP    ] %s: no method 1.5 encoder in this build\n", c.name);
            continue;
        }
        // Chooses the folder on disk; the next line must choose the matching content in memory by
        // the same conditions, or the comparison would be against the wrong payload.
        const char* set = c.options.oldLayout ? "old" : c.small ? "small" : "full";
        const Payload& payload = c.options.oldLayout ? smallOld : c.small ? small : full;
        fs::path work = scratch.Path() / ("case" + std::to_string(n++));
        fs::create_directories(work);
        packer::ArchiveOptions o = c.options;
        if (c.stubSize) {
            WriteFile(work / "stub.bin", Stub(c.stubSize, o.oldLayout));
            o.sfxStub = (work / "stub.bin").string();
        }
        std::vector<packer::SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(
            packer::CollectEntries((scratch.Path() / set / "payload").string(), &entries, &error))
            << error;
        std::vector<std::string> volumes;
        ASSERT_TRUE(packer::WriteArchive((work / c.archive).string(), entries, o, &error, &volumes))
            << error;
        if (o.volumeSize) {
            // Three volumes make sure that there is a middle one, with a volume before it and one
            // after it.
            EXPECT_GE(volumes.size(), 3u);
            for (const std::string& v : volumes) EXPECT_LE(fs::file_size(v), o.volumeSize) << v;
        }
        auto messages = Extract(work / c.archive, work / "out");
        // The streamed front() is evaluated only when the check fails, which means that the list
        // is not empty.
        EXPECT_TRUE(messages.empty()) << messages.front();
        ExpectPayload(work / "out", "payload", payload);
        // Frees the space before the next configuration; the payload folders stay, as they are
        // shared by all of them.
        fs::remove_all(work);
    }
}

} // namespace
