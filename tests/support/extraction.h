// The engine run as the installer runs it: ExtractInit, ExtractPackage and
// ExtractRelease with kReleaseBuffers, reporting to a recording host.
#pragma once

#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "tests/support/recording_host.h"

// Returns the messages `host` was shown.
inline std::vector<std::string> ExtractWith(RecordingHost& host, const std::string& archive,
                                            const std::string& dest, const char* mask = "*.*",
                                            int progressFlag = 1) {
    ExtractInit(&host, progressFlag);
    ExtractPackage(archive.c_str(), dest.c_str(), mask);
    ExtractRelease(kReleaseBuffers);
    return host.Messages;
}

// Every entry, without progress; the messages shown.
inline std::vector<std::string> ExtractAll(const std::string& archive, const std::string& dest) {
    RecordingHost host;
    return ExtractWith(host, archive, dest, "*.*", 0);
}
