#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <cstring>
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

// The folder the last walk opened, with no link below the trusted part,
// kept open for the entries after it in the same folder: the walk of the
// folders is the dearest step of an entry.
struct OpenedFolder {
    std::string folder;                 // the path up to its last component
    size_t from = 0;                    // where its trusted part ends
    std::string hostRest;               // the host form of the folders below the trusted part
    std::vector<std::string> hostNames; // the same, one by one
    int fd = -1;                        // an O_PATH descriptor
};

// The path OutputPathHasLink or PathHasLink looked at last: the host name of
// its last component in the opened folder, and what stands there.
struct CheckedPath {
    std::string path;
    std::string leaf;
    bool valid = false;
    int error = 0; // of the look at the last component: 0 when something is there
    struct stat st {};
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
    OpenedFolder Opened;
    CheckedPath Checked;
    // The file CreateNewFile made last and its trusted length: RemoveFile
    // deletes it only where a walk with no link followed leads.
    std::string CreatedPath;
    size_t CreatedFrom = 0;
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
// with ELOOP at a link. The descriptor only names the folder (O_PATH), which
// is all the calls made in it need, and is cheaper to open. -1 with errno
// ENOSYS when openat2 is not there (an older kernel, or a sandbox that
// refuses the call).
int OpenWithoutLinks(int at, const std::string& path, uint64_t resolve) {
#ifdef SYS_openat2
    if (FileSystem.Openat2 != 0) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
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

// Where a path splits below its trusted part: the end of the trusted part
// (cut back to a separator), and the start and end of the last component.
struct PathParts {
    size_t from = 0;
    size_t leafStart = 0, leafEnd = 0;
    size_t folderCount = 0; // components between the two
};

bool SplitPath(const char* path, size_t from, PathParts* parts) {
    const size_t size = std::strlen(path);
    if (from > size) from = size;
    while (from > 0 && !IsSeparator(path[from - 1])) from--;
    *parts = PathParts{};
    parts->from = from;
    size_t count = 0;
    for (size_t i = from; i < size;) {
        size_t start = i;
        while (i < size && !IsSeparator(path[i])) i++;
        if (i > start) {
            parts->leafStart = start;
            parts->leafEnd = i;
            count++;
        }
        while (i < size && IsSeparator(path[i])) i++;
    }
    if (count == 0) {
        errno = ENOENT;
        return false;
    }
    parts->folderCount = count - 1;
    return true;
}

// The components between the trusted part and the last one, joined by '/'.
std::string FolderBytes(const char* path, const PathParts& parts) {
    std::string joined;
    for (size_t i = parts.from; i < parts.leafStart;) {
        size_t start = i;
        while (i < parts.leafStart && !IsSeparator(path[i])) i++;
        if (i > start) joined.append(joined.empty() ? "" : "/").append(path + start, i - start);
        while (i < parts.leafStart && IsSeparator(path[i])) i++;
    }
    return joined;
}

// The host names of `bytes`, one component or several joined by '/', as
// the mapping makes them: none may be empty or a dot name, nor may the
// mapping make a separator, so that a walk below the trusted part cannot
// climb out of it.
bool HostComponents(const std::string& bytes, size_t count, std::string* host,
                    std::vector<std::string>* components) {
    *host = HostPath(bytes);
    components->clear();
    for (size_t i = 0, next; i <= host->size(); i = next + 1) {
        next = host->find('/', i);
        if (next == std::string::npos) next = host->size();
        components->push_back(host->substr(i, next - i));
    }
    for (const std::string& c : *components)
        if (c.empty() || IsDotName(c) || components->size() != count) {
            errno = EINVAL;
            return false;
        }
    return true;
}

// Opens the folder the components `rest` (host names, `names` one by one)
// name below the trusted part `trusted` of a path. The trusted part is opened
// as any path is; every folder below it is opened without following a link,
// so a link put in place after a check leads nowhere. On failure errno tells
// why: ENOENT for a missing folder, ELOOP or ENOTDIR for a link or a file in
// the way.
int WalkToFolder(const std::string& path, size_t trusted, const std::string& rest,
                 const std::vector<std::string>& names) {
    const std::string base =
        trusted > 0 ? HostBase(path.substr(0, trusted)) : (IsSeparator(path[0]) ? "/" : ".");
    if (names.empty()) return open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Mostly no link is anywhere on the path, and one call opens the folder.
    // A link in the trusted part is allowed: then the trusted part is opened
    // first and the rest below it.
    int fd = OpenWithoutLinks(AT_FDCWD, base + (base.back() == '/' ? "" : "/") + rest, 0);
    if (fd >= 0 || (errno != ELOOP && errno != ENOSYS)) return fd;
    FolderHandle folder(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return -1;
    return OpenFolderBelow(folder.Get(), rest, names);
}

void ForgetCheckedPath() { FileSystem.Checked = CheckedPath{}; }

void ForgetOpenedFolder() {
    if (FileSystem.Opened.fd >= 0) close(FileSystem.Opened.fd);
    FileSystem.Opened = OpenedFolder{};
    ForgetCheckedPath();
}

bool IsCheckedPath(const char* path) {
    return FileSystem.Checked.valid && FileSystem.Checked.path == path;
}

// The host names of a path's parts below its trusted part: the last
// component's from the checked path when it is this path, else mapped now;
// the folders' mapped now unless the opened folder is this path's (then its
// own are used).
struct HostParts {
    PathParts parts;
    std::string leaf, rest;
    std::vector<std::string> names;
    bool opened = false; // the opened folder is this path's folder
};

bool MapHostParts(const char* path, size_t from, HostParts* p) {
    if (!SplitPath(path, from, &p->parts)) return false;
    if (IsCheckedPath(path))
        p->leaf = FileSystem.Checked.leaf;
    else if (!HostComponents(std::string(path + p->parts.leafStart, path + p->parts.leafEnd), 1,
                             &p->leaf, &p->names))
        return false;
    const OpenedFolder& opened = FileSystem.Opened;
    p->opened = opened.fd >= 0 && opened.from == p->parts.from &&
                opened.folder.size() == p->parts.leafStart &&
                std::memcmp(opened.folder.data(), path, p->parts.leafStart) == 0;
    p->names.clear();
    if (p->opened || p->parts.folderCount == 0) return true;
    return HostComponents(FolderBytes(path, p->parts), p->parts.folderCount, &p->rest, &p->names);
}

// The folder that holds the last component of `path`, and that component's
// host name. The descriptor belongs to this layer: it stays open for the next
// paths in the same folder and is closed when another folder is opened.
//
// With `fresh` the folder is walked anew, as every call that gives a file a
// name does: a folder swapped for a link (or moved away) since the last walk
// then gets no name. Without it the folder opened by the last walk of the
// same folder is taken as it is: it was reached without a link then, and a
// descriptor stays with its folder, so what is made through it lands in that
// folder and never through a link; it gets no name there before the fresh
// walk.
int FolderOf(const char* path, size_t from, std::string* leaf, bool fresh) {
    HostParts p;
    if (!MapHostParts(path, from, &p)) return -1;
    *leaf = p.leaf;
    OpenedFolder& opened = FileSystem.Opened;
    if (p.opened && !fresh) return opened.fd;
    if (p.opened) {
        p.rest = std::move(opened.hostRest);
        p.names = std::move(opened.hostNames);
    }
    int fd = WalkToFolder(path, p.parts.from, p.rest, p.names);
    const int error = errno;
    ForgetOpenedFolder();
    if (fd < 0) {
        errno = error;
        return -1;
    }
    opened.folder.assign(path, p.parts.leafStart);
    opened.from = p.parts.from;
    opened.hostRest = std::move(p.rest);
    opened.hostNames = std::move(p.names);
    opened.fd = fd;
    return fd;
}

// Creates the file `path` exclusively where no link is on the way below
// its trusted part, in one call: openat2 walks the whole path with no link
// followed and creates the last component (never through a link: an
// exclusive create fails at any name). -1 with errno ELOOP at a link, which
// may be one in the trusted part, and ENOSYS without openat2; the caller
// then walks to the folder first.
int CreateWithoutLinks(const char* pathBytes, size_t from, std::string* leaf) {
    HostParts p;
    if (!MapHostParts(pathBytes, from, &p)) return -1;
    *leaf = p.leaf;
#ifdef SYS_openat2
    if (FileSystem.Openat2 != 0) {
        std::string full = p.parts.from > 0 ? HostBase(std::string(pathBytes, p.parts.from))
                                            : (IsSeparator(pathBytes[0]) ? "/" : ".");
        if (full.back() != '/') full += '/';
        const std::string& rest = p.opened ? FileSystem.Opened.hostRest : p.rest;
        if (!rest.empty()) full.append(rest).append("/");
        full += p.leaf;
        open_how how{};
        how.flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        how.mode = 0666;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd = int(syscall(SYS_openat2, AT_FDCWD, full.c_str(), &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
            FileSystem.Openat2 = 1;
            return fd;
        }
        FileSystem.Openat2 = 0;
    }
#endif
    errno = ENOSYS;
    return -1;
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

// Looks at the last component of `path` in its folder and keeps what stands
// there for ExistingFileAt and CreateReplacementFile. True when it is a link,
// or when the walk to its folder met one.
bool CheckPath(const char* path, size_t from, bool fresh) {
    ForgetCheckedPath();
    std::string leaf;
    int folder = FolderOf(path, from, &leaf, fresh);
    if (folder < 0) return errno == ELOOP;
    CheckedPath& checked = FileSystem.Checked;
    checked.error =
        fstatat(folder, leaf.c_str(), &checked.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (checked.error == 0 && S_ISLNK(checked.st.st_mode)) return true;
    checked.path = path;
    checked.leaf = leaf;
    checked.valid = true;
    return false;
}

// Whether the folder of the host path `path` exists.
bool FolderIsThere(const std::string& path) {
    size_t end = path.find_last_of('/');
    if (end == std::string::npos) return true; // the current folder
    struct stat st;
    return stat(end == 0 ? "/" : path.substr(0, end).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    ForgetOpenedFolder();
}

void CloseOpenFolders() { ForgetOpenedFolder(); }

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
    ForgetCheckedPath();
    if (IsUnnamedFile(path)) {
        DropUnnamedFile();
        return true;
    }
    // A file CreateNewFile made is removed where a walk with no link
    // followed finds it: never through a link put in since.
    if (!FileSystem.CreatedPath.empty() && FileSystem.CreatedPath == path) {
        FileSystem.CreatedPath.clear();
        std::string leaf;
        int folder = FolderOf(path, FileSystem.CreatedFrom, &leaf, true);
        return folder >= 0 && unlinkat(folder, leaf.c_str(), 0) == 0;
    }
    return unlink(HostPath(path).c_str()) == 0;
}

bool IsLink(const char* path) {
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder of the last component is walked to anew without following a
// link (the walk fails with ELOOP at one), and the last component is looked
// at there. What stands there is kept for the calls the engine makes next
// for the same path: ExistingFileAt answers from it, and
// CreateReplacementFile makes the new file in that folder, without walking
// the path again.
bool PathHasLink(const char* path, size_t from) { return CheckPath(path, from, true); }

// As PathHasLink, but in the folder the last walk opened when the path lies
// in it: the folders of a package's entries mostly hold many of them.
bool OutputPathHasLink(const char* path, size_t from) { return CheckPath(path, from, false); }

ExistingFileKind ExistingFileAt(const char* path) {
    const bool checked = IsCheckedPath(path);
    const int at = checked ? FileSystem.Opened.fd : AT_FDCWD;
    const std::string name = checked ? FileSystem.Checked.leaf : HostPath(path);
    struct stat st;
    int error = 0;
    if (checked) {
        st = FileSystem.Checked.st;
        error = FileSystem.Checked.error;
    } else if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
    }
    if (error != 0 && error != ENOENT && error != ENOTDIR) return kNotReplaceable;
    // A checked path's folder was opened; any other's is looked at.
    if (error != 0) return checked || FolderIsThere(name) ? kNoFile : kNoFolder;
    if (S_ISCHR(st.st_mode)) return kCharacterDevice;
    if (!S_ISREG(st.st_mode)) return kNotReplaceable;
    // A file without any write permission bit is read-only, also to a user
    // (root) whom the bits would not stop.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kNotReplaceable;
    if (faccessat(at, name.c_str(), W_OK, 0) != 0) return kNotReplaceable;
    return kReplaceableFile;
}

// Mostly one call makes the file, walking its path with no link followed;
// where that finds a link (perhaps in the trusted part) or openat2 is not
// there, the folder is walked to first and the file made in it.
CreateFileResult CreateNewFile(const char* path, size_t from, FILE** file) {
    *file = nullptr;
    std::string leaf;
    int fd = CreateWithoutLinks(path, from, &leaf);
    if (fd < 0 && (errno == ELOOP || errno == ENOSYS)) {
        // The walk forgets the checked path, after taking its last name from it.
        int folder = FolderOf(path, from, &leaf, true);
        if (folder < 0) {
            ForgetCheckedPath();
            return errno == ENOENT ? kFilePathMissing : kFileFailed;
        }
        fd = openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    }
    ForgetCheckedPath();
    if (fd < 0) {
        if (errno == EEXIST) return kFileExists;
        return errno == ENOENT ? kFilePathMissing : kFileFailed;
    }
    FILE* f = UnbufferedStream(fd);
    FileSystem.CreatedPath = path;
    FileSystem.CreatedFrom = from;
    if (!f) {
        RemoveFile(path);
        return kFileFailed;
    }
    *file = f;
    return kFileCreated;
}

// A new file is made without a name in the folder the last check of `path`
// used (or that holds it now): nothing can be seen of it, in that folder or
// anywhere, before RenameOverFile walks to the folder anew and links it
// there.
CreateFileResult CreateReplacementFile(const char* path, const char* temporaryPath, size_t from,
                                       FILE** file) {
    *file = nullptr;
    DropUnnamedFile();
    if (!CanLinkUnnamedFiles()) return CreateNewFile(temporaryPath, from, file);
    // An old file is replaced by a rename of the temporary file over it. (A
    // file that comes at the name later is replaced so too, by
    // RenameOverFile.)
    int folder;
    bool missing;
    if (IsCheckedPath(path)) {
        folder = FileSystem.Opened.fd;
        missing = FileSystem.Checked.error == ENOENT;
    } else {
        std::string leaf;
        folder = FolderOf(path, from, &leaf, false);
        if (folder < 0) return errno == ENOENT ? kFilePathMissing : kFileFailed;
        struct stat st;
        missing = fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }
    if (!missing) return CreateNewFile(temporaryPath, from, file);
    int fd = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    // A file system without unnamed files, or a folder removed since it was
    // opened: the named file is made after a walk to the folder.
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

// The folder is walked to anew: a folder swapped for a link, or moved away,
// since the file was made gets no name through the link, nor outside the
// destination.
bool RenameOverFile(const char* newPath, const char* oldPath, size_t from) {
    std::string leaf;
    int folder = FolderOf(oldPath, from, &leaf, true);
    ForgetCheckedPath();
    if (folder < 0) return false;
    if (!IsUnnamedFile(newPath)) {
        std::string temporary = HostPath(LeafName(newPath));
        return renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
    }
    if (!LinkUnnamedFile(folder, leaf)) {
        // Something took the name after it was checked: it is replaced, as a
        // rename replaces it, through the temporary name.
        if (errno != EEXIST) return false;
        std::string temporary = HostPath(LeafName(newPath));
        if (!LinkUnnamedFile(folder, temporary)) return false;
        if (renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) {
            unlinkat(folder, temporary.c_str(), 0);
            return false;
        }
    }
    DropUnnamedFile();
    return true;
}

MakeDirectoryResult MakeDirectory(const char* path) {
    ForgetCheckedPath();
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
