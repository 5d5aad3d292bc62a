// How names cross between a package and this machine for the reading
// commands (extract, list, test): the engine works on the package's code-page
// bytes throughout, and the names become UTF-8 at the file-system boundary and
// on the console. With raw names the stored bytes are the host names.
#pragma once

#include <string>

#include "tools/pkgtool/codepage.h"

struct NameOptions {
    int codePage = kDefaultCodePage;
    bool raw = false;
};

// Reads --codepage CP and --raw-names at argv[*i] (advancing *i past a value).
// Returns 1 when the option was one of these, 0 when it is another one, -1
// for a bad code page (with a message on standard error).
int ParseNameOption(int argc, char** argv, int* i, NameOptions* options);

// Makes the engine's file-system boundary turn code-page names into UTF-8 (or
// leave them as they are with raw names).
void UseHostNames(const NameOptions& options);

// A path the user gave (UTF-8) as the engine's bytes. False, with a message on
// standard error, when the code page cannot hold it.
bool EnginePath(const std::string& userPath, const NameOptions& options, std::string* out);

// Stored name bytes for the console.
std::string DisplayName(const std::string& bytes, const NameOptions& options);
