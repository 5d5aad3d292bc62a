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

// Canonical codes: those of one length are consecutive in symbol order, each
// length's first code follows the last of the length below, shifted. Sparse
// lengths of many counts, so that runs of unused symbols fall on and off the
// word boundaries the code skips them by.
TEST(CodeLengths, CanonicalCodesInSymbolOrder) {
    std::mt19937 rng(9);
    for (int count : {1, 7, 8, 9, 16, 23, 298, 374}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint32_t> freqs(count);
            for (auto& f : freqs) f = rng() % 4 == 0 ? 1 + rng() % 1000 : 0;
            const auto lengths = packer::BuildCodeLengths(freqs.data(), count, 15);
            const auto codes = packer::CanonicalCodes(lengths.data(), count);
            uint32_t next[16] = {}, code = 0, perLength[16] = {};
            for (uint8_t l : lengths) ++perLength[l];
            perLength[0] = 0;
            for (int l = 1; l < 16; ++l) next[l] = code = (code + perLength[l - 1]) << 1;
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE(testing::Message() << count << " symbols, symbol " << i);
                EXPECT_EQ(codes[i], lengths[i] ? next[lengths[i]]++ : 0u);
            }
        }
    }
}

} // namespace
