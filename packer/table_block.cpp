#include "packer/table_block.h"

#include <cstring>
#include <vector>

#include "packer/huffman_build.h"

namespace packer {

namespace {

struct PreSymbol {
    uint8_t symbol;
    uint8_t extra; // run length minus the symbol's base
};

// Cheapest pre-code symbol sequence for `target` given the pre-code lengths
// `cost` (in bits, extra bits included by the caller's constants).
void ChooseSymbols(const uint8_t* target, const uint8_t* base, int count, const uint32_t* cost,
                   std::vector<PreSymbol>* out) {
    // zeros[i]: zero lengths from i on; same[i]: lengths from i on equal to
    // target[i-1] (what symbol 16 repeats).
    std::vector<int> zeros(count + 1, 0), same(count + 1, 0);
    for (int i = count - 1; i >= 0; --i) zeros[i] = target[i] == 0 ? zeros[i + 1] + 1 : 0;
    for (int i = 1; i < count; ++i) {
        int n = 0;
        while (i + n < count && target[i + n] == target[i - 1] && n < 6) ++n;
        same[i] = n;
    }
    const uint32_t kInf = 0xFFFFFFFFu;
    std::vector<uint32_t> best(count + 1, kInf);
    std::vector<PreSymbol> choice(count + 1);
    best[count] = 0;
    for (int i = count - 1; i >= 0; --i) {
        uint8_t sym = static_cast<uint8_t>((target[i] - base[i]) & 15);
        uint32_t c = cost[sym] + best[i + 1];
        PreSymbol pick{sym, 0};
        if (i > 0) {
            for (int n = 3; n <= same[i]; ++n) {
                uint32_t cc = cost[kPreRepeatPrev] + 2 + best[i + n];
                if (cc < c) c = cc, pick = {kPreRepeatPrev, static_cast<uint8_t>(n - 3)};
            }
        }
        int z = zeros[i];
        for (int n = 3; n <= z && n <= 10; ++n) {
            uint32_t cc = cost[kPreZerosShort] + 3 + best[i + n];
            if (cc < c) c = cc, pick = {kPreZerosShort, static_cast<uint8_t>(n - 3)};
        }
        for (int n = 11; n <= z && n <= 138; ++n) {
            uint32_t cc = cost[kPreZerosLong] + 7 + best[i + n];
            if (cc < c) c = cc, pick = {kPreZerosLong, static_cast<uint8_t>(n - 11)};
        }
        best[i] = c;
        choice[i] = pick;
    }
    out->clear();
    for (int i = 0; i < count;) {
        PreSymbol s = choice[i];
        out->push_back(s);
        if (s.symbol == kPreRepeatPrev) i += s.extra + 3;
        else if (s.symbol == kPreZerosShort) i += s.extra + 3;
        else if (s.symbol == kPreZerosLong) i += s.extra + 11;
        else i += 1;
    }
}

struct Plan {
    std::vector<PreSymbol> symbols;
    uint8_t preLengths[kPreCodeCount];
    uint32_t bits;
};

void MakePlan(const uint8_t* target, const uint8_t* base, int count, int headerBits, Plan* plan) {
    // First pass with guessed costs, then once more with the pre-code those
    // choices give.
    uint32_t cost[kPreCodeCount];
    for (int s = 0; s < kPreCodeCount; ++s) cost[s] = s == 0 ? 2 : 5;
    uint32_t freqs[kPreCodeCount];
    for (int pass = 0; pass < 2; ++pass) {
        ChooseSymbols(target, base, count, cost, &plan->symbols);
        std::memset(freqs, 0, sizeof(freqs));
        for (const PreSymbol& s : plan->symbols) ++freqs[s.symbol];
        std::vector<uint8_t> lens = BuildCodeLengths(freqs, kPreCodeCount, kMaxCodeLength);
        for (int s = 0; s < kPreCodeCount; ++s) {
            plan->preLengths[s] = lens[s];
            cost[s] = lens[s] != 0 ? lens[s] : 15;
        }
    }
    uint32_t bits = headerBits + 4 * kPreCodeCount;
    for (const PreSymbol& s : plan->symbols) {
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
    if (deltaAllowed && force != kForceAbsolute) {
        MakePlan(lengths, history->saved, count, headerBits, &delta);
        useDelta = force == kForceDelta || delta.bits < absolute.bits;
    }
    const Plan& plan = useDelta ? delta : absolute;
    if (usedDelta) *usedDelta = useDelta;
    if (out == nullptr) return plan.bits;

    out->Put((multimedia ? kTableMultimediaBit : 0) | (useDelta ? kTableKeepLengthsBit : 0), 2);
    if (multimedia) out->Put(static_cast<uint32_t>(channels - 1), 2);
    for (int s = 0; s < kPreCodeCount; ++s) out->Put(plan.preLengths[s], 4);
    std::vector<uint16_t> codes = CanonicalCodes(plan.preLengths, kPreCodeCount);
    for (const PreSymbol& s : plan.symbols) {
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
