// The command-line tail handed to the program's entry: the command line
// without the program name.
#pragma once

// A line that begins with a double quote loses everything up to and
// including the next double quote (nothing when there is none); any other
// line loses everything up to its first space. Then any spaces are skipped.
const char* CommandLineTail(const char* line);
