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

void ExtractUsage(std::FILE* to) {
    std::fprintf(
        to, "usage: pkgtool extract [--mask MASK] [--progress] [--codepage CP | --raw-names]\n"
            "                       ARCHIVE DESTDIR\n"
            "Unpacks ARCHIVE (and the volumes after it) into DESTDIR exactly as the installer\n"
            "does; each message the installer would show goes to standard error as one line.\n"
            "  --mask MASK     only the entries whose stored name matches MASK (* and ?;\n"
            "                  default *.*, every entry)\n"
            "  --progress      a bar for each entry on a terminal, else one line per entry\n");
    PrintNameOptions(to);
    std::fprintf(
        to, "Exit status: 0 every selected entry came out and no message was shown; 1 after\n"
            "any message (a missing or damaged archive, a checksum error, a file that could\n"
            "not be made); 2 a file could not be closed, or a solid set was opened at a later\n"
            "volume; 5 write error; 8 out of memory; 64 usage error.\n");
}

void TestUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pkgtool test [--codepage CP | --raw-names] ARCHIVE\n"
                 "Decodes and checks every entry of ARCHIVE and its volumes; writes nothing.\n");
    PrintNameOptions(to);
    std::fprintf(to,
                 "Exit status: 0 every entry verified; 1 after any message (a missing or damaged\n"
                 "archive, a checksum error); 2 a file could not be closed, or a solid set was\n"
                 "opened at a later volume; 8 out of memory; 64 usage error.\n");
}

// Exit status: the fatal status when the engine ended the process; otherwise
// 1 when any message was shown (every selected entry was not extracted) and 0
// when none was.
int RunExtract(int argc, char** argv) {
    // This default goes through EnginePath below just like a mask from the user.
    const char* mask = "*.*";
    bool progress = false;
    NameOptions names;
    std::vector<const char*> args, positional;
    // Takes the name options out first but leaves a "--" in `args`, so the loop below still sees
    // where the options end.
    if (!TakeNameOptions(argc, argv, &names, &args)) return kUsageStatus;
    for (size_t i = 0; i < args.size(); i++) {
        const char* a = args[i];
        if (std::strcmp(a, "--") == 0) {
            positional.insert(positional.end(), args.begin() + i + 1, args.end());
            break;
        }
        // A --mask without a value after it fails this test and falls through to the checks below.
        if (std::strcmp(a, "--mask") == 0 && i + 1 < args.size()) {
            mask = args[++i];
        } else if (std::strcmp(a, "--progress") == 0) {
            progress = true;
        } else if (RefuseUnknownOption("extract", a)) {
            ExtractUsage(stderr);
            return kUsageStatus;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        ExtractUsage(stderr);
        return kUsageStatus;
    }
    // Asked only here and not in RunTest, because only extract creates files whose names have to
    // match the ones shown.
    if (!CanNameFiles(names)) return kUsageStatus;
    std::string archive, dest, engineMask;
    // The mask is converted along with the two paths because the engine compares it with stored
    // names, which are bytes and not host text.
    if (!EnginePath(positional[0], names, &archive) || !EnginePath(positional[1], names, &dest) ||
        !EnginePath(mask, names, &engineMask))
        return kUsageStatus;
    // The engine's destination folder ends with a separator.
    if (dest.empty() || (dest.back() != '/' && dest.back() != '\\')) dest += '\\';

    // Has to come before ExtractPackage, since the engine opens the archive and creates files
    // through the mapping set here.
    UseHostNames(names);
    ConsoleHost host(progress, names);
    // The engine is handed a pointer to this local host, so `host` must stay alive until the
    // engine has finished with it.
    ExtractInit(&host, progress ? 1 : 0);
    ExtractPackage(archive.c_str(), dest.c_str(), engineMask.c_str());
    ExtractRelease(kReleaseBuffers);
    host.EndProgressLine();
    // What went wrong reaches this function through the messages the host has counted; the calls
    // above are not asked for a status.
    return host.MessageCount() == 0 ? 0 : 1;
}

int RunTest(int argc, char** argv) {
    NameOptions names;
    std::vector<const char*> args;
    if (!TakeNameOptions(argc, argv, &names, &args)) return kUsageStatus;
    // "test -- ARCHIVE" is the only form with a "--" that is accepted. It skips the option check,
    // so an archive whose name starts with a dash can be tested.
    const bool named = args.size() == 2 && std::strcmp(args[0], "--") == 0;
    if (named) args.erase(args.begin());
    // The order of the tests matters: args[0] is looked at only once exactly one argument is known
    // to be there.
    if (args.size() != 1 || (!named && RefuseUnknownOption("test", args[0]))) {
        TestUsage(stderr);
        return kUsageStatus;
    }
    std::string archive;
    if (!EnginePath(args[0], names, &archive)) return kUsageStatus;
    UseHostNames(names);
    ConsoleHost host(false, names);
    ExtractInit(&host, 0);
    // The switch is on just around the one ExtractPackage call and must be turned off again, or it
    // could carry over into a later extraction in the same process. The destination is empty
    // because nothing is written, and the mask selects every entry.
    ExtractVerifyOnly(true);
    ExtractPackage(archive.c_str(), "", "*.*");
    ExtractVerifyOnly(false);
    ExtractRelease(kReleaseBuffers);
    // Here the verdict goes to standard output, while a wrong command line is answered on standard
    // error.
    if (host.MessageCount() == 0) {
        std::printf("all entries verified\n");
        return 0;
    }
    std::printf("%d problem(s) found\n", host.MessageCount());
    return 1;
}
