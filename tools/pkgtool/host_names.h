// How names cross between a package and this machine for the reading
// commands (extract, list, test). The engine works on its path bytes
// throughout. On POSIX those are the package's code-page bytes, and the names
// become UTF-8 at the engine's file-system boundary and on the console. On
// Windows they are ANSI bytes handed to the system as they are, as in the
// installer, so extract names files by their stored bytes and only the shown
// names are converted. With raw names the stored bytes are the host names.
// host_names_posix.cpp and host_names_win32.cpp hold what differs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/pkgtool/codepage.h"

struct NameOptions {
    int codePage = DefaultCodePage();
    bool raw = false;
};

// Takes --codepage CP and --raw-names out of the arguments; the others are
// left in `rest` in their order, and so is everything from a "--" on. False, with a message on
// standard error, for a code page this machine cannot convert.
bool TakeNameOptions(int argc, char** argv, NameOptions* options, std::vector<const char*>* rest);

// The lines of a usage text that explain --codepage and --raw-names.
void PrintNameOptions(std::FILE* to);

// Whether extract can name files by these options here. False, with a message
// on standard error, when it cannot (on Windows, a code page that is not the
// ANSI one: the files would not bear the names shown).
bool CanNameFiles(const NameOptions& options);

// Makes the engine's file-system boundary turn code-page names into host
// names (or leave them as they are with raw names).
void UseHostNames(const NameOptions& options);

// A path the user gave (host text) as the engine's bytes. False, with a
// message on standard error, when the code page cannot hold it.
bool EnginePath(const std::string& userPath, const NameOptions& options, std::string* out);

// The code page of the engine's path bytes: those of the archive and its
// volumes, and destination paths.
int EnginePathCodePage(const NameOptions& options);

// Stored name bytes for the console.
std::string DisplayName(const std::string& bytes, const NameOptions& options);

// The engine's path bytes (a volume, a destination path) for the console.
std::string DisplayPath(const std::string& bytes, const NameOptions& options);
