// Packages built byte by byte for tests: new-layout archives of stored
// entries (or entries whose packed bytes the test gives), and old-layout ones.
// The checksums are computed here from their definitions, not by the engine,
// so a test does not take the code it checks as its reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/format/little_endian.h"
#include "tests/support/bytes.h"

// CRC-32 (reflected polynomial 0xEDB88320) of `data`, bit by bit.
inline uint32_t Crc32(const Bytes& data) {
    uint32_t v = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        v ^= b;
        for (int i = 0; i < 8; i++) v = (v >> 1) ^ (0xEDB88320u & (0u - (v & 1)));
    }
    return ~v;
}

// The old layout's 16-bit checksum: add each byte, then rotate left by one.
inline uint16_t Checksum16(const Bytes& data) {
    uint16_t v = 0;
    for (uint8_t b : data) {
        v = uint16_t(v + b);
        v = uint16_t(v << 1 | v >> 15);
    }
    return v;
}

struct TestEntry {
    std::string Name;
    Bytes Data;                    // packed bytes of this part
    uint16_t Flags = 0;            // besides 0x8000
    uint32_t UnpSize = 0xFFFFFFFF; // default: Data.size()
    uint32_t Crc = 0;              // default: CRC-32 of Data (when CrcGiven is false)
    bool CrcGiven = false;
    uint32_t Attr = 0x20;
    uint8_t UnpVer = 20;
    uint8_t Method = '0';
    uint8_t HostOS = 2;
};

// The archive start: signature and a 13-byte archive header, 20 bytes.
inline Bytes NewArchiveStart(uint16_t flags) {
    Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    AppendLe16(b, 0);
    b.push_back(0x73);
    AppendLe16(b, flags);
    AppendLe16(b, 13);
    AppendLe16(b, 0);
    AppendLe32(b, 0);
    return b;
}

// A 32-byte file header, the name and the data.
inline void AppendFileHeader(Bytes& b, const TestEntry& e) {
    AppendLe16(b, 0);
    b.push_back(0x74);
    AppendLe16(b, uint16_t(e.Flags | 0x8000));
    AppendLe16(b, uint16_t(32 + e.Name.size()));
    AppendLe32(b, uint32_t(e.Data.size()));
    AppendLe32(b, e.UnpSize == 0xFFFFFFFF ? uint32_t(e.Data.size()) : e.UnpSize);
    b.push_back(e.HostOS);
    AppendLe32(b, e.CrcGiven ? e.Crc : Crc32(e.Data));
    AppendLe32(b, 0);
    b.push_back(e.UnpVer);
    b.push_back(e.Method);
    AppendLe16(b, uint16_t(e.Name.size()));
    AppendLe32(b, e.Attr);
    b.insert(b.end(), e.Name.begin(), e.Name.end());
    b.insert(b.end(), e.Data.begin(), e.Data.end());
}

inline Bytes NewArchive(const std::vector<TestEntry>& entries, uint16_t flags = 0) {
    Bytes b = NewArchiveStart(flags);
    for (const TestEntry& e : entries) AppendFileHeader(b, e);
    return b;
}

// The old layout: a 7-byte archive header (with `comment` bytes after it),
// then 21-byte file headers of stored entries.
inline Bytes OldArchive(const std::vector<TestEntry>& entries, size_t comment = 0) {
    Bytes b = {0x52, 0x45, 0x7E, 0x5E};
    AppendLe16(b, uint16_t(7 + comment));
    b.push_back(0);
    b.insert(b.end(), comment, 'c');
    for (const TestEntry& e : entries) {
        AppendLe32(b, uint32_t(e.Data.size()));
        AppendLe32(b, uint32_t(e.Data.size()));
        AppendLe16(b, Checksum16(e.Data));
        AppendLe16(b, uint16_t(21 + e.Name.size()));
        AppendLe32(b, 0);
        b.push_back(0x20); // attributes
        b.push_back(0);    // flags
        b.push_back(2);    // unpack version: method 13
        b.push_back(uint8_t(e.Name.size()));
        b.push_back(0); // stored
        b.insert(b.end(), e.Name.begin(), e.Name.end());
        b.insert(b.end(), e.Data.begin(), e.Data.end());
    }
    return b;
}
