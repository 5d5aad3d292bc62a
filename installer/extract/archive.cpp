#include "installer/extract/archive.h"

#include <cstdlib>
#include <cstring>

#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/file_system.h"
#include "installer/format/checksum.h"
#include "installer/format/little_endian.h"

namespace {

size_t ReadBytes(uint8_t* buffer, size_t count) {
    return std::fread(buffer, 1, count, Reader.ArchiveFile);
}

void DecodeArchiveHeader(const uint8_t* b) {
    ArchiveHeader& h = Reader.Archive;
    h.HeadCrc = GetLe16(b);
    h.HeadType = b[2];
    h.Flags = GetLe16(b + 3);
    h.HeadSize = GetLe16(b + 5);
    h.Reserved1 = GetLe16(b + 7);
    h.Reserved2 = GetLe32(b + 9);
}

void DecodeOldArchiveHeader(const uint8_t* b) {
    ArchiveHeader& h = Reader.Archive;
    h = ArchiveHeader{};
    h.HeadSize = GetLe16(b + 4);
    h.Flags = b[6] & kOldArchiveFlagsMask;
}

void DecodeFileHeader(const uint8_t* b) {
    FileHeader& h = Reader.File;
    h.HeadCrc = GetLe16(b);
    h.HeadType = b[2];
    h.Flags = GetLe16(b + 3);
    h.HeadSize = GetLe16(b + 5);
    h.PackSize = GetLe32(b + 7);
    h.UnpSize = GetLe32(b + 11);
    h.HostOS = b[15];
    h.FileCrc = GetLe32(b + 16);
    h.FileTime = GetLe32(b + 20);
    h.UnpVer = b[24];
    h.Method = b[25];
    h.NameSize = GetLe16(b + 26);
    h.FileAttr = GetLe32(b + 28);
}

// The old file header, still in its own field order; checked before use.
struct OldFileHeader {
    uint32_t PackSize, UnpSize;
    uint16_t FileCrc, HeadSize;
    uint32_t FileTime;
    uint8_t FileAttr, Flags, UnpVer, NameSize, Method;
};

OldFileHeader DecodeOldFileHeader(const uint8_t* b) {
    OldFileHeader h;
    h.PackSize = GetLe32(b);
    h.UnpSize = GetLe32(b + 4);
    h.FileCrc = GetLe16(b + 8);
    h.HeadSize = GetLe16(b + 10);
    h.FileTime = GetLe32(b + 12);
    h.FileAttr = b[16];
    h.Flags = b[17];
    h.UnpVer = b[18];
    h.NameSize = b[19];
    h.Method = b[20];
    return h;
}

// The old file header in the new record: flags gain the long-block bit, old
// version 2 is the method called 13, every other version becomes 10 (refused
// later), the method number becomes the ASCII method byte.
void StoreOldFileHeader(const OldFileHeader& o) {
    FileHeader& h = Reader.File;
    h = FileHeader{};
    h.HeadType = kBlockFile;
    h.HeadSize = o.HeadSize;
    h.Flags = uint16_t(o.Flags | kEntryLongBlock);
    h.PackSize = o.PackSize;
    h.UnpSize = o.UnpSize;
    h.FileTime = o.FileTime;
    h.UnpVer = o.UnpVer == kOldUnpackVersionByte ? kUnpackVersion13 : kRefusedUnpackVersion;
    h.Method = uint8_t(kMethodStored + o.Method);
    h.NameSize = o.NameSize;
    h.FileAttr = o.FileAttr;
    h.FileCrc = o.FileCrc;
    h.HostOS = 0;
}

// Reads the name that follows the fixed header, cut to the name buffer, and
// normalises it and the attributes. False when the file ends inside the name.
bool ReadEntryName() {
    size_t length = Reader.File.NameSize;
    if (length > kMaxEntryName) length = kMaxEntryName;
    if (ReadBytes(reinterpret_cast<uint8_t*>(Reader.Name), length) != length) return false;
    Reader.Name[length] = '\0';
    Reader.File.NameSize = uint16_t(length);

    // Hosts above 3 keep other attribute bits: only "folder or file" survives.
    if (Reader.File.HostOS > kMaxPlainHostSystem) {
        Reader.File.HostOS = 0;
        Reader.File.FileAttr = (Reader.File.Flags & kEntryDirectoryBits) == kEntryDirectoryBits
                                   ? kAttrDirectory
                                   : kAttrArchive;
    }
    for (char* c = Reader.Name; *c; c++)
        if (*c == '/') *c = '\\';
    return true;
}

int EndOfArchive() {
    Reader.Block.HeadType = 0;
    return 0;
}

int CutBlock() {
    Reader.CutHeader = true;
    return EndOfArchive();
}

bool CutArchiveHeader() {
    Reader.CutHeader = true;
    return false;
}

enum class BlockWalk { kFound, kEnd, kCut };

// Fewer than 32 bytes are left where a block starts: the archive ends cleanly
// when they hold a whole block of a type that is skipped (a later format's end
// marker, say); anything else is a header the file ends in.
BlockWalk ShortBlockAtEnd(const uint8_t* b, size_t got) {
    if (got < size_t(kMinBlockHeaderSize) || b[kBlockTypeOffset] == kBlockFile)
        return BlockWalk::kCut;
    uint16_t flags = GetLe16(b + 3), size = GetLe16(b + 5);
    if (size < kMinBlockHeaderSize) return BlockWalk::kEnd; // damaged, as a whole header would be
    if ((flags & kEntryLongBlock) && got < size_t(kLongBlockHeaderSize)) return BlockWalk::kCut;
    return size > got ? BlockWalk::kCut : BlockWalk::kEnd;
}

// Walks new-layout blocks from the current position to the next file header
// (or subblock). Every block is first read with the file header's layout,
// whatever its type, since the fields that give its size are the same.
BlockWalk FindNextNewBlock(bool includeSubblocks) {
    int64_t length = -2; // looked up at the first block that is not a file header
    for (;;) {
        Reader.CurBlockPos = TellFile(Reader.ArchiveFile);
        uint8_t b[kFileHeaderSize] = {};
        size_t got = ReadBytes(b, kFileHeaderSize);
        if (got == 0) return BlockWalk::kEnd;
        if (got < size_t(kFileHeaderSize)) return ShortBlockAtEnd(b, got);
        DecodeFileHeader(b);
        const FileHeader& h = Reader.File;
        if (h.HeadSize < kMinBlockHeaderSize) return BlockWalk::kEnd;
        int64_t next = Reader.CurBlockPos + h.HeadSize;
        if (h.Flags & kEntryLongBlock) next += h.PackSize;
        if (next <= Reader.CurBlockPos) return BlockWalk::kEnd;
        Reader.NextBlockPos = next;
        if (h.HeadType == kBlockFile) return BlockWalk::kFound;
        // A file header's size also covers its name, read and checked by the
        // caller; any other header must lie within the file.
        if (length == -2) length = FileLength(Reader.ArchiveFile);
        if (length >= 0 && Reader.CurBlockPos + h.HeadSize > length) return BlockWalk::kCut;
        if (h.HeadType == kBlockSub && includeSubblocks) return BlockWalk::kFound;
        if (!SeekFile(Reader.ArchiveFile, next)) return BlockWalk::kEnd;
    }
}

// The archive header at `start` claims `HeadSize` bytes of the file.
bool ArchiveHeaderFits(int64_t start) {
    int64_t length = FileLength(Reader.ArchiveFile);
    return length < 0 || start + Reader.Archive.HeadSize <= length;
}

} // namespace

bool OpenArchiveFile() {
    if (std::strlen(Engine.ArchiveName) > kMaxArchiveName) return false;
    Reader.ArchiveFile = OpenFileForReading(Engine.ArchiveName);
    return Reader.ArchiveFile != nullptr;
}

void CloseArchiveFile() {
    if (!Reader.ArchiveFile) return;
    FILE* f = Reader.ArchiveFile;
    Reader.ArchiveFile = nullptr;
    if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
}

int64_t PackedDataStart() { return Reader.NextBlockPos - Reader.File.PackSize; }

int ReadFixedHeader(uint8_t blockType) {
    uint8_t b[kFileHeaderSize];
    bool old = Reader.Format == kFormatOld;
    if (blockType == kBlockArchive) {
        size_t want = old ? kOldArchiveHeaderSize : kArchiveHeaderSize;
        size_t got = ReadBytes(b, want);
        if (got == want) {
            if (old)
                DecodeOldArchiveHeader(b);
            else
                DecodeArchiveHeader(b);
        }
        return int(got);
    }
    if (blockType == kBlockFile) {
        size_t want = old ? kOldFileHeaderSize : kFileHeaderSize;
        std::memset(b, 0, sizeof b);
        size_t got = ReadBytes(b, want);
        if (got == want && !old) DecodeFileHeader(b);
        if (got == want && old) StoreOldFileHeader(DecodeOldFileHeader(b));
        return int(got);
    }
    return 0;
}

bool LocateArchive() {
    Reader.Format = kFormatNone;
    Reader.Solid = false;
    Reader.CutHeader = false;
    // Where the archive header starts: HeadSize counts from there.
    int64_t headerStart = 0;

    uint8_t start[kSignatureSize];
    if (ReadBytes(start, kSignatureSize) < kSignatureSize) return false;

    if (std::memcmp(start, kOldSignature, 4) == 0) {
        Reader.Format = kFormatOld;
        if (!SeekFile(Reader.ArchiveFile, 0) ||
            ReadFixedHeader(kBlockArchive) < kOldArchiveHeaderSize)
            return false;
    } else if (std::memcmp(start, kNewSignature, kSignatureSize) == 0) {
        Reader.Format = kFormatNew;
        headerStart = kSignatureSize;
        if (ReadFixedHeader(kBlockArchive) < kArchiveHeaderSize) return CutArchiveHeader();
    } else {
        // A self-extracting prefix: search file offsets 7 to 131,062. A
        // candidate counts only when every byte it is tested on was read.
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kSfxSearchBufferSize));
        if (!buffer) FatalExit(kFatalNoMemory, kExitNoMemory);
        Engine.TempBuffer = buffer;
        size_t n = ReadBytes(buffer, kSfxSearchReadSize);
        const int64_t base = kSignatureSize;
        int64_t found = -1;
        ArchiveFormat format = kFormatNone;
        const size_t markerAt = size_t(kOldSfxMarkerOffset - base);
        for (size_t i = 0; i < n && found < 0; i++) {
            if (buffer[i] != kSignatureFirstByte) continue;
            if (i + 4 <= n && std::memcmp(buffer + i, kOldSignature, 4) == 0 && markerAt + 4 <= n &&
                std::memcmp(buffer + markerAt, kOldSfxMarker, 4) == 0) {
                found = base + int64_t(i);
                format = kFormatOld;
            } else if (i + kSignatureSize + kBlockTypeOffset + 1 <= n &&
                       std::memcmp(buffer + i, kNewSignature, kSignatureSize) == 0 &&
                       buffer[i + kSignatureSize + kBlockTypeOffset] == kBlockArchive) {
                found = base + int64_t(i);
                format = kFormatNew;
            }
        }
        std::free(buffer);
        Engine.TempBuffer = nullptr;
        if (found < 0) return false;
        Reader.Format = format;
        if (!SeekFile(Reader.ArchiveFile, found)) return false;
        if (format == kFormatOld) {
            headerStart = found;
            if (ReadFixedHeader(kBlockArchive) < kOldArchiveHeaderSize) return CutArchiveHeader();
        } else {
            headerStart = found + kSignatureSize;
            if (ReadBytes(start, kSignatureSize) < kSignatureSize) return false;
            if (ReadFixedHeader(kBlockArchive) < kArchiveHeaderSize) return CutArchiveHeader();
        }
    }
    if (!ArchiveHeaderFits(headerStart)) return CutArchiveHeader();

    if (Reader.Format == kFormatOld) {
        Reader.ConsumedHeaderBytes = kOldArchiveHeaderSize;
        Reader.ChecksumKind = kChecksum16;
    } else {
        Reader.ConsumedHeaderBytes = kArchiveHeaderSize;
        Reader.ChecksumKind = kChecksumCrc32;
    }
    Reader.Solid = (Reader.Archive.Flags & kArchiveSolid) != 0;
    return true;
}

int NextBlock(bool includeSubblocks) {
    Reader.CutHeader = false;
    if (Reader.Format == kFormatOld) {
        Reader.CurBlockPos = TellFile(Reader.ArchiveFile);
        uint8_t b[kOldFileHeaderSize] = {};
        size_t got = ReadBytes(b, kOldFileHeaderSize);
        if (got == 0) return EndOfArchive();
        if (got < size_t(kOldFileHeaderSize)) return CutBlock();
        OldFileHeader o = DecodeOldFileHeader(b);
        if (o.Method > kMaxOldMethod || o.NameSize == 0 || o.NameSize > kMaxOldEntryName ||
            o.UnpVer == 0 || o.UnpVer > kMaxOldUnpackVersionByte ||
            o.HeadSize < kOldFileHeaderSize + 1 ||
            (o.Flags < kOldEntryFlagsExtendedHeader &&
             o.HeadSize != kOldFileHeaderSize + o.NameSize))
            return EndOfArchive();
        StoreOldFileHeader(o);
        Reader.NextBlockPos = Reader.CurBlockPos + o.HeadSize + int64_t(o.PackSize);
        Reader.Block = BlockHeader{0, kBlockFile, Reader.File.Flags, Reader.File.HeadSize,
                                   Reader.File.PackSize};
        if (!ReadEntryName()) return CutBlock();
        return kOldFileHeaderSize + Reader.File.NameSize;
    }

    // A subblock, or the end, leaves the current entry's header as it was.
    FileHeader before = Reader.File;
    BlockWalk walk = FindNextNewBlock(includeSubblocks);
    if (walk != BlockWalk::kFound) {
        Reader.File = before;
        return walk == BlockWalk::kCut ? CutBlock() : EndOfArchive();
    }
    const FileHeader& h = Reader.File;
    Reader.Block = BlockHeader{h.HeadCrc, h.HeadType, h.Flags, h.HeadSize, h.PackSize};
    if (h.HeadType == kBlockSub) {
        Reader.File = before;
        SeekFile(Reader.ArchiveFile, Reader.CurBlockPos);
        return kFileHeaderSize;
    }
    if (!ReadEntryName()) {
        Reader.File = before;
        return CutBlock();
    }
    return kFileHeaderSize + Reader.File.NameSize;
}
