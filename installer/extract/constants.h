// Fixed values of the package archive format and of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

// Signatures.
inline constexpr uint8_t kNewSignature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr uint8_t kOldSignature[4] = {0x52, 0x45, 0x7E, 0x5E};
inline constexpr uint8_t kOldSfxMarker[4] = {0x52, 0x53, 0x46, 0x58};
inline constexpr long kOldSfxMarkerOffset = 28;

// Block types of the new layout.
enum : uint8_t {
    kBlockArchive = 0x73,
    kBlockFile = 0x74,
    kBlockComment = 0x75,
    kBlockExtra = 0x76,
    kBlockSub = 0x77,
    kBlockRecovery = 0x78,
};

// Fixed header sizes.
inline constexpr int kArchiveHeaderSize = 13;
inline constexpr int kOldArchiveHeaderSize = 7;
inline constexpr int kFileHeaderSize = 32;
inline constexpr int kOldFileHeaderSize = 21;
inline constexpr int kSignatureSize = 7;

// Archive flags.
enum : uint16_t {
    kArchiveVolume = 0x01,
    kArchiveComment = 0x02,
    kArchiveLocked = 0x04,
    kArchiveSolid = 0x08,
    kArchiveNumberedVolumes = 0x10,
};

// Entry flags.
enum : uint16_t {
    kEntryFromPrevious = 0x01,
    kEntryToNext = 0x02,
    kEntryEncrypted = 0x04,
    kEntrySolid = 0x10,
    kEntryDirectoryBits = 0x00E0,
    kEntryLongBlock = 0x8000,
};

// Attribute bits.
enum : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrVolumeLabel = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

inline constexpr uint8_t kMethodStored = '0';
inline constexpr int kMinUnpackVersion = 13;
inline constexpr int kMaxUnpackVersion = 20;

// Self-extracting prefix search: a 128 KiB buffer, of which the bytes at file
// offsets 7 to 131,062 are read.
inline constexpr size_t kSfxSearchBufferSize = 0x20000;
inline constexpr size_t kSfxSearchReadSize = 0x1FFF0;

inline constexpr size_t kUnpackWindowSize = 0x100000;
inline constexpr size_t kStoredCopyBufferSize = 0x8000;

// Text limits, in characters without the terminator.
inline constexpr size_t kMaxEntryName = 259;
inline constexpr size_t kMaxArchiveName = 271;
inline constexpr size_t kMaxDestPath = 263;
inline constexpr size_t kMaxMask = 259;
inline constexpr size_t kCompareLimit = 512;

// Messages, in UTF-8.
inline constexpr const char* kMsgBadFormat = "Неправильный формат архива!";
inline constexpr const char* kMsgCannotCreate = "Невозможно создать файл!";
inline constexpr const char* kMsgCrcError = "Ошибка CRC!";
inline constexpr const char* kMsgNothingInstalled = "Нет файлов для установки!";
inline constexpr const char* kMsgCopying = "Копируется %s";
inline constexpr const char* kMsgInsertVolume = "Вставьте следующий том: %s";
