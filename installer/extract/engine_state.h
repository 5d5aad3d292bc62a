// The engine's module-level state: one instance per process, not re-entrant.
// Everything the engine keeps between calls is defined in engine_state.cpp,
// or named after the table with the reason it lives elsewhere.
//
// state                        written by                    read by                   lives
// ---------------------------  ----------------------------  ------------------------
// --------------- Engine.Owner, .ProgressFlag  ExtractInit                   every report to next
// Init Engine.VerifyOnly            ExtractVerifyOnly             driver, destination,      until
// changed
//                                                            packed_io
// Engine.ArchiveName           ExtractPackage, ExtractList,  OpenArchiveFile, the      per run,
// then
//                              the search for a first        volume prompt, listing    per volume
//                              volume, MakeNextVolumeName
// Engine.DestFolder            ExtractPackage                driver, destination       per run
// Engine.ArchiveDrive          ExtractPackage                ContinueInNextVolume      per run
// MaskList                     ExtractPackage; the driver    EntrySelected,            per run, to
//                              zeroes .UsedCount at          AllNamedMasksDone ExtractRelease each
//                              opening
// ArchiveList                  ExtractPackage                the driver's loop         one call
// Reader.ArchiveFile           Open/CloseArchiveFile         archive, packed_io,       per opening
//                                                            volume                    and volume
// Reader.Format, .Archive,     LocateArchive                 driver, volume, listing   per opening
//   .Solid, .ChecksumKind                                                              and volume
// Reader.File, .Name, .Block,  NextBlock; the driver makes   driver, packed_io,        per entry
// part
//   .CutHeader, positions      .Name relative                volume, listing
// UnpackWindow                 the driver, at each opening   the decoders              per opening
// Engine.TempBuffer            LocateArchive's search,       ExtractRelease (frees it  within the
// call
//                              CopyStoredEntry               on a fatal exit)
// Engine.OutputFile,           destination (opens, closes)   WriteUnpackedBytes,       per entry
//   CurrentOutputName                                        ExtractRelease
// Engine.HeldOutput, .HeldSize destination (holds, writes)   destination,              per entry,
//   .Holding, .OutputLost,                                   ExtractRelease (frees,    the buffer
//   .HeldPath                                                drops)                    per run
// Engine.PackedLeft,           the driver per entry,         ReadPackedBytes, driver   per entry,
// over
//   .ContinuesInNext           ContinueInNextVolume,                                   its volumes
//                              ReadPackedBytes
// Engine.BytesWritten,         the driver per entry,         the driver (judges),      per entry
//   .RunningChecksum           WriteUnpackedBytes            the progress bar
//
// Elsewhere, each for a reason:
// - RemainingUnpackedSize and SkipWrite (declared by the decoders' contract,
//   installer/decode/packed_io.h; set by the driver per entry, counted down by
//   the decoders): defined in packed_io.cpp with ReadPackedBytes, so that the
//   packed I/O in memory of the decoder tests replaces all of them together.
// - The CRC table (checksum.cpp): built by ExtractInit, read-only afterwards.
// - The POSIX file-system boundary's record (file_system_posix.cpp), a matter
//   of that boundary only: the host-name mapping (set by SetHostNameMapping,
//   for the whole process) and the destination folder's host form mapped
//   with it; what the kernel allows (found at first use); the folder the
//   last walk opened (kept for the next paths in it, closed by
//   CloseOpenFolders at the end of ExtractPackage) and what the last link
//   check found at its path (to the existing-file check and the create of
//   that path); the output file made without a name (to its rename or
//   removal); the path of the file last made with a name (to its removal).
// - The temporary-name generator (destination.cpp): seeded once per process,
//   so that names vary from run to run; nothing else reads it.
// - The decoders' DecoderState (installer/decode): kept for the whole run, so
//   that a solid stream goes on from entry to entry.
// Not module-level: the counters of one ExtractPackage call and of one archive
// opening live in the driver's own records.
#pragma once

#include <cstdint>
#include <cstdio>

#include "installer/extract/archive.h"
#include "installer/extract/constants.h"
#include "installer/extract/host.h"
#include "installer/extract/names.h"

struct EngineState {
    ExtractHost* Owner = nullptr;
    int ProgressFlag = 0;
    // The current archive or volume name, rewritten in place from volume to
    // volume. Room beyond the 271-character limit lets a name grow before the
    // limit refuses it.
    char ArchiveName[kMaxArchiveName + 64] = {};
    char DestFolder[kMaxDestPath + 1] = {};
    int ArchiveDrive = 0; // A = 0, for the removable-drive test
    FILE* OutputFile = nullptr;
    // A new file's bytes held until its entry verifies (destination.h), and
    // its path; OutputLost when the file could not be made after all.
    uint8_t* HeldOutput = nullptr; // kHeldOutputLimit bytes, kept for the run
    size_t HeldSize = 0;
    bool Holding = false;
    bool OutputLost = false;
    char HeldPath[kMaxDestPath + 1] = {};
    uint8_t* TempBuffer = nullptr; // prefix search or stored copy
    // Decode and judge every entry without creating folders or files.
    bool VerifyOnly = false;

    // Per-entry input and output.
    uint32_t PackedLeft = 0;      // packed bytes still unread in this volume
    bool ContinuesInNext = false; // the entry goes on in the next volume
    int64_t BytesWritten = 0;
    uint32_t RunningChecksum = 0;
};

extern EngineState Engine;

// The archive reader's state between calls (archive.h has its record).
extern ArchiveReader Reader;

// The masks that select entries, and the archives to process.
extern MaskListState MaskList;
extern NameList ArchiveList;

// Path of the output file being written, the temporary file beside the
// destination path (on POSIX it may be a file without a name, known by this
// one); empty when none is. The fatal-error clean-up deletes it.
// Room for the temporary name beside a destination path of the full length.
inline constexpr size_t kMaxOutputName = kMaxDestPath + 16;
extern char CurrentOutputName[kMaxOutputName + 1];

// The decoders' sliding window, allocated per archive opening.
extern uint8_t* UnpackWindow;
