#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "installer/extract/file_system.h"

namespace {

HostNameMapping NameMapping = nullptr;

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string HostPath(const std::string& path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return NameMapping ? NameMapping(p) : p;
}

std::string HostPath(const char* path) { return HostPath(std::string(path)); }

// A folder descriptor, closed when it goes out of scope.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle() {
        if (fd_ >= 0) close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens the folder that holds the last component of `path` and gives that
// component's host name. The first `from` bytes (cut back to a separator) are
// opened as any path is; every folder below them is opened without following
// a link, so a link put in place after the caller's check leads nowhere.
// On failure errno tells why: ENOENT for a missing folder, ELOOP or ENOTDIR
// for a link or a file in the way.
int OpenParentFolder(const std::string& path, size_t from, std::string* leaf) {
    if (from > path.size()) from = path.size();
    while (from > 0 && !IsSeparator(path[from - 1])) from--;
    std::vector<std::string> components;
    size_t start = from;
    for (size_t i = from; i <= path.size(); i++) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (i > start) components.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    if (components.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string base = from > 0 ? HostPath(path.substr(0, from)) : (IsSeparator(path[0]) ? "/" : ".");
    FolderHandle folder(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return -1;
    for (size_t i = 0; i + 1 < components.size(); i++) {
        int next = openat(folder.Get(), HostPath(components[i]).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        folder.Reset(next);
    }
    *leaf = HostPath(components.back());
    return folder.Release();
}

std::string LeafName(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) i--;
    return path.substr(i);
}

} // namespace

void SetHostNameMapping(HostNameMapping mapping) { NameMapping = mapping; }

FILE* OpenFileForReading(const char* path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    int fd = open(HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

bool FileExists(const char* path) {
    return access(HostPath(path).c_str(), F_OK) == 0;
}

bool RemoveFile(const char* path) {
    return unlink(HostPath(path).c_str()) == 0;
}

bool IsLink(const char* path) {
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ExistingFileKind ExistingFileAt(const char* path) {
    std::string p = HostPath(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? kNoFile
                                                                                : kNotReplaceable;
    if (S_ISCHR(st.st_mode)) return kCharacterDevice;
    if (!S_ISREG(st.st_mode)) return kNotReplaceable;
    // A file without any write permission bit is read-only, also to a user
    // (root) whom the bits would not stop.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kNotReplaceable;
    if (access(p.c_str(), W_OK) != 0) return kNotReplaceable;
    return kReplaceableFile;
}

CreateFileResult CreateNewFile(const char* path, size_t from, FILE** file) {
    *file = nullptr;
    std::string leaf;
    int folder = OpenParentFolder(path, from, &leaf);
    if (folder < 0) return errno == ENOENT ? kFilePathMissing : kFileFailed;
    int fd = openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int error = errno;
    close(folder);
    if (fd < 0) return error == EEXIST ? kFileExists : kFileFailed;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        RemoveFile(path);
        return kFileFailed;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    *file = f;
    return kFileCreated;
}

bool RenameOverFile(const char* newPath, const char* oldPath, size_t from) {
    std::string leaf;
    int folder = OpenParentFolder(oldPath, from, &leaf);
    if (folder < 0) return false;
    bool done = renameat(folder, HostPath(LeafName(newPath)).c_str(), folder, leaf.c_str()) == 0;
    close(folder);
    return done;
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

bool SeekFile(FILE* file, int64_t position) {
    return fseeko(file, off_t(position), SEEK_SET) == 0;
}

bool SkipInFile(FILE* file, int64_t delta) {
    return fseeko(file, off_t(delta), SEEK_CUR) == 0;
}

int64_t TellFile(FILE* file) { return int64_t(ftello(file)); }

int64_t FileLength(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? int64_t(st.st_size) : -1;
}
