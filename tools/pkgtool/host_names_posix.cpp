// Names on POSIX: the engine's paths are code-page bytes, which its
// file-system boundary turns into UTF-8 through the mapping set here.
#include <cstdio>

#include "installer/extract/engine.h"
#include "tools/pkgtool/host_names.h"

namespace {

int MappedCodePage = 1251;
// Whether the code page has the ASCII bytes as UTF-8 has them: then a path of
// them alone (most paths of a package) needs no conversion.
bool AsciiAsIs = false;

std::string MapToHost(const std::string& pathBytes) {
    if (AsciiAsIs) {
        bool ascii = true;
        for (unsigned char c : pathBytes) ascii = ascii && c < 0x80;
        if (ascii) return pathBytes;
    }
    return CodePageToHost(pathBytes, MappedCodePage);
}

} // namespace

bool CanNameFiles(const NameOptions&) { return true; }

void UseHostNames(const NameOptions& options) {
    MappedCodePage = options.codePage;
    std::string ascii;
    for (int c = 1; c < 0x80; c++) ascii += char(c);
    AsciiAsIs = CodePageToHost(ascii, MappedCodePage) == ascii;
    SetHostNameMapping(options.raw ? nullptr : MapToHost);
}

bool EnginePath(const std::string& userPath, const NameOptions& options, std::string* out) {
    if (options.raw) {
        *out = userPath;
        return true;
    }
    if (HostToCodePage(userPath, options.codePage, *out)) return true;
    std::fprintf(stderr,
                 "pkgtool: %s: the name cannot be written in code page %d (try --raw-names)\n",
                 userPath.c_str(), options.codePage);
    return false;
}

int EnginePathCodePage(const NameOptions& options) { return options.codePage; }
