// How names cross between a package and this machine for the reading
// commands (extract, list, test): the engine works on the package's code-page
// bytes throughout, and the names become UTF-8 at the file-system boundary and
// on the console. With raw names the stored bytes are the host names.
#pragma once

#include <string>
#include <vector>

#include "tools/pkgtool/codepage.h"

struct NameOptions {
    int codePage = kDefaultCodePage;
    bool raw = false;
};

// Takes --codepage CP and --raw-names out of the arguments; the others are
// left in `rest` in their order. False, with a message on standard error, for
// a code page this machine cannot convert.
bool TakeNameOptions(int argc, char** argv, NameOptions* options, std::vector<const char*>* rest);

// Makes the engine's file-system boundary turn code-page names into UTF-8 (or
// leave them as they are with raw names).
void UseHostNames(const NameOptions& options);

// A path the user gave (UTF-8) as the engine's bytes. False, with a message on
// standard error, when the code page cannot hold it.
bool EnginePath(const std::string& userPath, const NameOptions& options, std::string* out);

// Stored name bytes for the console.
std::string DisplayName(const std::string& bytes, const NameOptions& options);
