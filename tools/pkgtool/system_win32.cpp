#include <windows.h>
#include <io.h>

#include <cstdlib>

#include "tools/pkgtool/system.h"

namespace {

UINT OutputCodePageBefore = 0;

void RestoreConsole() { SetConsoleOutputCP(OutputCodePageBefore); }

// A console, not merely a character device: the null device is one too.
bool IsConsole(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != FALSE;
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    return IsConsole(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!GetConsoleScreenBufferInfo(h, &info)) return 80;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void PrepareConsole() {
    if (!IsTerminal(stdout) && !IsTerminal(stderr)) return;
    OutputCodePageBefore = GetConsoleOutputCP();
    if (OutputCodePageBefore == GetACP() || !SetConsoleOutputCP(GetACP())) return;
    // The console outlives the program (the command prompt goes on in it).
    std::atexit(RestoreConsole);
}

int64_t FileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return int64_t(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}
