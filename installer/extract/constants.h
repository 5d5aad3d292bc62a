// Fixed values of the engine, and the format's through installer/format.
#pragma once

#include <cstddef>
#include <cstdint>

// The format's values: signatures, block types, header sizes, flags,
// attributes, methods, versions and limits, and the window.
#include "installer/format/layout.h"
#include "installer/format/method_tables.h"

inline constexpr size_t kStoredCopyBufferSize = 0x8000;
// A new file of up to this many bytes is held in memory until its entry
// verifies, and only then made and written at once: most files of a package
// are smaller, and for them a file made without a name and linked in later
// costs more than the writing itself.
inline constexpr size_t kHeldOutputLimit = 0x40000;

// Text limits, in characters without the terminator (entry names: the
// format's kMaxEntryName).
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
