#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "installer/extract/file_system.h"

namespace {

HostNameMapping NameMapping = nullptr;

std::string HostPath(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return NameMapping ? NameMapping(p) : p;
}

} // namespace

void SetHostNameMapping(HostNameMapping mapping) { NameMapping = mapping; }

FILE* OpenFileForReading(const char* path) {
    return std::fopen(HostPath(path).c_str(), "rb");
}

FILE* OpenFileForWriting(const char* path) {
    std::string p = HostPath(path);
    // A path that names a folder would open for writing nowhere; refuse it.
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

bool FileExists(const char* path) {
    return access(HostPath(path).c_str(), F_OK) == 0;
}

bool RemoveFile(const char* path) {
    return unlink(HostPath(path).c_str()) == 0;
}

MakeDirectoryResult MakeDirectory(const char* path) {
    if (mkdir(HostPath(path).c_str(), 0777) == 0) return kDirMade;
    if (errno == ENOENT) return kDirPathMissing;
    if (errno == EEXIST) return kDirExists;
    return kDirFailed;
}

// POSIX folders have no MS-DOS attributes; the stored ones are dropped.
void SetFolderAttributes(const char*, uint32_t) {}

// A POSIX file system has no drive letters: report drive C.
int CurrentDrive() { return 2; }

bool IsCharacterDevice(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISCHR(st.st_mode);
}

bool SeekFile(FILE* file, int64_t position) {
    return fseeko(file, off_t(position), SEEK_SET) == 0;
}

bool SkipInFile(FILE* file, int64_t delta) {
    return fseeko(file, off_t(delta), SEEK_CUR) == 0;
}

int64_t TellFile(FILE* file) { return int64_t(ftello(file)); }
