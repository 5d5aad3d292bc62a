// Small synthetic inputs for the package builder tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corpus {

// Word salad: text-like, with repeats at all distances.
inline std::vector<uint8_t> Text(size_t size, uint32_t seed) {
    static const char* words[] = {"the ",   "window ", "of ",      "codes ",  "and ",     "table ",
                                  "block ", "match ",  "distance ", "length ", "\n",       "literal ",
                                  "a ",     "is ",     "Brevado ",  "Tolvane ", "package ", "setup "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) s += words[rng() % 18];
    s.resize(size);
    return {s.begin(), s.end()};
}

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
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<uint8_t> v;
    v.reserve(frames * channels * bytesPerSample);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            double t = double(i) / 22050.0;
            double x = 0.5 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                       0.25 * std::sin(2 * M_PI * (331.0 + 7.0 * c) * t) + noise(rng);
            if (x > 1) x = 1;
            if (x < -1) x = -1;
            if (bytesPerSample == 1) {
                v.push_back(uint8_t(128 + int(std::lround(x * 120))));
            } else {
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
            bool band = y > height / 3 && y < height / 2;
            double r = 128 + 100 * std::sin(x * 0.02 + y * 0.01);
            double g = 128 + 90 * std::cos(x * 0.015 - y * 0.02);
            double b = 128 + 80 * std::sin((x + y) * 0.01);
            int grain = int(rng() % 5) - 2;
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
        default: {
            // A copy of something earlier: a long match at a random distance.
            if (v.size() > 10) {
                size_t from = rng() % v.size();
                size_t len = std::min(piece, v.size() - from);
                for (size_t i = 0; i < len; ++i) v.push_back(v[from + i]);
            }
        }
        }
    }
    v.resize(size);
    return v;
}

} // namespace corpus
