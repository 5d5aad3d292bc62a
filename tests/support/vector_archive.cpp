/*
 * Reads archives from disk into lists of entries that tests can decode, and looks up the results
 * expected of them. ReadArchive gathers the volumes, has each walked header by header, and joins
 * the packed pieces of an entry that runs over a volume boundary. Two layouts are handled, and the
 * one found later decides which checksum EntryChecksum computes. Expectations are found by plain
 * text search in expected.json, not by a JSON parser, so they depend on how that file is laid out.
 */
#include "tests/support/vector_archive.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "installer/format/checksum.h"
#include "installer/format/layout.h"
#include "installer/format/little_endian.h"
#include "installer/format/volume_name.h"

namespace fs = std::filesystem;

namespace testing_decode {
namespace {

std::vector<uint8_t> ReadFile(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, in which WalkVolume finds no entries.
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The file headers of one volume: (header, packed bytes) in order.
std::vector<Entry> WalkVolume(const std::vector<uint8_t>& f, bool& old, bool& solid) {
    std::vector<Entry> out;
    size_t pos;
    if (f.size() >= size_t(kOldArchiveHeaderSize) &&
        std::memcmp(f.data(), kOldSignature, kOldSignatureSize) == 0) {
        old = true;
        solid = (f[6] & kArchiveSolid) != 0;
        pos = GetLe16(f.data() + 4);
        while (pos + kOldFileHeaderSize <= f.size()) {
            const uint8_t* h = f.data() + pos;
            Entry e;
            uint32_t packed = GetLe32(h);
            e.unpackedSize = GetLe32(h + 4);
            e.checksum = GetLe16(h + 8);
            uint32_t headerSize = GetLe16(h + 10);
            e.attributes = h[16];
            // The flags are a single byte here; the long-block bit is added because these entries
            // carry a packed size, which the newer layout signals with that bit.
            e.flags = h[17] | kEntryLongBlock;
            e.version = h[18] == kOldUnpackVersionByte ? kUnpackVersion13 : kRefusedUnpackVersion;
            // The byte counts up from the stored method, so 0 becomes kMethodStored itself.
            e.method = kMethodStored + h[20];
            e.name.assign(reinterpret_cast<const char*>(h + kOldFileHeaderSize), h[19]);
            size_t data = pos + headerSize;
            e.packed.assign(f.begin() + data, f.begin() + data + packed);
            out.push_back(e);
            pos = data + packed;
        }
        return out;
    }
    old = false;
    // Signature, then the archive header.
    if (!(f.size() >= 20 && std::memcmp(f.data(), kNewSignature, kSignatureSize) == 0 &&
          f[kSignatureSize + kBlockTypeOffset] == kBlockArchive))
        return out;
    solid = (GetLe16(f.data() + kSignatureSize + 3) & kArchiveSolid) != 0;
    pos = kSignatureSize + GetLe16(f.data() + kSignatureSize + 5);
    while (pos + kFileHeaderSize <= f.size()) {
        const uint8_t* h = f.data() + pos;
        uint32_t type = h[2];
        uint32_t flags = GetLe16(h + 3);
        uint32_t headerSize = GetLe16(h + 5);
        // Without the long-block flag the block has no data part, and the step at the end of the
        // loop covers just its header.
        uint32_t dataSize = (flags & kEntryLongBlock) ? GetLe32(h + 7) : 0;
        if (type == kBlockFile) {
            Entry e;
            e.flags = flags;
            e.unpackedSize = GetLe32(h + 11);
            e.host = h[15];
            e.checksum = GetLe32(h + 16);
            e.version = h[24];
            e.method = h[25];
            e.attributes = GetLe32(h + 28);
            e.name.assign(reinterpret_cast<const char*>(h + kFileHeaderSize), GetLe16(h + 26));
            e.packed.assign(f.begin() + pos + headerSize, f.begin() + pos + headerSize + dataSize);
            out.push_back(e);
        }
        // Blocks of other types are passed over by the same sum: a header of 40 bytes with 100
        // bytes of data moves on by 140.
        pos += headerSize + dataSize;
    }
    return out;
}

} // namespace

uint32_t EntryChecksum(const Archive& a, const std::vector<uint8_t>& data) {
    if (a.old) return Checksum16Update(0, data.data(), data.size());
    return Crc32(0, data.data(), data.size());
}

Archive ReadArchive(const fs::path& dir, const std::string& name) {
    Archive a;
    // Volumes, in order: the archive itself, then .p00, .p01, ...
    std::vector<fs::path> volumes{dir / name};
    // NextVolumeName changes `next` in place, and the first missing name ends the search: with
    // .p00 and .p02 present but no .p01, .p02 is not read.
    for (std::string next = name; NextVolumeName(next, false) && fs::exists(dir / next);)
        volumes.push_back(dir / next);
    // Kept outside the loop because the two halves of a split entry lie in different volumes.
    bool continues = false;
    for (const fs::path& v : volumes) {
        bool solid = false;
        std::vector<Entry> entries = WalkVolume(ReadFile(v), a.old, solid);
        if (v == volumes.front()) a.solid = solid;
        for (Entry& e : entries) {
            // Both sides must agree. A continuation with no open entry before it becomes an entry
            // of its own, so back() is not called on an empty list.
            if (continues && (e.flags & kEntryFromPrevious)) {
                // The continuation of the last entry; its checksum is the one
                // judged at the end.
                Entry& last = a.entries.back();
                last.packed.insert(last.packed.end(), e.packed.begin(), e.packed.end());
                last.checksum = e.checksum;
                // The newest piece decides whether more follows; the other flags, and the unpacked
                // size, stay those of the first piece.
                last.flags = (last.flags & ~uint32_t(kEntryToNext)) | (e.flags & kEntryToNext);
            } else {
                a.entries.push_back(e);
            }
            continues = (e.flags & kEntryToNext) != 0;
        }
    }
    return a;
}

bool IsFolder(const Entry& e) {
    uint32_t attributes = e.attributes;
    // For these hosts the stored attributes are ignored and the flags decide; every directory bit
    // must be set.
    if (e.host > kMaxPlainHostSystem)
        attributes =
            (e.flags & kEntryDirectoryBits) == kEntryDirectoryBits ? kAttrDirectory : kAttrArchive;
    return (attributes & kAttrDirectory) != 0;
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
    // The first closing brace ends the search, so "files" must be a flat object.
    size_t close = json.find('}', open);
    // The quotes force a whole match: "a.txt" is not found inside "data/a.txt".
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
        // Searching from after the colon skips the key's own closing quote, so q1 is the quote
        // that opens the value.
        size_t q1 = json.find('"', json.find(':', k) + 1);
        out.emplace_back(d.path(), json.substr(q1 + 1, json.find('"', q1 + 1) - q1 - 1));
    }
    // Directory iteration has no specified order; sorting keeps the case order stable.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace testing_decode
