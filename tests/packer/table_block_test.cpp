// Table blocks: the planner's bits against a plain reference search that
// weighs every run length of every symbol at every position, the way the
// planner's queues and stretch tables must reproduce.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "installer/format/method_tables.h"
#include "packer/huffman_build.h"
#include "packer/table_block.h"

namespace {

struct RunSymbol {
    int symbol;
    int shortest, longest, extraBits;
};
const RunSymbol kRuns[] = {
    {kPreRepeatPrev, 3, 6, 2},
    {kPreZerosShort, 3, 10, 3},
    {kPreZerosLong, 11, 138, 7},
};

// The cheapest coding of target[] against base[] for the pre-code costs
// `cost`: the symbols it uses, counted into `freqs`.
void ReferenceChoose(const std::vector<uint8_t>& target, const std::vector<uint8_t>& base,
                     const uint32_t* cost, uint32_t* freqs) {
    const int count = int(target.size());
    std::vector<uint32_t> best(count + 1, 0);
    std::vector<int> symbol(count), length(count);
    for (int i = count - 1; i >= 0; --i) {
        const int plain = (target[i] - base[i]) & 15;
        best[i] = cost[plain] + best[i + 1];
        symbol[i] = plain;
        length[i] = 1;
        for (const RunSymbol& r : kRuns) {
            for (int n = r.shortest; n <= r.longest && i + n <= count; ++n) {
                bool fits = true;
                for (int k = 0; k < n && fits; ++k) {
                    if (r.symbol == kPreRepeatPrev)
                        fits = i > 0 && target[i + k] == target[i - 1];
                    else
                        fits = target[i + k] == 0;
                }
                if (!fits) break;
                const uint32_t c = cost[r.symbol] + r.extraBits + best[i + n];
                if (c < best[i]) best[i] = c, symbol[i] = r.symbol, length[i] = n;
            }
        }
    }
    for (int i = 0; i < count; i += length[i]) ++freqs[symbol[i]];
}

// Bits of a table block made the planner's way: a first search with guessed
// costs, a second with the pre-code that the first gives.
uint32_t ReferenceBits(const std::vector<uint8_t>& target, const std::vector<uint8_t>& base,
                       int headerBits) {
    uint32_t cost[kPreCodeCount];
    for (int s = 0; s < kPreCodeCount; ++s) cost[s] = s == 0 ? 2 : 5;
    uint32_t freqs[kPreCodeCount] = {};
    uint8_t lengths[kPreCodeCount] = {};
    for (int pass = 0; pass < 2; ++pass) {
        std::fill(freqs, freqs + kPreCodeCount, 0);
        ReferenceChoose(target, base, cost, freqs);
        packer::BuildCodeLengths(freqs, kPreCodeCount, kMaxCodeLength, lengths);
        for (int s = 0; s < kPreCodeCount; ++s) cost[s] = lengths[s] != 0 ? lengths[s] : 15;
    }
    uint32_t bits = headerBits + 4 * kPreCodeCount;
    for (int s = 0; s < kPreCodeCount; ++s) {
        uint32_t extra = 0;
        for (const RunSymbol& r : kRuns)
            if (r.symbol == s) extra = r.extraBits;
        bits += freqs[s] * (lengths[s] + extra);
    }
    return bits;
}

// Lengths with stretches of zeros and of repeated values of every size the
// run symbols care about, including stretches longer than one long run.
std::vector<uint8_t> Lengths(std::mt19937& rng, int count) {
    std::vector<uint8_t> v;
    while (int(v.size()) < count) {
        const int kind = int(rng() % 4);
        const int run = kind == 0 ? 1 + int(rng() % 300) : 1 + int(rng() % 12);
        const uint8_t value = kind <= 1 ? 0 : uint8_t(1 + rng() % 15);
        for (int k = 0; k < run && int(v.size()) < count; ++k)
            v.push_back(kind == 3 ? uint8_t(1 + rng() % 15) : value);
    }
    return v;
}

TEST(TableBlock, PlansAsCheapAsTheReferenceSearch) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const bool multimedia = round % 3 == 1;
        const int channels = multimedia ? 1 + int(rng() % kMaxChannels) : 0;
        const int count = multimedia ? kAudioCodeCount * channels : kTableLengthCount;
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<uint8_t> target = Lengths(rng, count);
        const int headerBits = multimedia ? 4 : 2;

        packer::TableHistory none;
        none.defined = 0;
        const uint32_t absolute = packer::WriteTableBlock(
            nullptr, multimedia, channels, target.data(), count, &none, packer::kForceAbsolute);
        EXPECT_EQ(absolute, ReferenceBits(target, std::vector<uint8_t>(count, 0), headerBits));

        // Differences to saved lengths that agree with the new ones in places.
        packer::TableHistory saved;
        packer::ResetTableHistory(&saved);
        std::vector<uint8_t> base = Lengths(rng, count);
        for (int i = 0; i < count; ++i)
            if (rng() % 2) base[i] = target[i];
        std::copy(base.begin(), base.end(), saved.saved);
        const uint32_t delta = packer::WriteTableBlock(nullptr, multimedia, channels, target.data(),
                                                       count, &saved, packer::kForceDelta);
        EXPECT_EQ(delta, ReferenceBits(target, base, headerBits));
    }
}

} // namespace
