/*
 * Steps over the program name and returns a pointer into the caller's own string, copying nothing.
 */
#include "installer/shell/command_line.h"

#include <cstring>

const char* CommandLineTail(const char* line) {
    const char* p = line;
    if (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        if (close) p = close + 1;
    } else {
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    return p;
}
