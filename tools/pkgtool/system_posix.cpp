/*
 * Answers the terminal queries through the stream's file descriptor and the file size through
 * stat, keeping no state.
 */
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkgtool/system.h"

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    struct winsize size;
    // A terminal can report zero columns, which counts as unknown.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

void PrepareConsole() {}

int64_t FileSize(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    return int64_t(st.st_size);
}
