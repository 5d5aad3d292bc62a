// The engine's file-system boundary. Paths are the engine's byte strings with
// backslash separators; on POSIX they are mapped to '/' here and nowhere else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

FILE* OpenFileForReading(const char* path);
// Creates or truncates. The stream is unbuffered, so a failing write (a full
// disk) is seen by the write that causes it, not later when the file closes.
FILE* OpenFileForWriting(const char* path);
bool FileExists(const char* path);
bool RemoveFile(const char* path);

enum MakeDirectoryResult { kDirMade, kDirPathMissing, kDirExists, kDirFailed };
MakeDirectoryResult MakeDirectory(const char* path);
// Gives a folder its stored MS-DOS attributes, where the platform has them.
void SetFolderAttributes(const char* path, uint32_t attributes);

// The current drive, A = 0.
int CurrentDrive();
bool IsCharacterDevice(FILE* file);

// 64-bit positions, so volumes up to 4 GiB and beyond are read correctly.
bool SeekFile(FILE* file, int64_t position);
bool SkipInFile(FILE* file, int64_t delta);
int64_t TellFile(FILE* file);

#if !defined(_WIN32)
// How the engine's path bytes become the host's names, after the separators
// are mapped. A POSIX tool whose users name files in UTF-8 sets the code-page
// conversion here; by default the bytes are the names.
using HostNameMapping = std::string (*)(const std::string& pathBytes);
void SetHostNameMapping(HostNameMapping mapping);
#endif
