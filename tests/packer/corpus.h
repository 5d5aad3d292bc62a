// Inputs for the package builder tests: synthetic data of several kinds and
// real files from this machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace corpus {

using Bytes = std::vector<uint8_t>;

// Word salad: text-like, with repeats at all distances.
inline std::vector<uint8_t> Text(size_t size, uint32_t seed) {
    // The pick below is rng() % 18, so this table must keep exactly 18 entries: a shorter one
    // would be read past its end, and words beyond the eighteenth would never be chosen.
    static const char* words[] = {"the ",     "window ",  "of ",    "codes ",    "and ",
                                  "table ",   "block ",   "match ", "distance ", "length ",
                                  "\n",       "literal ", "a ",     "is ",       "Brevado ",
                                  "Tolvane ", "package ", "setup "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) s += words[rng() % 18];
    // The last word may overshoot, so it is cut to give exactly `size` bytes.
    s.resize(size);
    return {s.begin(), s.end()};
}

// Keeps the low eight bits of one generator draw per byte, so equal seeds give equal bytes and a
// longer result begins with the shorter one.
inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Interleaved PCM: `channels` tracks of sine tones with a little noise,
// `bytesPerSample` bytes per sample, little-endian.
inline std::vector<uint8_t> Pcm(size_t frames, int channels, int bytesPerSample, uint32_t seed) {
    std::mt19937 rng(seed);
    // The standard fixes the output of mt19937 but not the algorithm of this distribution, so the
    // samples for one seed can differ between standard libraries.
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<uint8_t> v;
    v.reserve(frames * channels * bytesPerSample);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            double t = double(i) / 22050.0;
            double x = 0.5 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                       0.25 * std::sin(2 * M_PI * (331.0 + 7.0 * c) * t) + noise(rng);
            // The tones reach at most 0.75 together, but the noise has no bound; clamping
            // guarantees that the integer scaling below stays in range.
            if (x > 1) x = 1;
            if (x < -1) x = -1;
            if (bytesPerSample == 1) {
                // One-byte samples are unsigned and centred on 128, spanning 8 to 248.
                v.push_back(uint8_t(128 + int(std::lround(x * 120))));
            } else {
                // Wider samples are signed, and full scale grows by 256 per extra byte: 30000 for
                // two bytes, 7680000 for three, 1966080000 for four, which still fits int32_t. The
                // shift requires bytesPerSample to be at least 2 here.
                int32_t s = int32_t(std::lround(x * 30000.0 * (1 << (8 * (bytesPerSample - 2)))));
                for (int b = 0; b < bytesPerSample; ++b) v.push_back(uint8_t(s >> (8 * b)));
            }
        }
    }
    return v;
}

// An uncompressed 24-bit picture: smooth colour fields with a little grain
// and a flat band, row after row.
inline std::vector<uint8_t> Picture(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Both comparisons are strict and use integer division: a height of 90 gives a band
            // over rows 31 to 44.
            bool band = y > height / 3 && y < height / 2;
            double r = 128 + 100 * std::sin(x * 0.02 + y * 0.01);
            double g = 128 + 90 * std::cos(x * 0.015 - y * 0.02);
            double b = 128 + 80 * std::sin((x + y) * 0.01);
            // Grain runs from -2 to 2 and is shared by the three channels of a pixel. It is drawn
            // inside the band too, so every pixel uses one draw.
            int grain = int(rng() % 5) - 2;
            // Channels are stored blue, green, red, with no padding at the end of a row.
            v.push_back(band ? 200 : uint8_t(int(b) + grain));
            v.push_back(band ? 40 : uint8_t(int(g) + grain));
            v.push_back(band ? 90 : uint8_t(int(r) + grain));
        }
    }
    return v;
}

// Text with occasional runs and binary patches, over the given size.
inline std::vector<uint8_t> Mixed(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        size_t piece = 1 + rng() % 5000;
        switch (rng() % 4) {
        case 0: {
            // The nested generator gets its seed from this one, so the whole mixture still follows
            // from the single `seed`.
            auto t = Text(piece, rng());
            v.insert(v.end(), t.begin(), t.end());
            break;
        }
        case 1: v.insert(v.end(), piece, uint8_t(rng())); break;
        case 2: {
            auto n = Noise(piece / 8 + 1, rng());
            v.insert(v.end(), n.begin(), n.end());
            break;
        }
        // With ten bytes or fewer nothing is appended, and the loop simply draws again.
        default: {
            // A copy of something earlier: a long match at a random distance.
            if (v.size() > 10) {
                size_t from = rng() % v.size();
                // The source stops at the old end of the data, so this copy never overlaps itself:
                // at size 1000 with `from` 900, a piece of 500 shrinks to 100.
                size_t len = std::min(piece, v.size() - from);
                // Bytes go one by one because vector's range insert must not be given iterators
                // into the same vector.
                for (size_t i = 0; i < len; ++i) v.push_back(v[from + i]);
            }
        }
        }
    }
    v.resize(size);
    return v;
}

// A mixture that gives every kind of method 1.5 step something to do: runs,
// short and far repeats, text-like words and random stretches.
inline Bytes MixedSteps(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    static const char* kWords[] = {"the ", "package ", "window ", "install ", "folder ", "a ",
                                   "of ",  "and ",     "setup ",  "\r\n",     "file ",   "data "};
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        switch (rng() % 7) {
        case 0:
            // Three runs in four are zeros; the others repeat a random byte.
            b.insert(b.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4 ? 0 : rng()));
            break;
        case 1:
            for (int i = 0, k = 5 + rng() % 40; i < k; ++i) {
                const char* w = kWords[rng() % std::size(kWords)];
                b.insert(b.end(), w, w + std::char_traits<char>::length(w));
            }
            break;
        case 2:
        case 3:
            if (b.size() > 8) {
                // Copy from a random earlier place: near, middle or far.
                const size_t reach =
                    std::min<size_t>(b.size(), (rng() % 3 == 0) ? 65535 : (rng() % 2 ? 256 : 8000));
                // The distance back is 1 to `reach`, and `reach` is capped at the current size, so
                // the subtraction cannot wrap below zero.
                const size_t from = b.size() - 1 - rng() % reach;
                const size_t len = 2 + rng() % ((rng() % 4) ? 12 : 300);
                // Length may exceed distance, in which case the loop rereads bytes it has just
                // written: distance 1 and length 5 repeat the last byte five times.
                for (size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
            }
            break;
        case 4:
            for (int i = 0, k = 1 + rng() % 64; i < k; ++i)
                b.push_back(static_cast<uint8_t>(rng()));
            break;
        case 5:
            for (int i = 0, k = 16 + rng() % 200; i < k; ++i)
                b.push_back(static_cast<uint8_t>('a' + rng() % 26));
            break;
        default: {
            const uint8_t period = static_cast<uint8_t>(1 + rng() % 9);
            // The remainder is taken before the multiplication, so period 3 yields 0, 37, 74, 0,
            // 37 and so on. With period 9 the last step is 296, which wraps to 40.
            for (int i = 0, k = 20 + rng() % 400; i < k; ++i)
                b.push_back(static_cast<uint8_t>(i % period * 37));
        }
        }
    }
    b.resize(n);
    return b;
}

// Returns at most `limit` bytes from the start of the file. A file that cannot be opened gives an
// empty result, not an error.
inline Bytes ReadFile(const std::filesystem::path& p, size_t limit = SIZE_MAX) {
    std::ifstream f(p, std::ios::binary);
    Bytes b;
    char buf[65536];
    while (b.size() < limit) {
        f.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limit - b.size())));
        // The byte count decides, not the stream state: a short final read sets the fail bit yet
        // still delivers data that must be kept.
        if (f.gcount() <= 0) break;
        b.insert(b.end(), buf, buf + f.gcount());
    }
    return b;
}

// Regular, readable files under `dir` (not compressed ones), sorted by name.
inline std::vector<std::filesystem::path> FilesUnder(const std::string& dir, size_t minSize,
                                                     size_t count) {
    std::vector<std::filesystem::path> all;
    std::error_code ec;
    // The error code overload does not throw on a missing or unreadable directory; it yields the
    // end iterator, so the result is empty.
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        // is_regular_file follows links, so links to regular files need the separate test to be
        // left out.
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        const auto ext = it->path().extension();
        if (ext == ".gz" || ext == ".xz" || ext == ".bz2") continue;
        if (it->file_size(e2) < minSize) continue;
        all.push_back(it->path());
    }
    // Directory iteration order is unspecified; sorting makes the selection repeatable while the
    // tree is unchanged.
    std::sort(all.begin(), all.end());
    std::vector<std::filesystem::path> picked;
    if (all.empty()) return picked;
    for (size_t i = 0; i < count && i < all.size(); ++i)
        picked.push_back(all[i * all.size() / count]);
    return picked;
}

// Text from /usr/share/doc, concatenated up to `limit` bytes.
inline Bytes DocText(size_t limit) {
    Bytes b;
    for (const auto& p : FilesUnder("/usr/share/doc", 4096, 64)) {
        // ReadFile never exceeds the remaining room and the loop stops once it is used up, so this
        // subtraction cannot wrap. The result is shorter than `limit` when the chosen files hold
        // less.
        const Bytes f = ReadFile(p, limit - b.size());
        b.insert(b.end(), f.begin(), f.end());
        if (b.size() >= limit) break;
    }
    return b;
}

// Slices of programs under /usr/bin.
inline std::vector<Bytes> Binaries(size_t count, size_t slice) {
    std::vector<Bytes> out;
    // Each slice is the beginning of a file, at most `slice` bytes long. The list is empty when no
    // file qualifies.
    for (const auto& p : FilesUnder("/usr/bin", 16384, count)) out.push_back(ReadFile(p, slice));
    return out;
}

} // namespace corpus
