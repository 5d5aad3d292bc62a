// The POSIX side of the settings file's boundary: plain descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "installer/shell/settings_file.h"

int OpenSettingsBytes(const char* fileName) { return open(fileName, O_RDONLY); }

int CreateSettingsBytes(const char* fileName) {
    // The mode counts only when the file is created, and the process umask then narrows it. An
    // existing file keeps its permissions and loses its contents.
    return open(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

long ReadSettingsBytes(int handle, void* buffer, size_t size) {
    // A count below size is not yet the end; only 0 is.
    return static_cast<long>(read(handle, buffer, size));
}

long WriteSettingsBytes(int handle, const void* data, size_t size) {
    return static_cast<long>(write(handle, data, size));
}

void RewindSettingsBytes(int handle) { lseek(handle, 0, SEEK_SET); }

void CloseSettingsBytes(int handle) { close(handle); }
