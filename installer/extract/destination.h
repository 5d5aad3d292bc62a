// What the engine makes in the destination folder, and how every path it makes
// stays inside it: entry names made relative, folders and output files made
// without following a link below the destination folder, and each output file
// written under a temporary name and renamed over the old file only once the
// entry has verified. A small new file (nothing at its name) is held in
// memory instead and made, with an exclusive create, only once its entry has
// verified: a damaged entry leaves nothing, and a verified one costs the
// file system no more than a plain create and write.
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

// Opens the entry's output: a temporary file beside the destination path in
// Engine.OutputFile, or, for a new file of up to kHeldOutputLimit bytes
// (`size`, as the header says) in an existing folder, nothing yet: its bytes
// are held until the entry verifies. Refused, before anything is decoded: a
// path over the limit (a cut path names a different file), a path through a
// link or naming one, and an old file that cannot be replaced. A character
// device is the fatal write error, as writing to it would be. In verify-only
// mode nothing is opened and the answer is yes.
bool OpenEntryOutput(const std::string& dest, bool destFits, uint32_t size);

// Takes the entry's unpacked bytes: writes them to the output file, or holds
// them. An entry that outgrows the limit has its temporary file made then.
void WriteEntryOutput(const uint8_t* buffer, int32_t count);

// Where the next `count` bytes of a held entry go, when they fit: a stored
// copy reads them there, and WriteEntryOutput takes them in place. Null
// when the entry is not held or they do not fit.
uint8_t* HeldOutputSpace(size_t count);

// Ends the output of an extracted entry. A verified entry's held bytes become
// the new file at `dest`, made with an exclusive create that follows no link
// and written at once; a damaged entry's are dropped, and nothing was ever
// made for it. An output file is closed; a verified one replaces the file at
// `dest`, a damaged one is deleted. Until then CurrentOutputName names the
// temporary file (or the new file while its held bytes are written), so a
// fatal error deletes it and an old file stays. False when a verified entry
// could not be made or could not replace the old file (something changed
// after it was checked).
bool FinishEntryOutput(const std::string& dest, bool verified);
