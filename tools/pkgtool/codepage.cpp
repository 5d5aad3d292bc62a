#include "tools/pkgtool/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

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

bool CodePageSupported(int codePage) {
    if (codePage <= 0) return false;
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string& out) {
    return Convert(IconvName(codePage).c_str(), "UTF-8", utf8, out, "");
}

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    std::string out;
    if (!Convert("UTF-8", IconvName(codePage).c_str(), bytes, out, "\xEF\xBF\xBD")) return bytes;
    return out;
}

bool ParseCodePage(const char* text, int& codePage) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 65535) return false;
    codePage = int(value);
    return CodePageSupported(codePage);
}
