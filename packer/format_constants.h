// Fixed values of the package archive format as the writer produces it, and
// the symbol tables of method 2.0. The writer and the encoders take every
// number from here, so that they agree with the reader field for field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/decode/decode_constants.h"

namespace packer {

// Signatures.
inline constexpr uint8_t kNewSignature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr uint8_t kOldSignature[4] = {0x52, 0x45, 0x7E, 0x5E};
// An old-layout self-extracting module must carry these bytes at offsets 28..31.
inline constexpr uint8_t kOldSfxMarker[4] = {0x52, 0x53, 0x46, 0x58};
inline constexpr size_t kOldSfxMarkerOffset = 28;

// Block types of the new layout.
inline constexpr uint8_t kBlockArchive = 0x73;
inline constexpr uint8_t kBlockFile = 0x74;

// Fixed header sizes (names follow the file headers).
inline constexpr size_t kSignatureSize = 7;
inline constexpr size_t kArchiveHeaderSize = 13;
inline constexpr size_t kOldArchiveHeaderSize = 7;
inline constexpr size_t kFileHeaderSize = 32;
inline constexpr size_t kOldFileHeaderSize = 21;

// Archive flags.
inline constexpr uint16_t kArchiveVolume = 0x01;
inline constexpr uint16_t kArchiveSolid = 0x08;
inline constexpr uint16_t kArchiveNumberedVolumes = 0x10;

// Entry flags.
inline constexpr uint16_t kEntryFromPrevious = 0x01;
inline constexpr uint16_t kEntryToNext = 0x02;
inline constexpr uint16_t kEntrySolid = 0x10;
inline constexpr uint16_t kEntryDirectoryBits = 0x00E0;
inline constexpr uint16_t kEntryLongBlock = 0x8000;

// MS-DOS attribute bits.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// Host system code written into every new-layout file header.
inline constexpr uint8_t kHostSystem = 2;

// Method bytes: '0' stored, '1' + level - 1 compressed.
inline constexpr uint8_t kMethodStored = '0';
inline constexpr uint8_t kMethodFirstLevel = '1';
inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 5;

// Unpack versions: the reader sends 20 to the method 2.0 decoder and 15 to the
// method 1.5 decoder. The old layout writes version byte 2, which the reader
// turns into 13 (method 1.5).
inline constexpr uint8_t kUnpackVersion20 = 20;
inline constexpr uint8_t kUnpackVersion15 = 15;
inline constexpr uint8_t kOldUnpackVersionByte = 2;

// Limits the reader imposes on what it reads back.
inline constexpr size_t kMaxEntryName = 259;   // longer names are cut by the reader
inline constexpr size_t kMaxOldEntryName = 80; // the old layout rejects longer names
inline constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull; // 32-bit size fields

// The reader searches a self-extracting prefix over file offsets 7 to 131,062.
// A new-layout signature is found only when its type byte, 9 bytes further on,
// lies in that range; an old-layout signature only when its 4 bytes do.
inline constexpr size_t kSfxSearchStart = 7;
inline constexpr size_t kSfxSearchReadSize = 0x1FFF0;
inline constexpr size_t kMaxNewSfxStub = 131053;
inline constexpr size_t kMaxOldSfxStub = 131059;

// ---- Method 2.0 ----

inline constexpr uint32_t kWindowSize = 0x100000;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;

// Code sizes.
inline constexpr int kPreCodeSize = 19;
inline constexpr int kMainCodeSize = 298;
inline constexpr int kDistanceCodeSize = 48;
inline constexpr int kRepeatLengthCodeSize = 28;
inline constexpr int kAudioCodeSize = 257;
inline constexpr int kNormalTableLengths = kMainCodeSize + kDistanceCodeSize + kRepeatLengthCodeSize;
inline constexpr int kSavedLengthsSize = 4 * kAudioCodeSize;
inline constexpr int kMaxChannels = 4;
inline constexpr int kMaxCodeLength = 15;

// Main code symbols.
inline constexpr int kSymRepeatLast = 256;    // repeat the previous match
inline constexpr int kSymRecentFirst = 257;   // 257..260: recent distance 1..4
inline constexpr int kSymNearFirst = 261;     // 261..268: length 2, near distance
inline constexpr int kSymTableBlock = 269;    // a table block follows
inline constexpr int kSymMatchFirst = 270;    // 270..297: length code 0..27
inline constexpr int kAudioSymTableBlock = 256;

// Table block header bits.
inline constexpr uint32_t kTableMultimediaBit = 0x2; // first of the two header bits
inline constexpr uint32_t kTableKeepLengthsBit = 0x1;

// Pre-code run symbols.
inline constexpr int kPreRepeatPrev = 16; // 3..6 copies of the previous length, 2 extra bits
inline constexpr int kPreZerosShort = 17; // 3..10 zeros, 3 extra bits
inline constexpr int kPreZerosLong = 18;  // 11..138 zeros, 7 extra bits

// The length and distance tables are the decoder's own, so the two sides
// cannot drift apart.
inline constexpr const auto& kLengthBase = decode::LengthBase;
inline constexpr const auto& kLengthExtraBits = decode::LengthExtraBits;
inline constexpr const auto& kDistanceBase = decode::DistanceBase;
inline constexpr const auto& kDistanceExtraBits = decode::DistanceExtraBits;
inline constexpr const auto& kNearDistanceBase = decode::NearDistanceBase;
inline constexpr const auto& kNearDistanceExtraBits = decode::NearDistanceExtraBits;

// Distances from which a match carries one more byte than its length code says.
inline constexpr uint32_t kLongDistance1 = 0x2000;
inline constexpr uint32_t kLongDistance2 = 0x40000;
// Recent-distance matches get one more byte from this distance on as well.
inline constexpr uint32_t kRecentLongDistance0 = 0x101;

// The decoder flushes when fewer than 270 bytes are free; no step may write more.
inline constexpr int kMaxMatchLength = 260;

} // namespace packer
