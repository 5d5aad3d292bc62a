#include "packer/huffman_build.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace packer {

namespace {

// One item of a package-merge list: a leaf (symbol >= 0) or a package of two
// items of the previous list.
struct Item {
    uint64_t weight;
    int symbol;      // leaf symbol, or -1 for a package
    int left, right; // indexes into the previous level's list, for packages
};

} // namespace

std::vector<uint8_t> BuildCodeLengths(const uint32_t* freqs, int count, int maxLength) {
    std::vector<uint8_t> lengths(count, 0);
    std::vector<int> used;
    for (int i = 0; i < count; ++i)
        if (freqs[i] != 0) used.push_back(i);
    const int n = static_cast<int>(used.size());
    if (n == 0) return lengths;
    if (n == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    assert((1ll << maxLength) >= n);

    // Leaves sorted by weight; ties by symbol keep the result deterministic.
    std::vector<Item> leaves;
    leaves.reserve(n);
    for (int s : used) leaves.push_back({freqs[s], s, -1, -1});
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const Item& a, const Item& b) { return a.weight < b.weight; });

    // Plain Huffman first (two queues over the sorted leaves); most histograms
    // fit the limit, and then it is optimal already.
    {
        std::vector<uint64_t> weight(2 * n - 1);
        std::vector<int> parent(2 * n - 1, -1);
        for (int i = 0; i < n; ++i) weight[i] = leaves[i].weight;
        int nextLeaf = 0, nextNode = n;
        auto pick = [&](int made) {
            if (nextLeaf < n && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) return nextLeaf++;
            return nextNode++;
        };
        for (int made = n; made < 2 * n - 1; ++made) {
            int a = pick(made), b = pick(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        std::vector<int> depth(2 * n - 1, 0);
        int deepest = 0;
        for (int i = 2 * n - 3; i >= 0; --i) {
            depth[i] = depth[parent[i]] + 1;
            if (i < n) deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= maxLength) {
            for (int i = 0; i < n; ++i) lengths[leaves[i].symbol] = static_cast<uint8_t>(depth[i]);
            return lengths;
        }
    }

    // Too deep: package-merge. Level 1 holds the leaves; each further level merges the
    // leaves with the pairs of the level before. The 2n-2 lightest items of
    // the last level select how often each leaf is counted, which is its depth.
    std::vector<std::vector<Item>> levels(maxLength);
    levels[0] = leaves;
    for (int level = 1; level < maxLength; ++level) {
        const std::vector<Item>& prev = levels[level - 1];
        std::vector<Item>& cur = levels[level];
        cur.reserve(leaves.size() + prev.size() / 2);
        size_t li = 0, pi = 0;
        while (li < leaves.size() || pi + 1 < prev.size()) {
            bool takeLeaf;
            if (pi + 1 >= prev.size()) takeLeaf = true;
            else if (li >= leaves.size()) takeLeaf = false;
            else takeLeaf = leaves[li].weight <= prev[pi].weight + prev[pi + 1].weight;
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
    std::vector<int> depth(count, 0);
    int take = 2 * n - 2;
    for (int level = maxLength - 1; level >= 0 && take > 0; --level) {
        const std::vector<Item>& cur = levels[level];
        int packages = 0;
        for (int i = 0; i < take; ++i) {
            if (cur[i].symbol >= 0) ++depth[cur[i].symbol];
            else ++packages;
        }
        // The packages among the first `take` items are exactly the first
        // `packages` pairs of the level below, because both lists are sorted.
        take = 2 * packages;
    }
    for (int s : used) lengths[s] = static_cast<uint8_t>(depth[s]);
    return lengths;
}

std::vector<uint16_t> CanonicalCodes(const uint8_t* lengths, int count) {
    int lengthCount[16] = {};
    for (int i = 0; i < count; ++i) ++lengthCount[lengths[i] & 15];
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint16_t> codes(count, 0);
    for (int i = 0; i < count; ++i) {
        int len = lengths[i] & 15;
        if (len != 0) codes[i] = static_cast<uint16_t>(next[len]++);
    }
    return codes;
}

uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count) {
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i) bits += static_cast<uint64_t>(freqs[i]) * lengths[i];
    return bits;
}

} // namespace packer
