// Fatal errors: failures of the machine itself (memory, writes, closing files)
// and a solid set opened at a later volume end the whole process.
#pragma once

enum FatalErrorCode {
    kFatalNoMemory = 8,
    kFatalWrite = 2,
    kFatalClose = 6,
    kFatalWrongVolume = -1,
};

// Process exit statuses that go with the codes.
enum : int {
    kExitNoMemory = 8,
    kExitWrite = 5,
    kExitClose = 2,
    kExitWrongVolume = 2,
};

// The text shown for a code, for the user; empty for a code without one.
const char* FatalErrorText(int code);

// Closes files, deletes the partly written output file, releases the buffers,
// tells the host and ends the process with `exitStatus`.
[[noreturn]] void FatalExit(int code, int exitStatus);
