// The archive header reader: finds the archive (also behind a
// self-extracting prefix) and walks its file headers, in the old and the new
// layout. Records are decoded field by field from little-endian byte buffers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "installer/extract/constants.h"

enum ArchiveFormat { kFormatNone, kFormatOld, kFormatNew };

struct ArchiveHeader {
    uint16_t HeadCrc;
    uint8_t HeadType;
    uint16_t Flags;
    uint16_t HeadSize; // bytes from the header start to the first block
    uint16_t Reserved1;
    uint32_t Reserved2;
};

struct FileHeader {
    uint16_t HeadCrc;
    uint8_t HeadType;
    uint16_t Flags;
    uint16_t HeadSize; // name included
    uint32_t PackSize; // in this volume
    uint32_t UnpSize;  // of the whole entry
    uint8_t HostOS;
    uint32_t FileCrc;
    uint32_t FileTime;
    uint8_t UnpVer;
    uint8_t Method;
    uint16_t NameSize;
    uint32_t FileAttr;
};

struct BlockHeader {
    uint16_t HeadCrc;
    uint8_t HeadType;
    uint16_t Flags;
    uint16_t HeadSize;
    uint32_t DataSize;
};

// Reader state kept between calls; its one instance, Reader, is in
// engine_state.h.
struct ArchiveReader {
    FILE* ArchiveFile = nullptr;
    ArchiveFormat Format = kFormatNone;
    int ChecksumKind = 0;        // of the entries: 1 = 16-bit, 2 = CRC-32
    ArchiveHeader Archive{};     // old layout: flags masked to 0x3F, its header size
    int ConsumedHeaderBytes = 0; // 7 for the old layout, 13 for the new
    bool Solid = false;
    FileHeader File{};
    char Name[kMaxEntryName + 1] = {};
    BlockHeader Block{};
    int64_t CurBlockPos = 0;
    int64_t NextBlockPos = 0;
    // Set when the last LocateArchive or NextBlock failed because the file
    // ends inside a header (its fixed part, its name, or the extent an archive
    // header or a skipped block's header claims): a cut archive, not its end.
    bool CutHeader = false;
};

// Opens Engine.ArchiveName for reading into Reader.ArchiveFile; names over the
// length limit are not opened.
bool OpenArchiveFile();
// Closes the archive file, if one is open; a failing close is fatal.
void CloseArchiveFile();

// Finds the archive in Reader.ArchiveFile, just opened at offset 0. On success
// the file is positioned behind the fixed part of the archive header. An
// archive header that the file ends in is no archive (Reader.CutHeader set).
bool LocateArchive();

// Walks to the next file header (or subblock, when includeSubblocks); returns
// the header and name bytes read, 0 at the end or at a damaged or cut header
// (Reader.CutHeader tells a cut one).
int NextBlock(bool includeSubblocks);

// Decodes one fixed-size header of the current layout: kBlockArchive or
// kBlockFile. Returns the bytes read.
int ReadFixedHeader(uint8_t blockType);

// Start of the current entry's packed data.
int64_t PackedDataStart();
