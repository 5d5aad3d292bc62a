// What the engine makes in the destination folder, and how every path it makes
// stays inside it: entry names made relative, folders and output files made
// without following a link below the destination folder, and each output file
// written under a temporary name and renamed over the old file only once the
// entry has verified.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "installer/extract/file_system.h"

// Makes an entry name relative and keeps every path built from it inside the
// destination folder: drops a drive prefix and leading separators, and every
// component made only of dots and spaces (Windows drops trailing dots and
// spaces, so "..  " would reach the parent folder there).
std::string RelativeEntryName(const char* name);

// Creates a folder and gives it `attributes`.
MakeDirectoryResult MakeFolder(const char* path, uint32_t attributes);

// Creates every folder named by the text before each separator of `path`;
// below the destination folder it stops at a link.
void CreateParentFolders(const char* path);

// Creates the new file for `path`: a temporary file in its folder, made with
// an exclusive create that follows no link, named in CurrentOutputName (or a
// file without a name in that folder, known by that name; see
// CreateReplacementFile). A missing folder is made (with its parents) and the
// create tried once more.
FILE* CreateOutputFile(const char* path);

// A folder entry: made with its stored attributes, its missing parents first.
// A folder that cannot be made, whose path is over the limit (`destFits`
// false), or that is a link or lies below one, is passed over silently.
void MakeFolderEntry(const std::string& dest, bool destFits, uint32_t attributes);

// Opens the entry's output file into Engine.OutputFile: a temporary file
// beside the destination path. Refused, before anything is decoded: a path
// over the limit (a cut path names a different file), a path through a link
// or naming one, and an old file that cannot be replaced. A character device
// is the fatal write error, as writing to it would be. In verify-only mode
// nothing is opened and the answer is yes.
bool OpenEntryOutput(const std::string& dest, bool destFits);

// Closes the output file of an extracted entry; a verified one replaces the
// file at `dest`, a damaged one is deleted. Until then CurrentOutputName names
// the temporary file, so a fatal error deletes it and the old file stays.
// False when a verified entry could not replace the old file (it changed
// after it was checked).
bool FinishEntryOutput(const std::string& dest, bool verified);
