#include "tools/pkgtool/host_names.h"

#include <cstdio>
#include <cstring>

#include "installer/extract/engine.h"

namespace {

int MappedCodePage = kDefaultCodePage;

std::string CodePageToHost(const std::string& pathBytes) {
    return CodePageToUtf8(pathBytes, MappedCodePage);
}

} // namespace

bool TakeNameOptions(int argc, char** argv, NameOptions* options, std::vector<const char*>* rest) {
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--raw-names") == 0) {
            options->raw = true;
        } else if (std::strcmp(argv[i], "--codepage") == 0) {
            if (i + 1 >= argc || !ParseCodePage(argv[i + 1], options->codePage)) {
                std::fprintf(stderr, "pkgtool: --codepage needs a code page this machine can "
                                     "convert, such as 1251\n");
                return false;
            }
            ++i;
        } else {
            rest->push_back(argv[i]);
        }
    }
    return true;
}

void UseHostNames(const NameOptions& options) {
    MappedCodePage = options.codePage;
    SetHostNameMapping(options.raw ? nullptr : CodePageToHost);
}

bool EnginePath(const std::string& userPath, const NameOptions& options, std::string* out) {
    if (options.raw) {
        *out = userPath;
        return true;
    }
    if (Utf8ToCodePage(userPath, options.codePage, *out)) return true;
    std::fprintf(stderr, "pkgtool: %s: the name cannot be written in code page %d (try --raw-names)\n",
                 userPath.c_str(), options.codePage);
    return false;
}

std::string DisplayName(const std::string& bytes, const NameOptions& options) {
    return options.raw ? bytes : CodePageToUtf8(bytes, options.codePage);
}
