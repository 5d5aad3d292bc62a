// The sub-commands of pkgtool. Each Run function takes the arguments after
// its own name and returns the process exit status; each Usage function
// prints the command's usage and options to `to` (standard output when asked
// for with --help, standard error after a usage error).
#pragma once

#include <cstdio>

// The exit status of a usage error, the same for every command.
inline constexpr int kUsageStatus = 64;

// Whether `arg`, where a name is due, is an option the command does not know
// (it starts with '-' and is not "-"); says so on standard error. A name that
// starts with '-' goes after "--".
inline bool RefuseUnknownOption(const char* command, const char* arg) {
    if (arg[0] != '-' || arg[1] == '\0') return false;
    std::fprintf(stderr, "pkgtool %s: unknown option %s\n", command, arg);
    return true;
}

int RunExtract(int argc, char** argv);
int RunList(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunCreate(int argc, char** argv);
int RunSettings(int argc, char** argv);

void ExtractUsage(std::FILE* to);
void ListUsage(std::FILE* to);
void TestUsage(std::FILE* to);
void CreateUsage(std::FILE* to);
void SettingsUsage(std::FILE* to);
