// A minimal walk of the package layout for the decoder tests, benchmarks and
// fuzz seeds: the entries of an archive with their packed data joined over
// volumes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_decode {

struct Entry {
    std::string name;
    uint32_t flags = 0;
    uint32_t unpackedSize = 0;
    uint32_t checksum = 0;
    uint32_t version = 0;
    uint32_t method = 0;
    uint32_t attributes = 0;
    uint32_t host = 0;
    std::vector<uint8_t> packed;
};

struct Archive {
    bool old = false;
    bool solid = false;
    std::vector<Entry> entries;
};

// `name` inside `dir`; volumes are found as name.p00, name.p01, ...
Archive ReadArchive(const std::filesystem::path& dir, const std::string& name);

// Whether the entry is a folder, by the driver's normalisation.
bool IsFolder(const Entry& e);

// The checksum the archive stores for `data`: CRC-32, or the old layout's
// 16-bit checksum.
uint32_t EntryChecksum(const Archive& a, const std::vector<uint8_t>& data);

// Every compressed vector case: (folder, archive name).
std::vector<std::pair<std::filesystem::path, std::string>> VectorCases();

// From a case's expected.json: whether the entry's file is among those
// extracted, and how many checksum errors the case shows.
bool ExpectedExtracted(const std::filesystem::path& dir, const std::string& entryName);
int ExpectedChecksumErrors(const std::filesystem::path& dir);

} // namespace testing_decode
