// pkgtool: the command-line face of the extraction engine, and the package
// builder.
#include <cstdio>
#include <cstring>

#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/system.h"

#ifndef PKGTOOL_VERSION
#define PKGTOOL_VERSION "unknown"
#endif

namespace {

// Both function pointers belong to one command: run gets only the arguments after the command's
// name, so its argv[0] is the first option or operand, and its result becomes the exit status.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    void (*usage)(std::FILE* to);
    const char* summary;
};

// Dispatch, help and the command list all read this table; the row order is the order users see.
constexpr Command kCommands[] = {
    {"extract", RunExtract, ExtractUsage, "unpack a package exactly as the installer does"},
    {"list", RunList, ListUsage, "list the entries of a package and its volumes"},
    {"test", RunTest, TestUsage, "decode and check every entry, writing nothing"},
    {"create", RunCreate, CreateUsage, "build a package from files and folders"},
    {"settings", RunSettings, SettingsUsage, "write a Tolvane.ini"},
};

const Command* FindCommand(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: pkgtool COMMAND [options] ...\n"
                     "       pkgtool help [COMMAND] | pkgtool COMMAND --help | pkgtool --version\n"
                     "Commands:\n");
    // Names are padded to ten columns, so "settings" gets two spaces after it; a name of ten or
    // more would touch its summary.
    for (const Command& c : kCommands) std::fprintf(to, "  %-10s%s\n", c.name, c.summary);
    std::fprintf(to, "Each command's options: pkgtool help COMMAND.\n");
}

int UsageError() {
    Usage(stderr);
    return kUsageStatus;
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Whether a command's arguments ask for its usage: --help among its options,
// before a "--" that ends them.
bool AsksForHelp(int argc, char** argv) {
    // Stopping at "--" keeps operands out of the search: "create -- --help" runs the command.
    for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (IsHelp(argv[i])) return true;
    return false;
}

// pkgtool help [COMMAND]
int Help(int argc, char** argv) {
    if (argc == 0) {
        Usage(stdout);
        return 0;
    }
    // Two or more names give null just as an unknown name does, so both end in the usage error.
    const Command* c = argc == 1 ? FindCommand(argv[0]) : nullptr;
    if (!c) return UsageError();
    c->usage(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before any output, since the usage and error texts below already need the prepared
    // console.
    PrepareConsole();
    if (argc < 2) return UsageError();
    const char* name = argv[1];
    if (std::strcmp(name, "--version") == 0) {
        std::printf("pkgtool %s\n", PKGTOOL_VERSION);
        return 0;
    }
    // "pkgtool help list" arrives in Help as argc 1 with argv[0] "list".
    if (std::strcmp(name, "help") == 0 || IsHelp(name)) return Help(argc - 2, argv + 2);
    const Command* c = FindCommand(name);
    if (!c) {
        std::fprintf(stderr, "pkgtool: unknown command %s\n", name);
        return UsageError();
    }
    // Checked before run, so a request for help wins over bad options and the command does no
    // work.
    if (AsksForHelp(argc - 2, argv + 2)) {
        c->usage(stdout);
        return 0;
    }
    return c->run(argc - 2, argv + 2);
}
