// pkgtool extract and pkgtool test: the engine run exactly as the installer
// runs it, with the console as its host.
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/extract/engine.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/console_host.h"

int RunExtract(int argc, char** argv) {
    const char* mask = "*.*";
    bool progress = false;
    const char* positional[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--mask") == 0 && i + 1 < argc) mask = argv[++i];
        else if (std::strcmp(argv[i], "--progress") == 0) progress = true;
        else if (count < 2) positional[count++] = argv[i];
        else count = 3;
    }
    if (count != 2) {
        std::fprintf(stderr, "usage: pkgtool extract [--mask MASK] [--progress] ARCHIVE DESTDIR\n");
        return 64;
    }
    // The engine's destination folder ends with a separator.
    std::string dest = positional[1];
    if (dest.empty() || (dest.back() != '/' && dest.back() != '\\')) dest += '\\';

    ConsoleHost host(progress);
    ExtractInit(&host, progress ? 1 : 0);
    ExtractPackage(positional[0], dest.c_str(), mask);
    ExtractRelease(kReleaseBuffers);
    if (progress) std::printf("\n");
    return 0;
}

int RunTest(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: pkgtool test ARCHIVE\n");
        return 64;
    }
    ConsoleHost host(false);
    ExtractInit(&host, 0);
    ExtractVerifyOnly(true);
    ExtractPackage(argv[0], "", "*.*");
    ExtractVerifyOnly(false);
    ExtractRelease(kReleaseBuffers);
    if (host.MessageCount() == 0) {
        std::printf("all entries verified\n");
        return 0;
    }
    std::printf("%d problem(s) found\n", host.MessageCount());
    return 1;
}
