// The fixed values of the package archive layout, shared by the reader (the
// installer's extraction engine) and the writer (the package builder):
// signatures, block types, header sizes and minima, flags, attribute bits,
// method bytes, unpack versions and the limits the reader imposes. Each
// number of the layout is named here and nowhere else; the names are the
// format's own, so they live in the global namespace beside the format's
// records. All multi-byte fields are little-endian (little_endian.h).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Signatures
// ---------------------------------------------------------------------------

// New layout: a block of its own in front of the archive header.
inline constexpr uint8_t kNewSignature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr int kSignatureSize = 7;
// Old layout: the first field of the old archive header itself.
inline constexpr uint8_t kOldSignature[4] = {0x52, 0x45, 0x7E, 0x5E};
inline constexpr int kOldSignatureSize = 4;
// An old-layout self-extracting module carries these bytes at file offsets
// 28 to 31.
inline constexpr uint8_t kOldSfxMarker[4] = {0x52, 0x53, 0x46, 0x58};
inline constexpr long kOldSfxMarkerOffset = 28;
// Both signatures begin with this byte, which the self-extracting search
// looks for first.
inline constexpr uint8_t kSignatureFirstByte = 0x52;
static_assert(kNewSignature[0] == kSignatureFirstByte && kOldSignature[0] == kSignatureFirstByte);

// ---------------------------------------------------------------------------
// Blocks of the new layout
// ---------------------------------------------------------------------------

// Block types. Only the archive and file headers are decoded; every other
// type is skipped by its sizes.
inline constexpr uint8_t kBlockArchive = 0x73;
inline constexpr uint8_t kBlockFile = 0x74;
inline constexpr uint8_t kBlockComment = 0x75;
inline constexpr uint8_t kBlockExtra = 0x76;
inline constexpr uint8_t kBlockSub = 0x77;
inline constexpr uint8_t kBlockRecovery = 0x78;

// Every block starts with a 2-byte header checksum, the type byte, 2 bytes of
// flags and a 2-byte header size; flag kEntryLongBlock adds a 4-byte data
// size. A header size below the shared fields ends the walk.
inline constexpr int kBlockTypeOffset = 2;
inline constexpr int kMinBlockHeaderSize = 7;
inline constexpr int kLongBlockHeaderSize = kMinBlockHeaderSize + 4;

// ---------------------------------------------------------------------------
// Fixed header sizes (names follow the file headers)
// ---------------------------------------------------------------------------

inline constexpr int kArchiveHeaderSize = 13;
inline constexpr int kOldArchiveHeaderSize = 7;
inline constexpr int kFileHeaderSize = 32;
inline constexpr int kOldFileHeaderSize = 21;

// ---------------------------------------------------------------------------
// Flags and attributes
// ---------------------------------------------------------------------------

// Archive flags (both layouts; the old layout uses only the bits of
// kOldArchiveFlagsMask).
inline constexpr uint16_t kArchiveVolume = 0x01;
inline constexpr uint16_t kArchiveComment = 0x02;
inline constexpr uint16_t kArchiveLocked = 0x04;
inline constexpr uint16_t kArchiveSolid = 0x08;
inline constexpr uint16_t kArchiveNumberedVolumes = 0x10; // new layout only
inline constexpr uint8_t kOldArchiveFlagsMask = 0x3F;

// Entry flags (the old layout carries the same low bits).
inline constexpr uint16_t kEntryFromPrevious = 0x01;
inline constexpr uint16_t kEntryToNext = 0x02;
inline constexpr uint16_t kEntryEncrypted = 0x04;
inline constexpr uint16_t kEntrySolid = 0x10;
inline constexpr uint16_t kEntryDirectoryBits =
    0x00E0; // all set: a folder (hosts above kMaxPlainHostSystem)
inline constexpr uint16_t kEntryLongBlock = 0x8000; // a data area follows the header
// Old-layout entry flags of this value or more lift the header-size check:
// more header data may follow the name.
inline constexpr uint8_t kOldEntryFlagsExtendedHeader = 0x08;

// MS-DOS attribute bits.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrVolumeLabel = 0x08;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// Host system codes above this one keep other attribute bits: the reader
// keeps only "folder or file" of them, from the entry flags.
inline constexpr uint8_t kMaxPlainHostSystem = 3;

// ---------------------------------------------------------------------------
// Methods and unpack versions
// ---------------------------------------------------------------------------

// Method byte of the new layout: '0' stored, anything else compressed; the
// writer records its level 1 to 5 as '1' to '5'. The old layout stores the
// method number 0 to kMaxOldMethod, 0 meaning stored.
inline constexpr uint8_t kMethodStored = '0';
inline constexpr uint8_t kMethodFirstLevel = '1';
inline constexpr uint8_t kMaxOldMethod = 7;

// Unpack versions 13 to 20 are extractable: above kUnpackVersion15 method 2.0
// decodes, up to it method 1.5. The old layout's version byte 2 is the method
// the new layout calls 13; every other old version byte becomes
// kRefusedUnpackVersion. Old version bytes above kMaxOldUnpackVersionByte
// make the header invalid.
inline constexpr int kMinUnpackVersion = 13;
inline constexpr int kMaxUnpackVersion = 20;
inline constexpr uint8_t kUnpackVersion13 = 13;
inline constexpr uint8_t kUnpackVersion15 = 15;
inline constexpr uint8_t kUnpackVersion20 = 20;
inline constexpr uint8_t kRefusedUnpackVersion = 10;
inline constexpr uint8_t kOldUnpackVersionByte = 2;
inline constexpr uint8_t kMaxOldUnpackVersionByte = 20;

// ---------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------

// Entry names, in bytes without a terminator: longer names are cut by the
// reader; the old layout rejects longer names (and empty ones).
inline constexpr size_t kMaxEntryName = 259;
inline constexpr size_t kMaxOldEntryName = 80;
// Sizes are 32-bit fields.
inline constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull;

// The self-extracting prefix search: a 128 KiB buffer, of which the bytes at
// file offsets 7 to 131,062 are read. A new-layout signature is found only
// when its header's type byte lies in that range, an old-layout signature
// only when its 4 bytes do.
inline constexpr size_t kSfxSearchBufferSize = 0x20000;
inline constexpr size_t kSfxSearchStart = kSignatureSize;
inline constexpr size_t kSfxSearchReadSize = 0x1FFF0;
inline constexpr size_t kMaxNewSfxStub =
    kSfxSearchStart + kSfxSearchReadSize - (kSignatureSize + kBlockTypeOffset + 1);
inline constexpr size_t kMaxOldSfxStub = kSfxSearchStart + kSfxSearchReadSize - kOldSignatureSize;
static_assert(kMaxNewSfxStub == 131053 && kMaxOldSfxStub == 131059);

// The extension a volume name gets when it has none, or when it is one of a
// self-extracting first volume (volume_name.h).
inline constexpr const char* kDefaultArchiveExtension = "rar";
