// Code pages on POSIX: the host's text is UTF-8, converted with iconv, whose
// names for the Windows code pages are "CP" and the number.
#include "tools/pkgtool/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

// The installer's own language: Russian names are stored in code page 1251.
constexpr int kInstallerCodePage = 1251;

std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

// Runs one whole conversion. `undefinedAs`: text put in place of an input
// byte the source encoding cannot read (empty: such a byte fails the call).
bool Convert(const char* to, const char* from, const std::string& in, std::string& out,
             const std::string& undefinedAs) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        if (undefinedAs.empty()) {
            ok = false;
            break;
        }
        out += undefinedAs;
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    return ok;
}

} // namespace

int DefaultCodePage() { return kInstallerCodePage; }

std::string DescribeDefaultCodePage() { return std::to_string(kInstallerCodePage); }

const char* HostTextName() { return "UTF-8"; }

bool CodePageSupported(int codePage) {
    if (codePage <= 0) return false;
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

bool HostToCodePage(const std::string& host, int codePage, std::string& out) {
    return Convert(IconvName(codePage).c_str(), "UTF-8", host, out, "");
}

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    std::string out;
    if (!Convert("UTF-8", IconvName(codePage).c_str(), bytes, out, "\xEF\xBF\xBD")) return bytes;
    return out;
}

std::string CodePageToHost(const std::string& bytes, int codePage) {
    return CodePageToUtf8(bytes, codePage);
}

std::string Utf8ToHost(const std::string& utf8) { return utf8; }

std::string ClipHostText(const std::string& text, size_t columns) {
    // Characters begin at the bytes that are not UTF-8 continuation bytes.
    auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    size_t count = 0;
    for (char c : text) count += starts(c);
    if (count <= columns) return text;
    if (columns <= 3) return std::string(columns, '.');
    size_t keep = columns - 3, at = text.size();
    while (at > 0 && keep > 0) {
        --at;
        if (starts(text[at])) --keep;
    }
    return "..." + text.substr(at);
}
