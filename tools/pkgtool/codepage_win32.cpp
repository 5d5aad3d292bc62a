// Code pages on Windows: the host's text is in the ANSI code page, the one the
// command line, the file names and the installer use. Every conversion passes
// through UTF-16 with the system's tables; between the ANSI code page and
// itself there is nothing to convert, and the bytes pass unchanged.
#include <windows.h>

#include <string>

#include "tools/pkgtool/codepage.h"

namespace {

bool IsAnsi(int codePage) { return UINT(codePage) == GetACP(); }

// `bytes` in `codePage` as UTF-16. `strict`: fail on a byte the code page
// does not define, instead of putting the system's replacement in its place.
bool ToWide(const std::string& bytes, UINT codePage, bool strict, std::wstring& out) {
    out.clear();
    if (bytes.empty()) return true;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(size_t(n));
    return MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), n) ==
           n;
}

// UTF-16 into `codePage`. `strict`: fail on a character the code page cannot
// hold, where Windows would otherwise put a near look-alike or '?'.
bool FromWide(const std::wstring& wide, UINT codePage, bool strict, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    // UTF-8 and some other code pages take neither the flag nor the
    // used-default question.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags =
        utf8 ? (strict ? WC_ERR_INVALID_CHARS : 0) : (strict ? WC_NO_BEST_FIT_CHARS : 0);
    BOOL usedDefault = FALSE;
    BOOL* askDefault = strict && !utf8 ? &usedDefault : nullptr;
    int n = WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                                askDefault);
    if (n <= 0) return false;
    out.resize(size_t(n));
    n = WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            askDefault);
    return n == int(out.size()) && !usedDefault;
}

std::string Recode(const std::string& bytes, UINT from, UINT to) {
    std::wstring wide;
    std::string out;
    if (!ToWide(bytes, from, false, wide) || !FromWide(wide, to, false, out)) return bytes;
    return out;
}

} // namespace

int DefaultCodePage() { return int(GetACP()); }

std::string DescribeDefaultCodePage() { return std::to_string(GetACP()) + ", the ANSI code page"; }

const char* HostTextName() { return "text in the ANSI code page"; }

bool CodePageSupported(int codePage) { return codePage > 0 && IsValidCodePage(UINT(codePage)); }

bool HostToCodePage(const std::string& host, int codePage, std::string& out) {
    if (IsAnsi(codePage)) {
        out = host;
        return true;
    }
    std::wstring wide;
    return ToWide(host, CP_ACP, true, wide) && FromWide(wide, UINT(codePage), true, out);
}

std::string CodePageToHost(const std::string& bytes, int codePage) {
    if (IsAnsi(codePage)) return bytes;
    return Recode(bytes, UINT(codePage), CP_ACP);
}

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    return Recode(bytes, UINT(codePage), CP_UTF8);
}

std::string Utf8ToHost(const std::string& utf8) { return Recode(utf8, CP_UTF8, CP_ACP); }

std::string ClipHostText(const std::string& text, size_t columns) {
    std::wstring wide;
    std::string out;
    if (!ToWide(text, CP_ACP, false, wide) || wide.size() <= columns) return text;
    if (columns <= 3) return std::string(columns, '.');
    if (!FromWide(wide.substr(wide.size() - (columns - 3)), CP_ACP, false, out)) return text;
    return "..." + out;
}
