// The engine's module-level state: one instance per process, not re-entrant.
#pragma once

#include <cstdint>
#include <cstdio>

#include "installer/extract/constants.h"
#include "installer/extract/host.h"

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
    uint8_t* TempBuffer = nullptr; // prefix search or stored copy
    // Decode and judge every entry without creating folders or files.
    bool VerifyOnly = false;

    // Per-entry input and output.
    uint32_t PackedLeft = 0;       // packed bytes still unread in this volume
    bool ContinuesInNext = false;  // the entry goes on in the next volume
    int64_t BytesWritten = 0;
    uint32_t RunningChecksum = 0;
};

extern EngineState Engine;

// Path of the output file being written, the temporary file beside the
// destination path; empty when none is. The fatal-error clean-up deletes it.
// Room for the temporary name beside a destination path of the full length.
inline constexpr size_t kMaxOutputName = kMaxDestPath + 16;
extern char CurrentOutputName[kMaxOutputName + 1];
// The decoders' sliding window, allocated per archive opening.
extern uint8_t* UnpackWindow;

// Opens Engine.ArchiveName for reading into Reader.ArchiveFile; names over the
// length limit are not opened.
bool OpenArchiveFile();
// Closes the archive file; a failing close is fatal.
void CloseArchiveFile();
