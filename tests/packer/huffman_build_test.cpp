// Code lengths: prefix-free, within the limit, and optimal where the answer is known.
#include <gtest/gtest.h>

#include <random>

#include "packer/huffman_build.h"

namespace {

double KraftSum(const std::vector<uint8_t>& lengths) {
    double sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += 1.0 / double(1u << l);
    return sum;
}

TEST(CodeLengths, KnownCases) {
    struct Case {
        std::vector<uint32_t> freqs;
        int limit;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 15, {0, 0, 0}},
        {{0, 7, 0}, 15, {0, 1, 0}},
        {{1, 1}, 15, {1, 1}},
        {{1, 1, 2}, 15, {2, 2, 1}},
        {{1, 2, 4, 8}, 15, {3, 3, 2, 1}},
        // Fibonacci weights want depth 5; the limit flattens them to a full tree.
        {{1, 1, 2, 3, 5, 8}, 15, {5, 5, 4, 3, 2, 1}},
        {{1, 1, 2, 3, 5, 8}, 3, {3, 3, 3, 3, 2, 2}},
    };
    for (const Case& c : cases) {
        auto got = packer::BuildCodeLengths(c.freqs.data(), int(c.freqs.size()), c.limit);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(CodeLengths, RandomHistogramsStayWithinLimitAndComplete) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        int count = 2 + int(rng() % 300);
        std::vector<uint32_t> freqs(count);
        int used = 0;
        for (auto& f : freqs) {
            // Skewed: many rare symbols force the limit.
            f = (rng() % 3 == 0) ? 0 : uint32_t(1) << (rng() % 24);
            used += f != 0;
        }
        if (used < 2) continue;
        auto lengths = packer::BuildCodeLengths(freqs.data(), count, 15);
        for (int i = 0; i < count; ++i) {
            EXPECT_LE(lengths[i], 15);
            EXPECT_EQ(lengths[i] == 0, freqs[i] == 0);
        }
        EXPECT_DOUBLE_EQ(KraftSum(lengths), 1.0);
    }
}

} // namespace
