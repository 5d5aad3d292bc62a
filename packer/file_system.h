// What the package builder asks of the platform about the files it reads and
// writes, beyond the C library: which paths lead to one file, whether an open
// file was written to, renaming over a file, local time and the path
// separators. file_system_posix.cpp and file_system_win32.cpp answer.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace packer {

// A file's identity: the same through every path and link to one file,
// different for files that exist at the same time. Zero when unknown.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
    auto operator<=>(const FileId&) const = default;
};

// The identity of the file or folder `path` leads to (links followed); false
// when it cannot be read.
bool IdentifyFile(const std::string& path, FileId* id);

// When the open `file` was last written, as finely as the system keeps it:
// two different stamps mean it was written in between. False when unknown.
bool LastWriteStamp(std::FILE* file, int64_t* stamp);

// Renames `from` over `to` in one step, replacing a file of that name.
bool RenameOverFile(const std::string& from, const std::string& to);

// The local broken-down time of a Unix time; false when there is none.
bool LocalTime(int64_t unixTime, std::tm* out);

// A path the user gave, with each of the platform's separators written '/'
// (on Windows a backslash is one; on POSIX it is part of a name).
std::string WithForwardSlashes(const std::string& path);

} // namespace packer
