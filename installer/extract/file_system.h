// The engine's file-system boundary. Paths are the engine's byte strings with
// backslash separators; on POSIX they are mapped to '/' here and nowhere else,
// and then through the host-name mapping a tool may set (SetHostNameMapping,
// engine.h).
//
// Output files are never written through a link: a new file is created under
// a name of its own (exclusive create, no link followed), or without any name
// where the platform can, and takes the file's name (over the old one) only
// once it is complete. Functions that take `from` trust the first
// `from` bytes of the path (the destination folder, which may itself be a
// link: that is the user's choice) and follow no link below them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens an existing regular file for binary reading. A FIFO, a device or a
// folder is not opened (as if missing), so opening never blocks.
FILE* OpenFileForReading(const char* path);
bool FileExists(const char* path);
bool RemoveFile(const char* path);

// Whether `path` itself is a symbolic link, a junction or another reparse
// point (a link at its last component is not followed). False when missing.
bool IsLink(const char* path);
// Whether an existing component of `path` after its first `from` bytes, the
// last one included, is a link (a symbolic link, junction or other reparse
// point). Below a missing component nothing exists to be one.
bool PathHasLink(const char* path, size_t from);
// As PathHasLink, for a path an output file is to be made at next
// (ExistingFileAt, CreateReplacementFile): where the platform keeps the last
// folder it walked to open, a path in that folder is looked at there without
// a new walk. Nothing is named there before RenameOverFile walks the path
// anew.
bool OutputPathHasLink(const char* path, size_t from);
// Closes what the boundary keeps open from one path to the next; called when
// an extraction ends.
void CloseOpenFolders();

// What stands at a path an output file is to replace.
enum ExistingFileKind {
    kNoFile,          // nothing: the new file takes the name
    kNoFolder,        // nothing, and no folder for it either (where the platform tells)
    kReplaceableFile, // a regular file that may be replaced
    kCharacterDevice, // a console, terminal or the like
    kNotReplaceable,  // read-only, in use, a folder or anything else
};
ExistingFileKind ExistingFileAt(const char* path);

enum CreateFileResult { kFileCreated, kFileExists, kFilePathMissing, kFileFailed };
// Creates `path` as a new, empty file for binary writing; fails when anything
// (a dangling link included) has that name. The stream is unbuffered, so a
// failing write (a full disk) is seen by the write that causes it, not later
// when the file closes.
CreateFileResult CreateNewFile(const char* path, size_t from, FILE** file);
// Creates the file that is to replace `path` once it is complete, as
// CreateNewFile(temporaryPath) does (`temporaryPath` lies in the folder of
// `path`). Where the platform can and no file has that name yet, the file is
// made without any name in that folder instead; it stays known by
// `temporaryPath`: RenameOverFile(temporaryPath, path) gives it its name and
// RemoveFile(temporaryPath) drops it. This saves the creation of a name and
// a rename for every new file.
CreateFileResult CreateReplacementFile(const char* path, const char* temporaryPath, size_t from,
                                       FILE** file);
// Renames `newPath` over `oldPath` (both in the same folder), replacing a
// file of that name.
bool RenameOverFile(const char* newPath, const char* oldPath, size_t from);

enum MakeDirectoryResult { kDirMade, kDirPathMissing, kDirExists, kDirFailed };
MakeDirectoryResult MakeDirectory(const char* path);
// Gives a folder its stored MS-DOS attributes, where the platform has them.
void SetFolderAttributes(const char* path, uint32_t attributes);

// The current drive, A = 0.
int CurrentDrive();

// 64-bit positions, so volumes up to 4 GiB and beyond are read correctly.
bool SeekFile(FILE* file, int64_t position);
bool SkipInFile(FILE* file, int64_t delta);
int64_t TellFile(FILE* file);
// The length of an open file; -1 when unknown.
int64_t FileLength(FILE* file);
