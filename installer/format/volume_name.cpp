/*
 * Derives the file name of the next archive volume from the current one, editing the string in
 * place. NextVolumeName first settles the extension, then hands the dot's position to one of two
 * counters: the digits before the dot or the extension itself. CanNumberVolumes tests whether a
 * name suits the first.
 */
#include "installer/format/volume_name.h"

#include "installer/format/layout.h"

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Extensions compare without regard to case (ASCII letters only, as every
// name comparison of the engine).
bool SameExtension(const std::string& ext, const char* what) {
    size_t i = 0;
    for (; i < ext.size() && what[i]; ++i) {
        char a = ext[i], b = what[i];
        if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
        if (a != b) return false;
    }
    // Both must end together, so "ex" does not match "exe".
    return i == ext.size() && what[i] == '\0';
}

// Numeric tail: the nearest digit left of the dot counts up, carrying leftwards;
// a carry out of the leading digit inserts a '1'.
bool IncrementNumericTail(std::string& name, size_t dot) {
    size_t i = dot;
    while (i > 0 && !IsDigit(name[i - 1])) i--;
    if (i == 0) return false;
    size_t pos = i - 1;
    for (;;) {
        if (name[pos] != '9') {
            name[pos]++;
            return true;
        }
        // A nine wraps and carries: "vol99.rar" becomes "vol90", "vol00", then "vol100.rar".
        name[pos] = '0';
        if (pos == 0 || !IsDigit(name[pos - 1])) {
            name.insert(pos, 1, '1');
            return true;
        }
        pos--;
    }
}

// Extension counter: "pkg" -> "p00" -> "p01" ... ; "r99" -> "s00"; "999" -> "A00".
void IncrementExtension(std::string& name, size_t dot) {
    size_t e = dot + 1;
    if (name.size() >= e + 3 && IsDigit(name[e + 1]) && IsDigit(name[e + 2])) {
        // The first character takes the carry like a digit but may be a letter, so "r99" gives
        // "s00".
        for (size_t k = e + 2;; k--) {
            if (name[k] != '9') {
                name[k]++;
                return;
            }
            if (k == e) {
                name[k] = 'A';
                return;
            }
            name[k] = '0';
        }
    }
    // Needs at least one extension character, which NextVolumeName ensures by replacing an empty
    // extension; "rar" becomes "r00".
    name.erase(e + 1);
    name += "00";
}

} // namespace

// Returns false only when numericTail finds no digit; the extension may already have been changed
// by then. "setup1.exe" gives "setup2.rar" with numericTail, "setup1.r00" without.
bool NextVolumeName(std::string& name, bool numericTail) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        dot = name.size();
        name += '.';
        name += kDefaultArchiveExtension;
    } else {
        std::string ext = name.substr(dot + 1);
        if (ext.empty() || SameExtension(ext, "exe") || SameExtension(ext, "sfx")) {
            name.erase(dot + 1);
            name += kDefaultArchiveExtension;
        }
    }
    if (numericTail) return IncrementNumericTail(name, dot);
    IncrementExtension(name, dot);
    return true;
}

bool CanNumberVolumes(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot before the base name belongs to a folder, as in "v1.2/data".
    if (dot == std::string::npos || dot < base) return false;
    for (size_t i = base; i < dot; ++i)
        if (IsDigit(name[i])) return true;
    return false;
}
