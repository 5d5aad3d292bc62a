// The Windows side of the file-system boundary: ANSI paths, Win32 handles
// wrapped in C runtime streams, SetFileAttributesA for folder attributes.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "installer/extract/file_system.h"

namespace {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A stream over a Win32 handle; the handle is closed on failure.
FILE* StreamOf(HANDLE h, int flags, const char* mode) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
    return f;
}

// Whether an existing folder below the first `from` bytes of `path` (its last
// component excluded) is a reparse point.
bool FolderBelowIsLink(const std::string& path, size_t from) {
    for (size_t i = from; i < path.size(); i++)
        if (IsSeparator(path[i]) && i > from && !IsSeparator(path[i - 1]) &&
            IsLink(path.substr(0, i).c_str()))
            return true;
    return false;
}

} // namespace

FILE* OpenFileForReading(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // A pipe, a console or another device is not an archive.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    return StreamOf(h, _O_RDONLY, "rb");
}

bool FileExists(const char* path) { return _access(path, 0) == 0; }

bool RemoveFile(const char* path) { return DeleteFileA(path) != FALSE; }

bool IsLink(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool PathHasLink(const char* path, size_t from) {
    std::string p(path);
    for (size_t i = from + 1; i <= p.size(); i++)
        if ((i == p.size() || IsSeparator(p[i])) && !IsSeparator(p[i - 1]) &&
            IsLink(p.substr(0, i).c_str()))
            return true;
    return false;
}

bool OutputPathHasLink(const char* path, size_t from) { return PathHasLink(path, from); }

// Nothing is kept open between paths here.
void CloseOpenFolders() {}

ExistingFileKind ExistingFileAt(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    // Opening for writing, without truncating, is refused for a file that is
    // read-only or in use (a running program among them) and for a folder.
    HANDLE h =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (attributes == INVALID_FILE_ATTRIBUTES && error == ERROR_FILE_NOT_FOUND) return kNoFile;
        if (attributes == INVALID_FILE_ATTRIBUTES && error == ERROR_PATH_NOT_FOUND)
            return kNoFolder;
        return kNotReplaceable;
    }
    DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    DWORD handleAttributes = GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : 0;
    CloseHandle(h);
    if (type == FILE_TYPE_CHAR) return kCharacterDevice;
    if (type != FILE_TYPE_DISK) return kNotReplaceable;
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
    // Checked explicitly: Wine lets a read-only file be renamed over.
    const DWORD refused =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes | handleAttributes) & refused) return kNotReplaceable;
    // Renaming over the file needs the right to delete it.
    h = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kNotReplaceable;
    CloseHandle(h);
    return kReplaceableFile;
}

CreateFileResult CreateNewFile(const char* path, size_t from, FILE** file) {
    *file = nullptr;
    if (FolderBelowIsLink(path, from)) return kFileFailed;
    // CREATE_NEW fails on any existing name, and FILE_FLAG_OPEN_REPARSE_POINT
    // keeps a link that appeared in between from being followed.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return kFileExists;
        if (error == ERROR_PATH_NOT_FOUND) return kFilePathMissing;
        return kFileFailed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        return kFileFailed;
    }
    FILE* f = StreamOf(h, _O_WRONLY, "wb");
    if (!f) {
        DeleteFileA(path);
        return kFileFailed;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    *file = f;
    return kFileCreated;
}

// Here the new file always has its temporary name until it replaces `path`.
CreateFileResult CreateReplacementFile(const char*, const char* temporaryPath, size_t from,
                                       FILE** file) {
    return CreateNewFile(temporaryPath, from, file);
}

bool RenameOverFile(const char* newPath, const char* oldPath, size_t from) {
    if (FolderBelowIsLink(oldPath, from) || IsLink(oldPath)) return false;
    return MoveFileExA(newPath, oldPath, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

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

bool SeekFile(FILE* file, int64_t position) { return fseeko64(file, position, SEEK_SET) == 0; }

bool SkipInFile(FILE* file, int64_t delta) { return fseeko64(file, delta, SEEK_CUR) == 0; }

int64_t TellFile(FILE* file) { return ftello64(file); }

int64_t FileLength(FILE* file) { return _filelengthi64(_fileno(file)); }
