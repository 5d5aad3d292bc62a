// The Windows side of the file-system boundary: the C runtime with ANSI paths,
// plus SetFileAttributesA for folder attributes.
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "installer/extract/file_system.h"

FILE* OpenFileForReading(const char* path) { return std::fopen(path, "rb"); }

FILE* OpenFileForWriting(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

bool FileExists(const char* path) { return _access(path, 0) == 0; }

bool RemoveFile(const char* path) { return std::remove(path) == 0; }

MakeDirectoryResult MakeDirectory(const char* path) {
    if (_mkdir(path) == 0) return kDirMade;
    if (errno == ENOENT) return kDirPathMissing;
    if (errno == EEXIST) return kDirExists;
    return kDirFailed;
}

void SetFolderAttributes(const char* path, uint32_t attributes) {
    SetFileAttributesA(path, attributes);
}

int CurrentDrive() { return _getdrive() - 1; }

bool IsCharacterDevice(FILE* file) {
    struct _stat st;
    return _fstat(_fileno(file), &st) == 0 && (st.st_mode & _S_IFCHR) != 0;
}

bool SeekFile(FILE* file, int64_t position) { return fseeko64(file, position, SEEK_SET) == 0; }

bool SkipInFile(FILE* file, int64_t delta) { return fseeko64(file, delta, SEEK_CUR) == 0; }

int64_t TellFile(FILE* file) { return ftello64(file); }
