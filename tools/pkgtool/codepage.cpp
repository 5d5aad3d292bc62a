// What the conversions share on every host: reading --codepage.
#include "tools/pkgtool/codepage.h"

#include <cstdlib>

bool ParseCodePage(const char* text, int& codePage) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 65535) return false;
    codePage = int(value);
    return CodePageSupported(codePage);
}
