// Small fixtures for the engine's tests: an archive builder for stored
// entries, a host that records what the user would see, and scratch folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/extract/host.h"
#include "installer/format/checksum.h"

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, and drops bits above 16: 0x1234
// becomes 34 12.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Crc32Update is only the running step, so the all-ones start value and the final inversion are
// applied here.
inline uint32_t Crc32(const Bytes& data) {
    return ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
}

struct TestEntry {
    std::string Name;
    Bytes Data;           // packed bytes of this part
    uint16_t Flags = 0;   // besides 0x8000
    // This value means "not given", so an entry cannot state 0xFFFFFFFF as its real unpacked size.
    uint32_t UnpSize = 0xFFFFFFFF; // default: Data.size()
    uint32_t Crc = 0;     // default: CRC-32 of Data (when CrcGiven is false)
    // A separate flag is needed because 0 is a possible checksum; with it set, a test can store a
    // deliberately wrong one.
    bool CrcGiven = false;
    uint32_t Attr = 0x20;
    uint8_t UnpVer = 20;
    uint8_t Method = '0';
    uint8_t HostOS = 2;
};

// The archive start: signature and a 13-byte archive header.
inline Bytes NewArchiveStart(uint16_t flags) {
    Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Put16(b, 0);
    b.push_back(0x73);
    Put16(b, flags);
    // The header size counts from its two leading zero bytes: 2 + 1 + 2 + 2 + 2 + 4 = 13.
    Put16(b, 13);
    Put16(b, 0);
    Put32(b, 0);
    return b;
}

// Appends one header, its name and its data. The fixed fields add up to 32 bytes, so a 5-character
// name gives a header size of 37; adding a field means changing that 32 too. The packed size
// always comes from Data, while the unpacked size and checksum can be overridden.
inline void AppendFileHeader(Bytes& b, const TestEntry& e) {
    Put16(b, 0);
    b.push_back(0x74);
    Put16(b, uint16_t(e.Flags | 0x8000));
    Put16(b, uint16_t(32 + e.Name.size()));
    Put32(b, uint32_t(e.Data.size()));
    Put32(b, e.UnpSize == 0xFFFFFFFF ? uint32_t(e.Data.size()) : e.UnpSize);
    b.push_back(e.HostOS);
    Put32(b, e.CrcGiven ? e.Crc : Crc32(e.Data));
    Put32(b, 0);
    b.push_back(e.UnpVer);
    b.push_back(e.Method);
    Put16(b, uint16_t(e.Name.size()));
    Put32(b, e.Attr);
    b.insert(b.end(), e.Name.begin(), e.Name.end());
    b.insert(b.end(), e.Data.begin(), e.Data.end());
}

inline Bytes NewArchive(const std::vector<TestEntry>& entries, uint16_t flags = 0) {
    Bytes b = NewArchiveStart(flags);
    for (const TestEntry& e : entries) AppendFileHeader(b, e);
    return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void WriteFile(const std::filesystem::path& p, const Bytes& data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                             std::streamsize(data.size()));
}

// A file that cannot be opened reads as empty, so an empty result alone does not prove that the
// file exists.
inline Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records every message, progress text and progress position.
class RecordingHost : public ExtractHost {
public:
    std::vector<std::string> Messages, Texts, Fatal;
    std::vector<int> Percents;
    bool Removable = false;
    int VolumeRequests = 0;
    int RetriesAllowed = 0;

    void ShowError(const char* t) override { Messages.push_back(t); }
    void SetProgressText(const char* f, const char* p) override {
        std::string s(f);
        // The format must contain "%s": without it find gives npos and replace throws. Only the
        // first one is filled in.
        s.replace(s.find("%s"), 2, p);
        Texts.push_back(s);
    }
    void SetProgressBar(int percent) override { Percents.push_back(percent); }
    bool IsRemovableDrive(int) override { return Removable; }
    bool AskForNextVolume(const char*, const char*) override {
        // Each request is counted, including the refused one. With RetriesAllowed at 2 the answers
        // are yes, yes, no and VolumeRequests ends at 3; the default of 0 refuses at once.
        return ++VolumeRequests <= RetriesAllowed;
    }
    void TellFatal(const char* t) override { Fatal.push_back(t); }
};

// A fresh scratch folder per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/engine-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    // The result ends in a slash, and the folder itself is not created here.
    std::string Dest() const { return (path_ / "dest").string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
