#include "packer/volume_names.h"

#include <cctype>

namespace packer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SameExtension(const std::string& ext, const char* want) {
    size_t i = 0;
    for (; want[i] != 0; ++i)
        if (i >= ext.size() || std::tolower(static_cast<unsigned char>(ext[i])) != want[i]) return false;
    return i == ext.size();
}

} // namespace

std::string NextVolumeName(const std::string& original, bool numericTail) {
    std::string name = original;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        dot = name.size();
        name += ".rar";
    } else {
        std::string ext = name.substr(dot + 1);
        if (ext.empty() || SameExtension(ext, "exe") || SameExtension(ext, "sfx")) name = name.substr(0, dot + 1) + "rar";
    }
    if (numericTail) {
        // The nearest digit left of the dot counts up, carrying leftwards; a
        // carry out of the leading digit inserts a '1'.
        size_t i = dot;
        while (i > 0 && !IsDigit(name[i - 1])) --i;
        if (i == 0) return std::string();
        size_t at = i - 1;
        for (;;) {
            if (name[at] != '9') {
                ++name[at];
                break;
            }
            name[at] = '0';
            if (at > 0 && IsDigit(name[at - 1])) {
                --at;
                continue;
            }
            name.insert(name.begin() + at, '1');
            break;
        }
        return name;
    }
    // The extension counts: its second and third characters as two digits,
    // carrying into the first, which goes from '9' to 'A'.
    std::string ext = name.substr(dot + 1);
    if (ext.size() >= 3 && IsDigit(ext[1]) && IsDigit(ext[2])) {
        if (++ext[2] > '9') {
            ext[2] = '0';
            if (++ext[1] > '9') {
                ext[1] = '0';
                if (ext[0] == '9') ext[0] = 'A';
                else ++ext[0];
            }
        }
    } else {
        ext = ext.substr(0, 1) + "00";
    }
    return name.substr(0, dot + 1) + ext;
}

bool CanNumberVolumes(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < base) return false;
    for (size_t i = base; i < dot; ++i)
        if (IsDigit(name[i])) return true;
    return false;
}

} // namespace packer
