// Names and texts in packages and in Tolvane.ini are bytes in a Windows code
// page. pkgtool's own side (its command line, the names of the files it reads
// and writes, its console) speaks the host's text: UTF-8 on POSIX, the ANSI
// code page on Windows. pkgtool converts between the two here, at its
// boundary, and nowhere else. codepage_posix.cpp converts with iconv,
// codepage_win32.cpp with the system's own tables.
#pragma once

#include <string>

// The code page stored names and texts are in unless --codepage says
// otherwise. On POSIX 1251, the installer's own language; on Windows the ANSI
// code page, so that names pass through unchanged, as the installer reads them
// there.
int DefaultCodePage();

// The default for a usage text: "1251", or "1252, the ANSI code page".
std::string DescribeDefaultCodePage();

// What host text is, for messages: "UTF-8", or "text in the ANSI code page".
const char* HostTextName();

// Whether this machine can convert to and from `codePage`.
bool CodePageSupported(int codePage);

// Host text into code-page bytes. False when the text is not host text (bytes
// that are not UTF-8 on POSIX) or holds a character the code page cannot hold;
// `out` is then unspecified.
bool HostToCodePage(const std::string& host, int codePage, std::string& out);

// Code-page bytes as host text. A byte the code page leaves undefined becomes
// U+FFFD (on Windows, a character the ANSI code page lacks becomes '?'), so
// every stored name has some readable form.
std::string CodePageToHost(const std::string& bytes, int codePage);

// Code-page bytes as UTF-8 whatever the host, for text that is UTF-8 by
// definition (JSON). Undefined bytes become U+FFFD.
std::string CodePageToUtf8(const std::string& bytes, int codePage);

// One of the engine's fixed texts (UTF-8) as host text, for the console.
std::string Utf8ToHost(const std::string& utf8);

// Host text cut to at most `columns` characters (counted, not bytes) for a
// line redrawn in place: a longer text keeps its end behind "...".
std::string ClipHostText(const std::string& text, size_t columns);

// Reads the value of --codepage: a number such as 1251. False for anything
// else or a code page this machine cannot convert.
bool ParseCodePage(const char* text, int& codePage);
