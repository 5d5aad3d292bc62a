// The extraction engine's public operations.
#pragma once

#include "installer/extract/host.h"

// Stores the owner and the progress flag (non-zero: move progress bar 423),
// builds the CRC table and marks every file as closed.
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
