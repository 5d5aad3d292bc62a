/*
 * Loads test archives and what is expected of them. ReadArchive finds the volumes on disk, has
 * WalkVolume cut each into entries with their packed bytes, and joins entries split across
 * volumes. Crc32 and Checksum16 compute sums over byte vectors, while VectorCases and the Expected
 * functions take facts from expected.json by plain text search, not with a JSON parser.
 */
#include "tests/decode/vector_archive.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace testing_decode {
namespace {

// A file that cannot be opened reads as empty, which WalkVolume turns into no entries.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// The file headers of one volume: (header, packed bytes) in order.
std::vector<Entry> WalkVolume(const std::vector<uint8_t>& f, bool& old, bool& solid) {
    std::vector<Entry> out;
    size_t pos;
    if (f.size() >= 7 && Le32(f.data()) == 0x5E7E4552u) {
        old = true;
        solid = (f[6] & 0x08) != 0;
        pos = Le16(f.data() + 4);
        while (pos + 21 <= f.size()) {
            const uint8_t* h = f.data() + pos;
            Entry e;
            uint32_t packed = Le32(h);
            e.unpackedSize = Le32(h + 4);
            e.checksum = Le16(h + 8);
            uint32_t headerSize = Le16(h + 10);
            e.attributes = h[16];
            // The flags are a single byte in this layout; 0x8000 is the bit that, in the other
            // layout below, says a data size is present.
            e.flags = h[17] | 0x8000;
            e.version = h[18] == 2 ? 13 : 10;
            e.method = '0' + h[20];
            e.name.assign(reinterpret_cast<const char*>(h + 21), h[19]);
            size_t data = pos + headerSize;
            e.packed.assign(f.begin() + data, f.begin() + data + packed);
            out.push_back(e);
            pos = data + packed;
        }
        return out;
    }
    old = false;
    // Signature, then the archive header.
    if (!(f.size() >= 20 && f[0] == 0x52 && f[1] == 0x61 && f[9] == 0x73)) return out;
    // Offsets count from the start of the file: the signature takes 7 bytes, so the archive
    // header's flags at 3 and size at 5 are found at 10 and 12.
    solid = (Le16(f.data() + 10) & 0x08) != 0;
    pos = 7 + Le16(f.data() + 12);
    while (pos + 32 <= f.size()) {
        const uint8_t* h = f.data() + pos;
        uint32_t type = h[2];
        uint32_t flags = Le16(h + 3);
        uint32_t headerSize = Le16(h + 5);
        uint32_t dataSize = (flags & 0x8000) ? Le32(h + 7) : 0;
        if (type == 0x74) {
            Entry e;
            e.flags = flags;
            e.unpackedSize = Le32(h + 11);
            e.host = h[15];
            e.checksum = Le32(h + 16);
            e.version = h[24];
            e.method = h[25];
            e.attributes = Le32(h + 28);
            e.name.assign(reinterpret_cast<const char*>(h + 32), Le16(h + 26));
            e.packed.assign(f.begin() + pos + headerSize, f.begin() + pos + headerSize + dataSize);
            out.push_back(e);
        }
        // Blocks of other types are stepped over by their own sizes, so their data is not taken
        // for a header.
        pos += headerSize + dataSize;
    }
    return out;
}

} // namespace

uint32_t Crc32(const std::vector<uint8_t>& data) {
    static uint32_t table[256];
    // table[0] is 0 even once built, so table[1], which ends up nonzero, tells whether the table
    // is filled.
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t v = n;
            for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
            table[n] = v;
        }
    }
    uint32_t v = 0xFFFFFFFFu;
    for (uint8_t b : data) v = table[(v ^ b) & 0xFF] ^ (v >> 8);
    return ~v;
}

uint32_t Checksum16(const std::vector<uint8_t>& data) {
    uint32_t v = 0;
    for (uint8_t b : data) {
        // Add, then rotate left by one within 16 bits: the bytes 0x80, 0x01 give 0x100, then
        // 0x202.
        v = (v + b) & 0xFFFF;
        v = ((v << 1) | (v >> 15)) & 0xFFFF;
    }
    return v;
}

Archive ReadArchive(const fs::path& dir, const std::string& name) {
    Archive a;
    // Volumes, in order: the archive itself, then .p00, .p01, ...
    std::vector<fs::path> volumes{dir / name};
    // Stops at the first number missing: with .p00 and .p02 on disk, only .p00 is added.
    for (int i = 0; fs::exists(dir / (fs::path(name).stem().string() + ".p" + (i < 10 ? "0" : "") +
                                      std::to_string(i)));
         ++i)
        volumes.push_back(dir / (fs::path(name).stem().string() + ".p" + (i < 10 ? "0" : "") + std::to_string(i)));
    bool continues = false;
    for (const fs::path& v : volumes) {
        bool solid = false;
        std::vector<Entry> entries = WalkVolume(ReadFile(v), a.old, solid);
        if (v == volumes.front()) a.solid = solid;
        for (Entry& e : entries) {
            // An entry is joined only when the one before it had 0x02 (goes on) and it has 0x01
            // itself (carried over). continues is set only after an entry was stored, so back()
            // has one to return.
            if (continues && (e.flags & 0x01)) {
                // The continuation of the last entry; its checksum is the one
                // judged at the end.
                Entry& last = a.entries.back();
                last.packed.insert(last.packed.end(), e.packed.begin(), e.packed.end());
                last.checksum = e.checksum;
                // Takes 0x02 from the newest part, so it is clear once the last part has been
                // joined.
                last.flags = (last.flags & ~0x02u) | (e.flags & 0x02);
            } else {
                a.entries.push_back(e);
            }
            continues = (e.flags & 0x02) != 0;
        }
    }
    return a;
}

bool IsFolder(const Entry& e) {
    uint32_t attributes = e.attributes;
    // For these hosts the stored attributes are replaced: all three bits of 0xE0 set in the flags
    // mean a folder, anything else a file.
    if (e.host > 3) attributes = (e.flags & 0xE0) == 0xE0 ? 0x10 : 0x20;
    return (attributes & 0x10) != 0;
}

namespace {
std::string ReadExpected(const fs::path& dir) {
    std::ifstream j(dir / "expected.json");
    return std::string((std::istreambuf_iterator<char>(j)), {});
}
} // namespace

bool ExpectedExtracted(const fs::path& dir, const std::string& entryName) {
    std::string json = ReadExpected(dir);
    // Paths in "files" use '/' between components; names are bytes read as
    // Latin-1, so an ASCII name appears as it is.
    std::string path = entryName;
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t files = json.find("\"files\"");
    if (files == std::string::npos) return false;
    size_t open = json.find('{', files);
    // The object is cut at the first '}', so it must be flat, and a name holding that character
    // would end it early.
    size_t close = json.find('}', open);
    return json.substr(open, close - open).find("\"" + path + "\"") != std::string::npos;
}

int ExpectedChecksumErrors(const fs::path& dir) {
    std::string json = ReadExpected(dir);
    const std::string text = "\"\u041e\u0448\u0438\u0431\u043a\u0430 CRC!\"";
    int n = 0;
    for (size_t k = json.find(text); k != std::string::npos; k = json.find(text, k + 1)) ++n;
    return n;
}

std::vector<std::pair<fs::path, std::string>> VectorCases() {
    std::vector<std::pair<fs::path, std::string>> out;
    for (const auto& d : fs::directory_iterator(DECODE_VECTORS_DIR)) {
        std::string json = ReadExpected(d.path());
        size_t k = json.find("\"archive\"");
        if (k == std::string::npos) continue;
        size_t q1 = json.find('"', json.find(':', k) + 1);
        out.emplace_back(d.path(), json.substr(q1 + 1, json.find('"', q1 + 1) - q1 - 1));
    }
    // Directory iteration has no specified order; sorting by path fixes the order of the cases.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace testing_decode
