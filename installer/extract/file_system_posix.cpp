#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "installer/extract/file_system.h"

namespace {

// The output file made without a name (O_TMPFILE), known by the temporary
// path it stands for, with a descriptor of its own that outlives the stream
// the engine closes. The engine has one output file at a time.
struct UnnamedFile {
    std::string temporaryPath;
    int fd = -1;
};

// The folder of the path PathHasLink checked last, opened without a link on
// the way, and the host name of the path's last component in it.
struct CheckedFolder {
    std::string path;
    std::string leaf;
    int fd = -1;
    bool leafMissing = false; // as ExistingFileAt found it
};

// What this layer keeps between calls (listed in engine_state.h).
struct PosixFileSystem {
    HostNameMapping NameMapping = nullptr;
    // The trusted part of the last path looked at and its host form: the
    // destination folder, the same for every entry, mapped once.
    std::string BaseBytes, BaseHost;
    // What the kernel allows, found at first use: openat2 (else folders are
    // walked one component at a time) and linkat through a descriptor (else
    // through /proc): 1 yes, 0 no, -1 not known yet.
    int Openat2 = -1;
    int LinkByDescriptor = -1;
    UnnamedFile Unnamed;
    CheckedFolder Checked;
};
PosixFileSystem FileSystem;

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string HostPath(const std::string& path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return FileSystem.NameMapping ? FileSystem.NameMapping(p) : p;
}

std::string HostPath(const char* path) { return HostPath(std::string(path)); }

const std::string& HostBase(const std::string& bytes) {
    if (FileSystem.BaseHost.empty() || FileSystem.BaseBytes != bytes) {
        FileSystem.BaseBytes = bytes;
        FileSystem.BaseHost = HostPath(bytes);
    }
    return FileSystem.BaseHost;
}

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

bool IsDotName(const std::string& component) { return component == "." || component == ".."; }

// Opens the folder `path`, relative to `at`, without following any link on
// the way: with openat2 the kernel walks all of `path` in one call and fails
// with ELOOP at a link. -1 with errno ENOSYS when openat2 is not there (an
// older kernel, or a sandbox that refuses the call).
int OpenWithoutLinks(int at, const std::string& path, uint64_t resolve) {
#ifdef SYS_openat2
    if (FileSystem.Openat2 != 0) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | resolve;
        int fd = int(syscall(SYS_openat2, at, path.c_str(), &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
            FileSystem.Openat2 = 1;
            return fd;
        }
        FileSystem.Openat2 = 0;
    }
#else
    (void)at, (void)path, (void)resolve;
#endif
    errno = ENOSYS;
    return -1;
}

// Opens the folder `rest` below the folder `base` (`names` are its components)
// with no link on the way: in one call where openat2 is there, else one
// component at a time with O_NOFOLLOW.
int OpenFolderBelow(int base, const std::string& rest, const std::vector<std::string>& names) {
#ifdef SYS_openat2
    int fd = OpenWithoutLinks(base, rest, RESOLVE_BENEATH);
    if (fd >= 0 || errno != ENOSYS) return fd;
#endif
    FolderHandle folder(fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const std::string& name : names) {
        if (folder.Get() < 0) return -1;
        folder.Reset(
            openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder.Release();
}

// Opens the folder that holds the last component of `path` and gives that
// component's host name. The first `from` bytes (cut back to a separator) are
// opened as any path is; every folder below them is opened without following
// a link, so a link put in place after the caller's check leads nowhere.
// On failure errno tells why: ENOENT for a missing folder, ELOOP or ENOTDIR
// for a link or a file in the way.
int OpenParentFolder(const std::string& path, size_t from, std::string* leaf) {
    if (from > path.size()) from = path.size();
    while (from > 0 && !IsSeparator(path[from - 1])) from--;
    // The components below the trusted part, mapped to host names together.
    std::string below;
    size_t count = 0;
    for (size_t i = from; i < path.size();) {
        size_t start = i;
        while (i < path.size() && !IsSeparator(path[i])) i++;
        if (i > start) below.append(count++ ? "/" : "").append(path, start, i - start);
        while (i < path.size() && IsSeparator(path[i])) i++;
    }
    if (count == 0) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> components;
    const std::string host = HostPath(below);
    for (size_t i = 0, next; i <= host.size(); i = next + 1) {
        next = host.find('/', i);
        if (next == std::string::npos) next = host.size();
        components.push_back(host.substr(i, next - i));
    }
    // Entry names never hold these, nor a mapping that makes a separator; a
    // walk below the trusted part must not climb out of it either.
    for (const std::string& c : components)
        if (c.empty() || IsDotName(c) || components.size() != count) {
            errno = EINVAL;
            return -1;
        }
    *leaf = components.back();
    components.pop_back();
    const std::string base =
        from > 0 ? HostBase(path.substr(0, from)) : (IsSeparator(path[0]) ? "/" : ".");
    if (components.empty()) return open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string rest = host.substr(0, host.size() - leaf->size() - 1);
    // Mostly no link is anywhere on the path, and one call opens the folder.
    // A link in the trusted part is allowed: then the trusted part is opened
    // first and the rest below it.
    int fd = OpenWithoutLinks(AT_FDCWD, base + (base.back() == '/' ? "" : "/") + rest, 0);
    if (fd >= 0 || (errno != ELOOP && errno != ENOSYS)) return fd;
    FolderHandle folder(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return -1;
    return OpenFolderBelow(folder.Get(), rest, components);
}

void DropUnnamedFile() {
    if (FileSystem.Unnamed.fd >= 0) close(FileSystem.Unnamed.fd);
    FileSystem.Unnamed = UnnamedFile{};
}

bool IsUnnamedFile(const char* path) {
    return FileSystem.Unnamed.fd >= 0 && FileSystem.Unnamed.temporaryPath == path;
}

std::string LeafName(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) i--;
    return path.substr(i);
}

// A file without a name is given one by linkat: through its descriptor
// (AT_EMPTY_PATH, which needs a capability on some kernels) or else through
// /proc. Without /proc it is not made at all.
bool CanLinkUnnamedFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Gives the unnamed file the name `leaf` in `folder`; fails with EEXIST when
// anything (a link included) has that name.
bool LinkUnnamedFile(int folder, const std::string& leaf) {
    const int fd = FileSystem.Unnamed.fd;
    if (FileSystem.LinkByDescriptor != 0) {
        if (linkat(fd, "", folder, leaf.c_str(), AT_EMPTY_PATH) == 0) {
            FileSystem.LinkByDescriptor = 1;
            return true;
        }
        // ENOENT is the answer of a kernel that does not allow it here.
        if (errno != ENOENT || FileSystem.LinkByDescriptor == 1) return false;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    FileSystem.LinkByDescriptor = 0;
    return true;
}

// A folder swapped for a link after PathHasLink checked it gets nothing
// through the link: the file is made in the folder that was checked, and
// RenameOverFile walks the path anew before the file takes its name.
void ForgetCheckedFolder() {
    if (FileSystem.Checked.fd >= 0) close(FileSystem.Checked.fd);
    FileSystem.Checked = CheckedFolder{};
}

bool IsCheckedPath(const char* path) {
    return FileSystem.Checked.fd >= 0 && FileSystem.Checked.path == path;
}

// The folder of `path`: the checked one when it is for this path (handed
// over), else opened as OpenParentFolder opens it.
int ParentFolderOf(const char* path, size_t from, std::string* leaf) {
    if (IsCheckedPath(path)) {
        *leaf = FileSystem.Checked.leaf;
        int fd = FileSystem.Checked.fd;
        FileSystem.Checked.fd = -1;
        ForgetCheckedFolder();
        return fd;
    }
    ForgetCheckedFolder();
    return OpenParentFolder(path, from, leaf);
}

// A write stream over `fd`, unbuffered, so that a failing write (a full disk)
// is seen by the write that causes it; `fd` is closed on failure.
FILE* UnbufferedStream(int fd) {
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

} // namespace

void SetHostNameMapping(HostNameMapping mapping) {
    FileSystem.NameMapping = mapping;
    FileSystem.BaseHost.clear();
}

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

bool FileExists(const char* path) { return access(HostPath(path).c_str(), F_OK) == 0; }

bool RemoveFile(const char* path) {
    ForgetCheckedFolder();
    if (IsUnnamedFile(path)) {
        DropUnnamedFile();
        return true;
    }
    return unlink(HostPath(path).c_str()) == 0;
}

bool IsLink(const char* path) {
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder of the last component is opened without following a link (the
// walk fails with ELOOP at one), and the last component is looked at there.
// The folder stays open for the calls the engine makes next for the same
// path: ExistingFileAt looks there, and CreateReplacementFile makes the new
// file there, without walking the path again.
bool PathHasLink(const char* path, size_t from) {
    ForgetCheckedFolder();
    std::string leaf;
    FolderHandle folder(OpenParentFolder(path, from, &leaf));
    if (folder.Get() < 0) return errno == ELOOP;
    struct stat st;
    if (fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return true;
    FileSystem.Checked.path = path;
    FileSystem.Checked.leaf = leaf;
    FileSystem.Checked.fd = folder.Release();
    return false;
}

ExistingFileKind ExistingFileAt(const char* path) {
    const bool checked = IsCheckedPath(path);
    const int at = checked ? FileSystem.Checked.fd : AT_FDCWD;
    const std::string name = checked ? FileSystem.Checked.leaf : HostPath(path);
    struct stat st;
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return kNotReplaceable;
        if (checked) FileSystem.Checked.leafMissing = true;
        return kNoFile;
    }
    if (S_ISCHR(st.st_mode)) return kCharacterDevice;
    if (!S_ISREG(st.st_mode)) return kNotReplaceable;
    // A file without any write permission bit is read-only, also to a user
    // (root) whom the bits would not stop.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kNotReplaceable;
    if (faccessat(at, name.c_str(), W_OK, 0) != 0) return kNotReplaceable;
    return kReplaceableFile;
}

CreateFileResult CreateNewFile(const char* path, size_t from, FILE** file) {
    ForgetCheckedFolder();
    *file = nullptr;
    std::string leaf;
    int folder = OpenParentFolder(path, from, &leaf);
    if (folder < 0) return errno == ENOENT ? kFilePathMissing : kFileFailed;
    int fd =
        openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int error = errno;
    close(folder);
    if (fd < 0) return error == EEXIST ? kFileExists : kFileFailed;
    FILE* f = UnbufferedStream(fd);
    if (!f) {
        RemoveFile(path);
        return kFileFailed;
    }
    *file = f;
    return kFileCreated;
}

CreateFileResult CreateReplacementFile(const char* path, const char* temporaryPath, size_t from,
                                       FILE** file) {
    *file = nullptr;
    DropUnnamedFile();
    if (!CanLinkUnnamedFiles()) return CreateNewFile(temporaryPath, from, file);
    // An old file is replaced by a rename of the temporary file over it. (A
    // file that comes at the name later is replaced so too, by
    // RenameOverFile.)
    const bool missing = IsCheckedPath(path) && FileSystem.Checked.leafMissing;
    std::string leaf;
    FolderHandle folder(ParentFolderOf(path, from, &leaf));
    if (folder.Get() < 0) return errno == ENOENT ? kFilePathMissing : kFileFailed;
    struct stat st;
    if (!missing &&
        (fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT))
        return CreateNewFile(temporaryPath, from, file);
    int fd = openat(folder.Get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    // A file system without unnamed files.
    if (fd < 0) return CreateNewFile(temporaryPath, from, file);
    int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* f = kept >= 0 ? UnbufferedStream(fd) : (close(fd), nullptr);
    if (!f) {
        if (kept >= 0) close(kept);
        return kFileFailed;
    }
    FileSystem.Unnamed.temporaryPath = temporaryPath;
    FileSystem.Unnamed.fd = kept;
    *file = f;
    return kFileCreated;
}

bool RenameOverFile(const char* newPath, const char* oldPath, size_t from) {
    ForgetCheckedFolder();
    std::string leaf;
    FolderHandle folder(OpenParentFolder(oldPath, from, &leaf));
    if (folder.Get() < 0) return false;
    if (!IsUnnamedFile(newPath)) {
        std::string temporary = HostPath(LeafName(newPath));
        return renameat(folder.Get(), temporary.c_str(), folder.Get(), leaf.c_str()) == 0;
    }
    if (!LinkUnnamedFile(folder.Get(), leaf)) {
        // Something took the name after it was checked: it is replaced, as a
        // rename replaces it, through the temporary name.
        if (errno != EEXIST) return false;
        std::string temporary = HostPath(LeafName(newPath));
        if (!LinkUnnamedFile(folder.Get(), temporary)) return false;
        if (renameat(folder.Get(), temporary.c_str(), folder.Get(), leaf.c_str()) != 0) {
            unlinkat(folder.Get(), temporary.c_str(), 0);
            return false;
        }
    }
    DropUnnamedFile();
    return true;
}

MakeDirectoryResult MakeDirectory(const char* path) {
    ForgetCheckedFolder();
    if (mkdir(HostPath(path).c_str(), 0777) == 0) return kDirMade;
    if (errno == ENOENT) return kDirPathMissing;
    if (errno == EEXIST) return kDirExists;
    return kDirFailed;
}

// POSIX folders have no MS-DOS attributes; the stored ones are dropped.
void SetFolderAttributes(const char*, uint32_t) {}

// A POSIX file system has no drive letters: report drive C.
int CurrentDrive() { return 2; }

// A seek, even one within the stream's buffer, costs a system call (the
// stream sets the kernel's offset again); the reader mostly asks for the
// position it is at already, which the stream knows without one. (A seek
// also clears the end-of-file mark, so a stream at its end is seeked.)
bool SeekFile(FILE* file, int64_t position) {
    if (position >= 0 && !std::feof(file) && int64_t(ftello(file)) == position) return true;
    return fseeko(file, off_t(position), SEEK_SET) == 0;
}

bool SkipInFile(FILE* file, int64_t delta) { return fseeko(file, off_t(delta), SEEK_CUR) == 0; }

int64_t TellFile(FILE* file) { return int64_t(ftello(file)); }

int64_t FileLength(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? int64_t(st.st_size) : -1;
}
