// Inputs for the method 1.5 encoder tests: synthetic data of several kinds and
// real files from this machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace corpus15 {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// A mixture that gives every kind of step something to do: runs, short and
// far repeats, text-like words and random stretches.
inline Bytes Mixed(size_t n, uint32_t seed) {
    // Each round appends one randomly chosen kind of piece; the kinds differ in length, so the
    // loop runs until `n` is reached or passed.
    std::mt19937 rng(seed);
    static const char* kWords[] = {"the ", "package ", "window ", "install ", "folder ", "a ", "of ",
                                   "and ", "setup ", "\r\n", "file ", "data "};
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        switch (rng() % 7) {
        // A run of 1 to 300 equal bytes: zero three times out of four, otherwise a random value.
        case 0: b.insert(b.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4 ? 0 : rng())); break;
        case 1:
            for (int i = 0, k = 5 + rng() % 40; i < k; ++i) {
                const char* w = kWords[rng() % std::size(kWords)];
                b.insert(b.end(), w, w + std::char_traits<char>::length(w));
            }
            break;
        case 2:
        case 3:
            // A repeat needs earlier data. With 8 bytes or fewer this round adds nothing and the
            // loop draws again.
            if (b.size() > 8) {
                // Copy from a random earlier place: near, middle or far.
                const size_t reach = std::min<size_t>(b.size(), (rng() % 3 == 0) ? 65535 : (rng() % 2 ? 256 : 8000));
                // `reach` is at most the size so far, so `from` stays between 0 and the last byte.
                const size_t from = b.size() - 1 - rng() % reach;
                // Three times out of four the length is 2 to 13, otherwise 2 to 301.
                const size_t len = 2 + rng() % ((rng() % 4) ? 12 : 300);
                // Copied byte by byte because the source may run into bytes just appended:
                // starting at the last byte with length 5 repeats that byte five times.
                for (size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
            }
            break;
        case 4:
            for (int i = 0, k = 1 + rng() % 64; i < k; ++i) b.push_back(static_cast<uint8_t>(rng()));
            break;
        case 5:
            for (int i = 0, k = 16 + rng() % 200; i < k; ++i) b.push_back(static_cast<uint8_t>('a' + rng() % 26));
            break;
        default: {
            const uint8_t period = static_cast<uint8_t>(1 + rng() % 9);
            // A ramp that restarts every `period` bytes: period 3 gives 0, 37, 74, 0, 37 and so
            // on, period 1 gives only zeros.
            for (int i = 0, k = 20 + rng() % 400; i < k; ++i) b.push_back(static_cast<uint8_t>(i % period * 37));
        }
        }
    }
    // The last piece usually overshoots, so the excess is cut off.
    b.resize(n);
    return b;
}

// Reads in blocks of up to 64 KB and stops at `limit` or at the first read that delivers nothing.
// A file that cannot be opened therefore gives an empty result.
inline Bytes ReadFile(const std::filesystem::path& p, size_t limit = SIZE_MAX) {
    std::ifstream f(p, std::ios::binary);
    Bytes b;
    char buf[65536];
    while (b.size() < limit) {
        f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limit - b.size())));
        if (f.gcount() <= 0) break;
        b.insert(b.end(), buf, buf + f.gcount());
    }
    return b;
}

// Regular, readable files under `dir` (not compressed ones), sorted by name.
inline std::vector<std::filesystem::path> FilesUnder(const std::string& dir, size_t minSize, size_t count) {
    std::vector<std::filesystem::path> all;
    std::error_code ec;
    // A directory that cannot be opened yields the end iterator at once, and so an empty list.
    // Queries about single files use their own error code, so that a failing one does not end the
    // walk.
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        const auto ext = it->path().extension();
        if (ext == ".gz" || ext == ".xz" || ext == ".bz2") continue;
        if (it->file_size(e2) < minSize) continue;
        all.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice below depend only on which files
    // exist.
    std::sort(all.begin(), all.end());
    std::vector<std::filesystem::path> picked;
    if (all.empty()) return picked;
    // Spreads the picks over the sorted list instead of taking its head: 10 files and a count of 4
    // give indexes 0, 2, 5 and 7.
    for (size_t i = 0; i < count && i < all.size(); ++i) picked.push_back(all[i * all.size() / count]);
    return picked;
}

// Text from /usr/share/doc, concatenated up to `limit` bytes.
inline Bytes DocText(size_t limit) {
    Bytes b;
    for (const auto& p : FilesUnder("/usr/share/doc", 4096, 64)) {
        // Each read is limited to the room left, so the total cannot exceed `limit`.
        const Bytes f = ReadFile(p, limit - b.size());
        b.insert(b.end(), f.begin(), f.end());
        if (b.size() >= limit) break;
    }
    return b;
}

// Slices of programs under /usr/bin.
inline std::vector<Bytes> Binaries(size_t count, size_t slice) {
    // Takes up to `slice` bytes from the start of each file. Fewer than `count` entries come back
    // when the directory has too few large files.
    std::vector<Bytes> out;
    for (const auto& p : FilesUnder("/usr/bin", 16384, count)) out.push_back(ReadFile(p, slice));
    return out;
}

} // namespace corpus15
