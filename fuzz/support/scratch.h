// A fuzz target's scratch folder under /tmp, made at the first call and
// removed when the process exits. Its name lives in a plain array, which is
// still there when the exit handlers run.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace fuzz {

// `prefix` names the target, e.g. "extract-fuzz"; every call gives the same folder.
inline std::filesystem::path ScratchFolder(const char* prefix) {
    static char name[64];
    static const bool made = [prefix] {
        std::strcpy(name, "/tmp/");
        std::strncat(name, prefix, sizeof name - 16);
        std::strcat(name, "-XXXXXX");
        if (!mkdtemp(name)) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(name, ec);
        });
        return true;
    }();
    (void)made;
    return std::filesystem::path(name);
}

} // namespace fuzz
