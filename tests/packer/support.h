// The package builder tests' own helper: the engine run as the installer runs
// it, with progress, into a folder made first. Files, bytes and scratch
// folders come from tests/support.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/extraction.h"
#include "tests/support/recording_host.h"

namespace support {

// ExtractInit, ExtractPackage with "*.*" into `dest` (with its trailing
// backslash), ExtractRelease; the messages shown, fatal ones marked "fatal: ".
inline std::vector<std::string> Extract(const std::filesystem::path& archive,
                                        const std::filesystem::path& dest) {
    std::filesystem::create_directories(dest);
    RecordingHost host;
    std::vector<std::string> messages = ExtractWith(host, archive.string(), dest.string() + "\\");
    for (const std::string& text : host.Fatal) messages.push_back("fatal: " + text);
    return messages;
}

} // namespace support
