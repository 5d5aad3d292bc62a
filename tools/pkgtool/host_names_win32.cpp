// Names on Windows: the engine's paths are ANSI bytes, as the command line
// gave them and as the installer passes them to the system.
#include <cstdio>

#include "tools/pkgtool/host_names.h"

bool CanNameFiles(const NameOptions& options) {
    if (options.raw || options.codePage == DefaultCodePage()) return true;
    std::fprintf(stderr,
                 "pkgtool: on Windows, files are named by their stored bytes, as the installer "
                 "names them, so --codepage must be the ANSI code page (%d) here\n",
                 DefaultCodePage());
    return false;
}

void UseHostNames(const NameOptions&) {}

bool EnginePath(const std::string& userPath, const NameOptions&, std::string* out) {
    *out = userPath;
    return true;
}

// The default code page is the ANSI one on Windows.
int EnginePathCodePage(const NameOptions&) { return DefaultCodePage(); }
