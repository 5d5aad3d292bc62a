// The settings file's boundary with the platform: a low-level file handle
// over the file's raw bytes. Files are opened in binary mode on every system;
// the text-mode rules (CR LF reads as LF, 0x1A ends the file, LF is written
// as CR LF) are applied by settings.cpp and nowhere else, so the same bytes
// read the same everywhere.
#pragma once

#include <cstddef>

// Read-only; a negative handle when the file does not open.
int OpenSettingsBytes(const char* fileName);
// Write-only, created if absent, truncated, readable and writable by the
// user; a negative handle when it cannot be created.
int CreateSettingsBytes(const char* fileName);
// Up to `size` bytes into `buffer`: the count, 0 at the end, negative on an
// error.
long ReadSettingsBytes(int handle, void* buffer, size_t size);
// Up to `size` bytes from `data`: the count written, negative on an error.
long WriteSettingsBytes(int handle, const void* data, size_t size);
// Back to the first byte, for the next lookup.
void RewindSettingsBytes(int handle);
void CloseSettingsBytes(int handle);
