/*
 * Converts byte strings to UTF-16 for the wide Win32 calls; text that cannot be converted becomes
 * an empty string.
 */
#include "installer/shell/win32/tolvane.h"

namespace {

std::wstring ToWide(UINT codePage, const char* text) {
    // Length -1 makes the count include the terminator: "abc" gives 4, and the resize below trims
    // that to 3.
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

} // namespace

std::wstring AnsiToWide(const char* text) { return ToWide(CP_ACP, text); }

std::wstring Utf8ToWide(const char* text) { return ToWide(CP_UTF8, text); }

std::wstring FormatUtf8WithAnsi(const char* utf8Format, const char* ansiText) {
    std::wstring format = Utf8ToWide(utf8Format);
    size_t at = format.find(L"%s");
    if (at == std::wstring::npos) return format;
    return format.replace(at, 2, AnsiToWide(ansiText));
}
