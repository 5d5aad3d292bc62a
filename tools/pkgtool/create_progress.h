// What pkgtool create tells a person while it packs: on a terminal, a bar on
// standard error with the input bytes done of the total, the speed and the
// time left, redrawn in place; at the end one summary line on standard output
// (entries, bytes in and out, their ratio, the time taken). Nothing of it
// with --quiet, and no bar where no one watches (a pipe, a file).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CreateProgress {
public:
    explicit CreateProgress(bool quiet);

    // The packer's progress: input bytes done of the total to pack.
    void Update(uint64_t done, uint64_t total);

    // A warning from the packer, on its own line; each one tells of an input
    // left out.
    void Warn(const std::string& message);

    // Takes the bar off the screen; called once the packer is done.
    void End();

    // The summary line, for the volumes `written` (their names in order) made
    // from `entries` inputs.
    void Summarize(size_t entries, const std::vector<std::string>& written) const;

private:
    void Draw(uint64_t done, uint64_t total);
    void Erase();

    bool quiet_;
    bool bar_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_{};
    size_t lineLength_ = 0; // of the bar on the screen, 0 when none is
    int percent_ = -1;
    uint64_t bytesIn_ = 0;
    size_t skipped_ = 0;
};
