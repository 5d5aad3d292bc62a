// Whole archives through ExtractPackage into a scratch folder: no crash, no
// leak, and nothing written outside the destination.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "installer/extract/engine.h"

namespace fs = std::filesystem;

namespace {

// Fatal errors end the process in the programs; here they unwind back to the
// fuzzer instead, after the engine's own clean-up has run.
struct FatalSignal {};

class FuzzHost : public ExtractHost {
public:
    void ShowError(const char*) override {}
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int) override {}
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char*) override { throw FatalSignal{}; }
};

fs::path Scratch() {
    static fs::path dir = [] {
        char tmpl[] = "/tmp/extract-fuzz-XXXXXX";
        return fs::path(mkdtemp(tmpl));
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fs::path root = Scratch();
    fs::path work = root / "work";
    fs::remove_all(work);
    fs::create_directories(work / "dest");
    std::string archive = (work / "data.pkg").string();
    FILE* f = std::fopen(archive.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    FuzzHost host;
    try {
        ExtractInit(&host, 1);
        ExtractPackage(archive.c_str(), ((work / "dest").string() + "/").c_str(), "*.*");
        ExtractRelease(kReleaseBuffers);
    } catch (const FatalSignal&) {
    }

    // Only the archive and the destination may exist in the work folder.
    for (const auto& e : fs::directory_iterator(work)) {
        std::string name = e.path().filename().string();
        if (name != "data.pkg" && name != "dest") std::abort();
    }
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "work") std::abort();
    return 0;
}
