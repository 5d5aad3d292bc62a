/*
 * Steps a volume name on through the global NextVolumeName, which changes it in place, and checks
 * whether a name has a digit to count.
 */
#include "packer/volume_names.h"

#include <cctype>

#include "installer/format/volume_name.h"

namespace packer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The builder names volumes with the very rule the extractor follows.
std::string NextVolumeName(const std::string& original, bool numericTail) {
    std::string name = original;
    return ::NextVolumeName(name, numericTail) ? name : std::string();
}

bool CanNumberVolumes(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot in a folder name does not count: "v1.2/data" has its dot at 2 but base 5.
    if (dot == std::string::npos || dot < base) return false;
    for (size_t i = base; i < dot; ++i)
        if (IsDigit(name[i])) return true;
    return false;
}

} // namespace packer
