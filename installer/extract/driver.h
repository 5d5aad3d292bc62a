// The extraction driver's internal operations, visible for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "installer/extract/file_system.h"

// Runs the decoder of the entry over `window`: method 2.0 (with its
// multimedia mode) or method 1.5.
void DecodeEntry(uint8_t* window, bool solid, bool method20);

// Copies the current entry's packed bytes to the output unchanged.
void CopyStoredEntry();

// Creates the new file for `path`: a temporary file in its folder, made with
// an exclusive create that follows no link, named in CurrentOutputName. A
// missing folder is made (with its parents) and the create tried once more.
FILE* CreateOutputFile(const char* path);

// Whether an existing component of `path` after its first `from` bytes, the
// last one included, is a link (a symbolic link, junction or other reparse
// point). Below a missing component nothing exists to be one.
bool PathHasLink(const char* path, size_t from);

// Creates a folder and gives it `attributes`.
MakeDirectoryResult MakeFolder(const char* path, uint32_t attributes);

// Creates every folder named by the text before each separator of `path`;
// below the destination folder it stops at a link.
void CreateParentFolders(const char* path);

// Makes an entry name relative and keeps every path built from it inside the
// destination folder: drops a drive prefix and leading separators, and every
// component made only of dots and spaces (Windows drops trailing dots and
// spaces, so "..  " would reach the parent folder there).
std::string RelativeEntryName(const char* name);
