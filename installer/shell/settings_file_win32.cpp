// The Windows side of the settings file's boundary: the C runtime's
// low-level handles, always in binary mode (the runtime's own text mode would
// translate line ends before settings.cpp sees them).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "installer/shell/settings_file.h"

int OpenSettingsBytes(const char* fileName) { return _open(fileName, _O_RDONLY | _O_BINARY); }

int CreateSettingsBytes(const char* fileName) {
    return _open(fileName, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long ReadSettingsBytes(int handle, void* buffer, size_t size) {
    return _read(handle, buffer, static_cast<unsigned>(size));
}

long WriteSettingsBytes(int handle, const void* data, size_t size) {
    return _write(handle, data, static_cast<unsigned>(size));
}

void RewindSettingsBytes(int handle) { _lseek(handle, 0, SEEK_SET); }

void CloseSettingsBytes(int handle) { _close(handle); }
