/*
 * Sorts the options about names out of a command line and converts engine bytes into text for the
 * console. TakeNameOptions fills the NameOptions that the two display functions later read; raw
 * names bypass their conversion.
 */
#include "tools/pkgtool/host_names.h"

#include <cstring>

bool TakeNameOptions(int argc, char** argv, NameOptions* options, std::vector<const char*>* rest) {
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0) {
            // The "--" is passed on too, because the command's own parser needs it to tell options
            // from names.
            rest->insert(rest->end(), argv + i, argv + argc);
            break;
        }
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

void PrintNameOptions(std::FILE* to) {
    std::fprintf(to,
                 "  --codepage CP   code page of the names stored in the package (default %s)\n"
                 "  --raw-names     the stored bytes as they are, without conversion\n",
                 DescribeDefaultCodePage().c_str());
}

std::string DisplayName(const std::string& bytes, const NameOptions& options) {
    return options.raw ? bytes : CodePageToHost(bytes, options.codePage);
}

// Paths may be in another code page than stored names: on Windows they stay in the default one
// whatever --codepage says.
std::string DisplayPath(const std::string& bytes, const NameOptions& options) {
    return options.raw ? bytes : CodePageToHost(bytes, EnginePathCodePage(options));
}
