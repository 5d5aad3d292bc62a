// Names and texts in packages and in Tolvane.ini are bytes in a Windows code
// page; on Linux the user's names are UTF-8. pkgtool converts between the two
// here, at its boundary, and nowhere else.
#pragma once

#include <string>

// The installer's own language: Russian names are stored in code page 1251.
inline constexpr int kDefaultCodePage = 1251;

// Whether this machine can convert to and from `codePage`.
bool CodePageSupported(int codePage);

// UTF-8 text into code-page bytes. False when the text is not UTF-8 or holds a
// character the code page cannot hold; `out` is then unspecified.
bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string& out);

// Code-page bytes into UTF-8. A byte the code page leaves undefined becomes
// U+FFFD, so every stored name has some readable form.
std::string CodePageToUtf8(const std::string& bytes, int codePage);

// Reads the value of --codepage: a number such as 1251. False for anything
// else or a code page this machine cannot convert.
bool ParseCodePage(const char* text, int& codePage);
