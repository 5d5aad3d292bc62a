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

#include <sys/stat.h>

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

// The identity of the file `path` leads to, whose stat() just gave `st`:
// taken from `st` where it holds one, so that a file costs one query.
bool IdentifyFile(const std::string& path, const struct stat& st, FileId* id);

// Whether this process may read the file `path`, whose stat() just gave
// `st`; false with errno set when it may not. Answered from `st` where that
// is certain, so that most files cost no query of their own.
bool MayRead(const std::string& path, const struct stat& st);

// What the writer watches of a source file it reads: its size, and when it
// was last written, as finely as the system keeps it (two different stamps
// mean it was written in between).
struct FileState {
    uint64_t size = 0;
    int64_t stamp = 0;
};

// The state of the open `file`, with one query; false when unknown.
bool OpenFileState(std::FILE* file, FileState* state);

// The stamp OpenFileState would give the file that stat() described as `st`,
// or 0 where stat does not tell it as finely.
int64_t StampOf(const struct stat& st);

// Renames `from` over `to` in one step, replacing a file of that name.
bool RenameOverFile(const std::string& from, const std::string& to);

// The local broken-down time of a Unix time; false when there is none.
bool LocalTime(int64_t unixTime, std::tm* out);

// A path the user gave, with each of the platform's separators written '/'
// (on Windows a backslash is one; on POSIX it is part of a name).
std::string WithForwardSlashes(const std::string& path);

} // namespace packer
