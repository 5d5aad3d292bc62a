// The archive writer: entries in, a package out, in either layout, optionally
// behind a self-extracting stub and split into volumes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packer/encode_method20.h"

namespace packer {

enum class Method { kStore, kMethod15, kMethod20 };

struct SourceEntry;

struct ArchiveOptions {
    Method method = Method::kMethod20;
    int level = 3; // 1..5
    MultimediaChoice multimedia = MultimediaChoice::kAuto;
    bool solid = false;
    uint64_t volumeSize = 0; // 0: one file
    bool numberedVolumes = false;
    std::string sfxStub; // path of a file to put in front, or empty
    bool oldLayout = false;
    // Called now and then with the input bytes done and the total.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Told about an input that is left out (the archive itself, found among
    // the inputs), with a message naming it.
    std::function<void(const std::string& message)> warning;
    // For tests: random valid encoder choices (method 2.0), 0 = off.
    uint64_t randomSeed = 0;
    // For tests: called before each piece read from a source file, with the
    // number of the read (1, or 2 when an entry is read again to be stored)
    // and the offset of the piece.
    std::function<void(const SourceEntry& entry, int read, uint64_t offset)> onRead;
};

// One entry to store. Its data comes from `path`, or from `content` when that
// is set (tests and tools that build data in memory).
struct SourceEntry {
    std::string name; // stored name: relative, backslash separators, 8-bit bytes
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> content;
    bool directory = false;
    uint32_t dosTime = 0;    // MS-DOS date (high 16 bits) and time (low 16 bits)
    uint32_t attributes = 0; // MS-DOS attribute bits
    uint64_t size = 0;
    // The source file's identity (device and inode); inode 0 when unknown.
    uint64_t device = 0;
    uint64_t inode = 0;
    // When the source file was last written, as it was collected (the stamp
    // OpenFileState gives); 0 when unknown.
    int64_t stamp = 0;
};

// Adds `path` (a file, or a folder with everything below it) to `entries`.
// Stored names start with the last component of `path`, except that DIR/.
// adds what DIR holds at the top of the archive. A folder precedes its
// contents, which follow in name order. False with a message in `error` for
// an unreadable path.
bool CollectEntries(const std::string& path, std::vector<SourceEntry>* entries, std::string* error);

// MS-DOS date and time (local time) of a Unix time; before 1980 gives 1980-01-01.
uint32_t DosTime(int64_t unixTime);

// Writes the archive (and its further volumes). On failure returns false with
// a message and leaves no file of the archive behind. `written` receives the
// volume names in order. Stored names must be names Windows can create: no
// device names (CON, AUX.C, ...), none of the characters < > : " | ? * or
// control characters, and no component ending in a dot or a space. An input
// that is the archive itself, one of its volumes or their temporary files is
// left out with a warning.
bool WriteArchive(const std::string& archivePath, const std::vector<SourceEntry>& entries,
                  const ArchiveOptions& options, std::string* error,
                  std::vector<std::string>* written = nullptr);

} // namespace packer
