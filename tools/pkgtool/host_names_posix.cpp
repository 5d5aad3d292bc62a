// Names on POSIX: the engine's paths are code-page bytes, which its
// file-system boundary turns into UTF-8 through the mapping set here.
#include <cstdio>

#include "installer/extract/engine.h"
#include "tools/pkgtool/host_names.h"

namespace {

int MappedCodePage = 1251;

std::string MapToHost(const std::string& pathBytes) {
    return CodePageToHost(pathBytes, MappedCodePage);
}

} // namespace

bool CanNameFiles(const NameOptions&) { return true; }

void UseHostNames(const NameOptions& options) {
    MappedCodePage = options.codePage;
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
