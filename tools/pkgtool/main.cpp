// pkgtool: the native command-line face of the extraction engine, and the
// package builder.
#include <cstdio>
#include <cstring>

#include "tools/pkgtool/commands.h"

static int Usage() {
    std::fprintf(stderr,
                 "usage: pkgtool extract [--mask MASK] [--progress] [--codepage CP | --raw-names] ARCHIVE DESTDIR\n"
                 "       pkgtool list [--codepage CP | --raw-names] ARCHIVE\n"
                 "       pkgtool test [--codepage CP | --raw-names] ARCHIVE\n"
                 "       pkgtool create [options] ARCHIVE PATH...\n"
                 "       pkgtool settings [options] FILE\n");
    return 64;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "extract") == 0) return RunExtract(argc - 2, argv + 2);
    if (std::strcmp(cmd, "list") == 0) return RunList(argc - 2, argv + 2);
    if (std::strcmp(cmd, "test") == 0) return RunTest(argc - 2, argv + 2);
    if (std::strcmp(cmd, "create") == 0) return RunCreate(argc - 2, argv + 2);
    if (std::strcmp(cmd, "settings") == 0) return RunSettings(argc - 2, argv + 2);
    return Usage();
}
