// Helpers of the package builder tests: scratch folders, files, and the
// extraction engine run as the installer runs it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "installer/extract/host.h"

namespace support {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class Scratch {
public:
    Scratch() {
        char tmpl[] = "/tmp/packer-test-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

inline void WriteFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records what the user would see.
class RecordingHost : public ExtractHost {
public:
    void ShowError(const char* text) override { messages.push_back(text); }
    void SetProgressText(const char*, const char*) override {}
    void SetProgressBar(int) override {}
    bool IsRemovableDrive(int) override { return false; }
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char* text) override { messages.push_back(std::string("fatal: ") + text); }
    std::vector<std::string> messages;
};

// ExtractInit, ExtractPackage with "*.*", ExtractRelease(1); the messages shown.
inline std::vector<std::string> Extract(const fs::path& archive, const fs::path& dest) {
    fs::create_directories(dest);
    RecordingHost host;
    ExtractInit(&host, 1);
    ExtractPackage(archive.c_str(), (dest.string() + "\\").c_str(), "*.*");
    ExtractRelease(kReleaseBuffers);
    return host.messages;
}

} // namespace support
