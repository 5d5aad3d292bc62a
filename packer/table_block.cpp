#include "packer/table_block.h"

#include <cstring>

#include "packer/huffman_build.h"

namespace packer {

namespace {

struct PreSymbol {
    uint8_t symbol;
    uint8_t extra; // run length minus the symbol's base
};

// Longest run each pre-code run symbol covers.
constexpr int kLongestRepeat = 6;
constexpr int kShortestShortZeros = 3;
constexpr int kLongestShortZeros = 10;
constexpr int kLongestLongZeros = 138;
constexpr int kShortestLongZeros = 11;

// A plan's symbols: at most one per length.
struct Plan {
    PreSymbol symbols[kSavedLengthCount];
    int symbolCount;
    uint8_t preLengths[kPreCodeCount];
    uint32_t bits;
};

// The cheapest of the ends best[lo..hi] of the zero runs one symbol can
// cover from a position, as that position moves down through a stretch of
// zeros: each step offers the end lo on top, after dropping the ends no
// cheaper than it (it is as cheap or cheaper, stays in the window longer and
// is the shorter run, which a scan by increasing length would prefer on a
// tie), and drops from the bottom the ends above hi. The bottom is then the
// cheapest end, in constant time per step.
class RunEnds {
public:
    void Clear() { bottom_ = top_ = 0; }
    int Cheapest(const uint32_t* best, int lo, int hi) {
        while (top_ > bottom_ && best[queue_[top_ - 1]] >= best[lo]) --top_;
        queue_[top_++] = lo;
        while (queue_[bottom_] > hi) ++bottom_;
        return queue_[bottom_];
    }

private:
    int queue_[kSavedLengthCount];
    int bottom_ = 0, top_ = 0;
};

// Cheapest pre-code symbol sequence for `target` given the pre-code lengths
// `cost` (in bits, extra bits included by the caller's constants), by dynamic
// programming from the end: best[i] is the cheapest coding of target[i..).
// A zero run symbol from i inside a stretch of zeros ending at `runEnd` may
// end anywhere in a window of up to 8 (short) or 128 (long) ends; RunEnds
// gives the cheapest without weighing each.
void ChooseSymbols(const uint8_t* target, const uint8_t* base, int count, const uint32_t* cost, Plan* plan) {
    uint32_t best[kSavedLengthCount + 1];
    PreSymbol choice[kSavedLengthCount];
    RunEnds shortEnds, longEnds;
    int runEnd = -1; // end of the stretch of zeros around i; -1 outside one
    best[count] = 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t sym = static_cast<uint8_t>((target[i] - base[i]) & 15);
        uint32_t c = cost[sym] + best[i + 1];
        PreSymbol pick{sym, 0};
        if (i > 0 && i + 3 <= count && target[i] == target[i - 1] && target[i + 1] == target[i - 1]) {
            for (int n = 3; n <= kLongestRepeat && i + n <= count && target[i + n - 1] == target[i - 1]; ++n) {
                uint32_t cc = cost[kPreRepeatPrev] + 2 + best[i + n];
                if (cc < c) c = cc, pick = {kPreRepeatPrev, static_cast<uint8_t>(n - 3)};
            }
        }
        if (target[i] != 0) {
            runEnd = -1;
        } else {
            if (runEnd < 0) {
                runEnd = i + 1;
                shortEnds.Clear();
                longEnds.Clear();
            }
            const int z = runEnd - i;
            if (z >= kShortestShortZeros) {
                const int e = shortEnds.Cheapest(best, i + kShortestShortZeros, i + kLongestShortZeros);
                uint32_t cc = cost[kPreZerosShort] + 3 + best[e];
                if (cc < c) c = cc, pick = {kPreZerosShort, static_cast<uint8_t>(e - i - kShortestShortZeros)};
            }
            if (z >= kShortestLongZeros) {
                const int e = longEnds.Cheapest(best, i + kShortestLongZeros, i + kLongestLongZeros);
                uint32_t cc = cost[kPreZerosLong] + 7 + best[e];
                if (cc < c) c = cc, pick = {kPreZerosLong, static_cast<uint8_t>(e - i - kShortestLongZeros)};
            }
        }
        best[i] = c;
        choice[i] = pick;
    }
    plan->symbolCount = 0;
    for (int i = 0; i < count;) {
        PreSymbol s = choice[i];
        plan->symbols[plan->symbolCount++] = s;
        if (s.symbol == kPreRepeatPrev) i += s.extra + 3;
        else if (s.symbol == kPreZerosShort) i += s.extra + kShortestShortZeros;
        else if (s.symbol == kPreZerosLong) i += s.extra + kShortestLongZeros;
        else i += 1;
    }
}

void MakePlan(const uint8_t* target, const uint8_t* base, int count, int headerBits, Plan* plan) {
    // First pass with guessed costs, then once more with the pre-code those
    // choices give.
    uint32_t cost[kPreCodeCount];
    for (int s = 0; s < kPreCodeCount; ++s) cost[s] = s == 0 ? 2 : 5;
    uint32_t freqs[kPreCodeCount];
    for (int pass = 0; pass < 2; ++pass) {
        ChooseSymbols(target, base, count, cost, plan);
        std::memset(freqs, 0, sizeof(freqs));
        for (int k = 0; k < plan->symbolCount; ++k) ++freqs[plan->symbols[k].symbol];
        BuildCodeLengths(freqs, kPreCodeCount, kMaxCodeLength, plan->preLengths);
        for (int s = 0; s < kPreCodeCount; ++s) cost[s] = plan->preLengths[s] != 0 ? plan->preLengths[s] : 15;
    }
    uint32_t bits = headerBits + 4 * kPreCodeCount;
    for (int k = 0; k < plan->symbolCount; ++k) {
        const PreSymbol& s = plan->symbols[k];
        bits += plan->preLengths[s.symbol];
        if (s.symbol == kPreRepeatPrev) bits += 2;
        else if (s.symbol == kPreZerosShort) bits += 3;
        else if (s.symbol == kPreZerosLong) bits += 7;
    }
    plan->bits = bits;
}

} // namespace

void ResetTableHistory(TableHistory* history) {
    std::memset(history->saved, 0, sizeof(history->saved));
    history->defined = kSavedLengthCount;
}

uint32_t WriteTableBlock(BitWriter* out, bool multimedia, int channels, const uint8_t* lengths,
                         int count, TableHistory* history, int force, bool* usedDelta) {
    const int headerBits = multimedia ? 4 : 2;
    static const uint8_t kZeros[kSavedLengthCount] = {};
    Plan absolute, delta;
    MakePlan(lengths, kZeros, count, headerBits, &absolute);
    const bool deltaAllowed = count <= history->defined;
    bool useDelta = false;
    const Plan* chosen = &absolute;
    if (deltaAllowed && force != kForceAbsolute) {
        // Differences to lengths that are all 0 (after a reset) are the
        // lengths themselves: the same plan, not worth making twice.
        const bool sameAsAbsolute = std::memcmp(history->saved, kZeros, count) == 0;
        if (!sameAsAbsolute) MakePlan(lengths, history->saved, count, headerBits, &delta);
        const Plan& differences = sameAsAbsolute ? absolute : delta;
        useDelta = force == kForceDelta || differences.bits < absolute.bits;
        if (useDelta) chosen = &differences;
    }
    const Plan& plan = *chosen;
    if (usedDelta) *usedDelta = useDelta;
    if (out == nullptr) return plan.bits;

    out->Put((multimedia ? kTableMultimediaBit : 0) | (useDelta ? kTableKeepLengthsBit : 0), 2);
    if (multimedia) out->Put(static_cast<uint32_t>(channels - 1), 2);
    for (int s = 0; s < kPreCodeCount; ++s) out->Put(plan.preLengths[s], 4);
    uint16_t codes[kPreCodeCount];
    CanonicalCodes(plan.preLengths, kPreCodeCount, codes);
    for (int k = 0; k < plan.symbolCount; ++k) {
        const PreSymbol& s = plan.symbols[k];
        out->Put(codes[s.symbol], plan.preLengths[s.symbol]);
        if (s.symbol == kPreRepeatPrev) out->Put(s.extra, 2);
        else if (s.symbol == kPreZerosShort) out->Put(s.extra, 3);
        else if (s.symbol == kPreZerosLong) out->Put(s.extra, 7);
    }
    std::memcpy(history->saved, lengths, count);
    history->defined = count;
    return plan.bits;
}

} // namespace packer
