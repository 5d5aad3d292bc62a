// pkgtool extract and pkgtool test: the engine run exactly as the installer
// runs it, with the console as its host.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/console_host.h"
#include "tools/pkgtool/host_names.h"

namespace {

constexpr const char* kExtractUsage =
    "usage: pkgtool extract [--mask MASK] [--progress] [--codepage CP | --raw-names] ARCHIVE DESTDIR\n";
constexpr const char* kTestUsage = "usage: pkgtool test [--codepage CP | --raw-names] ARCHIVE\n";

} // namespace

// Exit status: the fatal status when the engine ended the process; otherwise
// 1 when any message was shown (every selected entry was not extracted) and 0
// when none was.
int RunExtract(int argc, char** argv) {
    const char* mask = "*.*";
    bool progress = false;
    NameOptions names;
    std::vector<const char*> args, positional;
    if (!TakeNameOptions(argc, argv, &names, &args)) return 64;
    for (size_t i = 0; i < args.size(); i++) {
        if (std::strcmp(args[i], "--mask") == 0 && i + 1 < args.size()) mask = args[++i];
        else if (std::strcmp(args[i], "--progress") == 0) progress = true;
        else positional.push_back(args[i]);
    }
    if (positional.size() != 2) {
        std::fputs(kExtractUsage, stderr);
        return 64;
    }
    std::string archive, dest, engineMask;
    if (!EnginePath(positional[0], names, &archive) || !EnginePath(positional[1], names, &dest) ||
        !EnginePath(mask, names, &engineMask))
        return 64;
    // The engine's destination folder ends with a separator.
    if (dest.empty() || (dest.back() != '/' && dest.back() != '\\')) dest += '\\';

    UseHostNames(names);
    ConsoleHost host(progress, names);
    ExtractInit(&host, progress ? 1 : 0);
    ExtractPackage(archive.c_str(), dest.c_str(), engineMask.c_str());
    ExtractRelease(kReleaseBuffers);
    if (progress) std::printf("\n");
    return host.MessageCount() == 0 ? 0 : 1;
}

int RunTest(int argc, char** argv) {
    NameOptions names;
    std::vector<const char*> args;
    if (!TakeNameOptions(argc, argv, &names, &args)) return 64;
    if (args.size() != 1) {
        std::fputs(kTestUsage, stderr);
        return 64;
    }
    std::string archive;
    if (!EnginePath(args[0], names, &archive)) return 64;
    UseHostNames(names);
    ConsoleHost host(false, names);
    ExtractInit(&host, 0);
    ExtractVerifyOnly(true);
    ExtractPackage(archive.c_str(), "", "*.*");
    ExtractVerifyOnly(false);
    ExtractRelease(kReleaseBuffers);
    if (host.MessageCount() == 0) {
        std::printf("all entries verified\n");
        return 0;
    }
    std::printf("%d problem(s) found\n", host.MessageCount());
    return 1;
}
