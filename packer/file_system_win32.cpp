// The Windows side: ANSI paths, as the command line gives them. The C
// library's stat has no inode there (it is always 0), so identities come from
// the volume serial number and the file index of an open handle.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "packer/file_system.h"

namespace packer {

namespace {

// errno for the messages the writer builds with strerror.
void SetErrno(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    default: errno = EIO; break;
    }
}

} // namespace

bool IdentifyFile(const std::string& path, FileId* id) {
    // No access asked for, so a file open elsewhere answers too; backup
    // semantics open folders as well.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrno(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
    if (!ok) SetErrno(GetLastError());
    CloseHandle(h);
    if (!ok) return false;
    *id =
        FileId{info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

bool IdentifyFile(const std::string& path, const struct stat&, FileId* id) {
    return IdentifyFile(path, id);
}

bool MayRead(const std::string& path, const struct stat&) {
    return _access(path.c_str(), 4) == 0; // 4: read permission
}

// stat keeps whole seconds only; the stamp comes from the open handle.
int64_t StampOf(const struct stat&) { return 0; }

bool OpenFileState(std::FILE* file, FileState* state) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return false;
    const FILETIME& written = info.ftLastWriteTime;
    state->size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    state->stamp = int64_t(uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime);
    return true;
}

bool RenameOverFile(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    SetErrno(GetLastError());
    return false;
}

bool LocalTime(int64_t unixTime, std::tm* out) {
    const time_t t = time_t(unixTime);
    return localtime_s(out, &t) == 0;
}

std::string WithForwardSlashes(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace packer
