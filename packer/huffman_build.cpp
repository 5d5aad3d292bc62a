#include "packer/huffman_build.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>
#include <vector>

namespace packer {

namespace {

// One item of a package-merge list: a leaf (symbol >= 0) or a package of two
// items of the previous list.
struct Item {
    uint64_t weight;
    int symbol;      // leaf symbol, or -1 for a package
    int left, right; // indexes into the previous level's list, for packages
};

// A sort key: the weight above the symbol number.
constexpr int kSymbolBits = 10;
constexpr uint64_t kSymbolMask = (1u << kSymbolBits) - 1;
static_assert(kMaxCodeSymbols <= (1 << kSymbolBits));

// Package-merge over the sorted leaves, for the rare histograms whose plain
// Huffman code is deeper than the limit. Level 1 holds the leaves; each
// further level merges the leaves with the pairs of the level before. The
// 2n-2 lightest items of the last level select how often each leaf is
// counted, which is its depth.
void PackageMerge(const std::vector<Item>& leaves, int maxLength, uint8_t* lengths) {
    const int n = static_cast<int>(leaves.size());
    std::vector<std::vector<Item>> levels(maxLength);
    levels[0] = leaves;
    for (int level = 1; level < maxLength; ++level) {
        const std::vector<Item>& prev = levels[level - 1];
        std::vector<Item>& cur = levels[level];
        cur.reserve(leaves.size() + prev.size() / 2);
        size_t li = 0, pi = 0;
        while (li < leaves.size() || pi + 1 < prev.size()) {
            bool takeLeaf;
            if (pi + 1 >= prev.size())
                takeLeaf = true;
            else if (li >= leaves.size())
                takeLeaf = false;
            else
                takeLeaf = leaves[li].weight <= prev[pi].weight + prev[pi + 1].weight;
            if (takeLeaf) {
                cur.push_back(leaves[li++]);
            } else {
                cur.push_back({prev[pi].weight + prev[pi + 1].weight, -1, static_cast<int>(pi),
                               static_cast<int>(pi + 1)});
                pi += 2;
            }
        }
    }

    // Walk down from the top level: take the first 2n-2 items, count the
    // leaves among them and expand the packages into the level below.
    for (const Item& leaf : leaves) lengths[leaf.symbol] = 0;
    int take = 2 * n - 2;
    for (int level = maxLength - 1; level >= 0 && take > 0; --level) {
        const std::vector<Item>& cur = levels[level];
        int packages = 0;
        for (int i = 0; i < take; ++i) {
            if (cur[i].symbol >= 0)
                ++lengths[cur[i].symbol];
            else
                ++packages;
        }
        // The packages among the first `take` items are exactly the first
        // `packages` pairs of the level below, because both lists are sorted.
        take = 2 * packages;
    }
}

} // namespace

void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
    assert(count <= kMaxCodeSymbols);
    // Leaves sorted by weight, ties by symbol (which keeps the result
    // deterministic): one key holds both, so a plain sort of integers does.
    uint64_t key[kMaxCodeSymbols];
    int n = 0;
    std::memset(lengths, 0, size_t(count));
    const auto add = [&](int i) {
        if (freqs[i] != 0) key[n++] = uint64_t(freqs[i]) << kSymbolBits | uint32_t(i);
    };
    // Most symbols of a small block's histograms are unused: four counts of 0
    // are passed over at once.
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t quad[2];
        std::memcpy(quad, freqs + i, sizeof quad);
        if ((quad[0] | quad[1]) != 0) add(i), add(i + 1), add(i + 2), add(i + 3);
    }
    for (; i < count; ++i) add(i);
    if (n == 0) return;
    if (n == 1) {
        lengths[key[0] & kSymbolMask] = 1;
        return;
    }
    assert((1ll << maxLength) >= n);
    std::sort(key, key + n);

    // Plain Huffman first (two queues over the sorted leaves); most histograms
    // fit the limit, and then it is optimal already.
    uint64_t weight[2 * kMaxCodeSymbols];
    int parent[2 * kMaxCodeSymbols];
    int depth[2 * kMaxCodeSymbols];
    for (int i = 0; i < n; ++i) weight[i] = key[i] >> kSymbolBits;
    int nextLeaf = 0, nextNode = n;
    auto pick = [&](int made) {
        if (nextLeaf < n && (nextNode >= made || weight[nextLeaf] <= weight[nextNode]))
            return nextLeaf++;
        return nextNode++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        int a = pick(made), b = pick(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    int deepest = 0;
    depth[2 * n - 2] = 0;
    for (int i = 2 * n - 3; i >= 0; --i) {
        depth[i] = depth[parent[i]] + 1;
        if (i < n) deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= maxLength) {
        for (int i = 0; i < n; ++i) lengths[key[i] & kSymbolMask] = static_cast<uint8_t>(depth[i]);
        return;
    }
    std::vector<Item> leaves;
    leaves.reserve(n);
    for (int i = 0; i < n; ++i)
        leaves.push_back({key[i] >> kSymbolBits, int(key[i] & kSymbolMask), -1, -1});
    PackageMerge(leaves, maxLength, lengths);
}

std::vector<uint8_t> BuildCodeLengths(const uint32_t* freqs, int count, int maxLength) {
    std::vector<uint8_t> lengths(count, 0);
    BuildCodeLengths(freqs, count, maxLength, lengths.data());
    return lengths;
}

namespace {

// Whether lengths[i..i+7] are all 0: most lengths of a small block's codes
// are, and are then passed over a word at a time.
inline bool EightZeros(const uint8_t* lengths, int i) {
    uint64_t word;
    std::memcpy(&word, lengths + i, sizeof word);
    return word == 0;
}

} // namespace

void CanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    int lengthCount[16] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        if (!EightZeros(lengths, i))
            for (int j = i; j < i + 8; ++j) ++lengthCount[lengths[j] & 15];
    for (; i < count; ++i) ++lengthCount[lengths[i] & 15];
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        next[len] = code;
    }
    const auto codeOf = [&](int k) {
        const int len = lengths[k] & 15;
        return len != 0 ? static_cast<uint16_t>(next[len]++) : uint16_t(0);
    };
    for (i = 0; i + 8 <= count; i += 8) {
        if (EightZeros(lengths, i))
            std::memset(codes + i, 0, 8 * sizeof(codes[0]));
        else
            for (int j = i; j < i + 8; ++j) codes[j] = codeOf(j);
    }
    for (; i < count; ++i) codes[i] = codeOf(i);
}

std::vector<uint16_t> CanonicalCodes(const uint8_t* lengths, int count) {
    std::vector<uint16_t> codes(count, 0);
    CanonicalCodes(lengths, count, codes.data());
    return codes;
}

uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count) {
    uint64_t bits = 0;
    const auto add = [&](int i) { bits += static_cast<uint64_t>(freqs[i]) * lengths[i]; };
    int i = 0;
    for (; i + 8 <= count; i += 8)
        if (!EightZeros(lengths, i))
            for (int j = i; j < i + 8; ++j) add(j);
    for (; i < count; ++i) add(i);
    return bits;
}

} // namespace packer
