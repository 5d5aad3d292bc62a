// What pkgtool asks of its operating system beyond the C++ library: whether a
// stream is a person's terminal, a console that shows the program's text, and
// a file's size. system_posix.cpp and system_win32.cpp answer.
#pragma once

#include <cstdint>
#include <cstdio>

// Whether `stream` is a terminal a person watches: progress bars are drawn
// there and nowhere else (not in a pipe, a file or the null device).
bool IsTerminal(std::FILE* stream);

// The width of the terminal `stream` is, in columns; 80 when it cannot tell.
int TerminalColumns(std::FILE* stream);

// Called once at the start. On Windows a console shows bytes in its own
// (OEM) code page, while pkgtool writes ANSI text: the console is switched to
// the ANSI code page for the run and back at the end. Nothing on POSIX.
void PrepareConsole();

// The size of the file at `path` (host text), or -1 when it cannot be read.
int64_t FileSize(const char* path);
