// The extraction engine's public face: everything a program needs to unpack,
// test or list a package. The engine reaches the user only through the host
// (host.h), which is part of this face.
#pragma once

#include <cstdint>
#if !defined(_WIN32)
#include <string>
#endif

#include "installer/extract/host.h"

// ---------------------------------------------------------------------------
// Extraction

// Stores the owner and the progress flag (non-zero: report each entry's
// progress through the owner's SetProgressBar), builds the CRC table and marks
// every file as closed.
void ExtractInit(ExtractHost* owner, int progressFlag);

// Unpacks the entries of `archiveName` selected by `mask` into `destFolder`,
// which ends with a backslash. Problems are reported through the owner;
// fatal ones end the process.
void ExtractPackage(const char* archiveName, const char* destFolder, const char* mask);

// Flag bits for ExtractRelease.
enum : int {
    kReleaseBuffers = 1, // free the window, the buffers and the lists
    kReleaseFiles = 2,   // close open files, delete the partly written output
};
void ExtractRelease(int flags);

// With `on`, the next ExtractPackage decodes and judges every entry but
// creates no folder and writes no file (a package test).
void ExtractVerifyOnly(bool on);

// ---------------------------------------------------------------------------
// Listing: the headers of every volume, read without decoding anything.
// Names are the engine's byte strings, as stored (slashes made backslashes).

// A volume that holds an archive; its entries follow.
struct ListedVolume {
    const char* Name;
    bool OldLayout; // the layout of version 1.3
    bool Solid;
};

// One entry, or one part of an entry that spans volumes, as its header says.
struct ListedEntry {
    const char* Name;
    const char* VolumeName;
    uint32_t UnpackedSize; // of the whole entry
    uint32_t PackedSize;   // of this part
    uint8_t Method;        // the method byte: '0' stored, any other compressed
    uint8_t UnpackVersion;
    uint16_t Flags;    // the entry flags
    uint32_t Checksum; // of the unpacked data, as stored
    uint32_t Attributes;
    bool Stored; // the data is stored without compression
    bool Folder; // a folder entry
};

// How a listing ended.
enum ListStatus {
    kListComplete,         // every volume was read to its end
    kListCannotOpen,       // the archive itself cannot be opened
    kListVolumeMissing,    // a later volume cannot be opened
    kListNotAnArchive,     // a volume holds no archive
    kListCutHeader,        // a volume ends inside a header: cut short
    kListNoNextVolumeName, // the naming rule has no name for the next volume
};

class ListVisitor {
public:
    virtual ~ListVisitor() = default;
    virtual void OnVolume(const ListedVolume& volume) = 0;
    virtual void OnEntry(const ListedEntry& entry) = 0;
    // The listing stops before its end; `volumeName` is the volume concerned
    // (for kListNoNextVolumeName the one whose successor has no name).
    virtual void OnProblem(ListStatus status, const char* volumeName) = 0;
};

// Walks the headers of `archiveName` and of every volume after it as long as
// an entry goes on in the next one, calling `visitor` for each volume and
// each entry. No host is needed and nothing is written.
ListStatus ExtractList(const char* archiveName, ListVisitor* visitor);

// ---------------------------------------------------------------------------
// Names on a POSIX host

#if !defined(_WIN32)
// How the engine's path bytes become the host's names, after the separators
// are mapped. A POSIX tool whose users name files in UTF-8 sets the code-page
// conversion here; by default (null) the bytes are the names.
using HostNameMapping = std::string (*)(const std::string& pathBytes);
void SetHostNameMapping(HostNameMapping mapping);
#endif
