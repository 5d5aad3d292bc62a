#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "packer/file_system.h"

namespace packer {

bool IdentifyFile(const std::string& path, FileId* id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *id = FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

bool IdentifyFile(const std::string&, const struct stat& st, FileId* id) {
    *id = FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

bool MayRead(const std::string& path, const struct stat& st) {
    // The superuser reads every file, and the owner of a file whose owner
    // read bit is set reads it (the owner's bits decide for the owner,
    // whatever the group and other bits and access lists say). Anyone else
    // asks the system. The user is asked for once: it is a system call too.
    static const uid_t me = getuid();
    if (me == 0 || (me == st.st_uid && (st.st_mode & S_IRUSR))) return true;
    return access(path.c_str(), R_OK) == 0;
}

int64_t StampOf(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool OpenFileState(std::FILE* file, FileState* state) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    state->size = uint64_t(st.st_size);
    state->stamp = StampOf(st);
    return true;
}

bool RenameOverFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool LocalTime(int64_t unixTime, std::tm* out) {
    const time_t t = time_t(unixTime);
    return localtime_r(&t, out) != nullptr;
}

std::string WithForwardSlashes(const std::string& path) { return path; }

} // namespace packer
