#include "packer/table_block.h"

#include <bit>
#include <cstring>
#include <memory>

#include "packer/huffman_build.h"

namespace packer {

namespace {

struct PreSymbol {
    uint8_t symbol;
    uint8_t extra; // run length minus the symbol's base
};

// Shortest and longest run each pre-code run symbol covers.
constexpr int kShortestRepeat = 3;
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

// The cheapest of the ends best[lo..hi] of the runs one run symbol can
// cover from a position, as that position moves down through a stretch of
// equal lengths: each step offers the end lo on top, after dropping the ends no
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

// The cheapest codings of stretches of zero lengths in an absolute plan,
// where every zero is pre-code symbol 0: for a stretch of z zeros followed by
// something else they depend on z and the costs alone, so one table per pass
// serves every stretch. inner[z] is for the last z zeros of a stretch, whose
// first symbol may repeat the zero before them; first[z] for a whole stretch,
// with no zero before it. Both are built upwards from the end of a stretch
// with the choices the general search would make: a plain zero, then
// repeats, short runs and long runs, each taken only when strictly cheaper
// and on a tie the shortest. Each run symbol reaches a window of ends below
// z, which a monotone queue keeps: the newest end is the shortest run, wins
// ties and stays longest, so the ends no cheaper than it go.
class ZeroStretches {
public:
    // The four costs the tables depend on, as one key.
    static uint64_t Key(const uint32_t* cost) {
        return uint64_t(cost[0]) | uint64_t(cost[kPreRepeatPrev]) << 16 |
               uint64_t(cost[kPreZerosShort]) << 32 | uint64_t(cost[kPreZerosLong]) << 48;
    }

    explicit ZeroStretches(const uint32_t* cost)
        : key(Key(cost)), zero_(cost[0]),
          repeats_(cost[kPreRepeatPrev] + 2, kShortestRepeat, kLongestRepeat),
          shortRuns_(cost[kPreZerosShort] + 3, kShortestShortZeros, kLongestShortZeros),
          longRuns_(cost[kPreZerosLong] + 7, kShortestLongZeros, kLongestLongZeros) {
        inner[0] = first[0] = 0;
    }

    const uint64_t key;

    // Makes the tables reach z zeros.
    void Need(int z) {
        for (; built_ < z; ++built_) Build(built_ + 1);
    }

    uint32_t inner[kSavedLengthCount + 1], first[kSavedLengthCount + 1];
    PreSymbol innerPick[kSavedLengthCount + 1], firstPick[kSavedLengthCount + 1];

private:
    // The cheapest end z - n of one run symbol, n from `shortest` to `longest`.
    class Window {
    public:
        Window(uint32_t price, int shortest, int longest)
            : price_(price), shortest_(shortest), longest_(longest) {}
        // The symbol's cheapest coding of z zeros given inner[] below z, or
        // false when z is too short for it.
        bool Cheapest(const uint32_t* inner, int z, uint8_t symbol, uint32_t* bits,
                      PreSymbol* pick) {
            if (z < shortest_) return false;
            const int j = z - shortest_;
            while (top_ > bottom_ && inner[queue_[top_ - 1]] >= inner[j]) --top_;
            queue_[top_++] = j;
            while (queue_[bottom_] < z - longest_) ++bottom_;
            const int e = queue_[bottom_];
            *bits = price_ + inner[e];
            *pick = {symbol, static_cast<uint8_t>(z - e - shortest_)};
            return true;
        }

    private:
        uint32_t price_;
        int shortest_, longest_;
        int queue_[kSavedLengthCount];
        int bottom_ = 0, top_ = 0;
    };

    void Build(int z) {
        uint32_t c = zero_ + inner[z - 1];
        PreSymbol pick{0, 0};
        uint32_t r = c;
        PreSymbol rpick = pick;
        uint32_t cc;
        PreSymbol p;
        if (repeats_.Cheapest(inner, z, kPreRepeatPrev, &cc, &p) && cc < r) r = cc, rpick = p;
        if (shortRuns_.Cheapest(inner, z, kPreZerosShort, &cc, &p)) {
            if (cc < c) c = cc, pick = p;
            if (cc < r) r = cc, rpick = p;
        }
        if (longRuns_.Cheapest(inner, z, kPreZerosLong, &cc, &p)) {
            if (cc < c) c = cc, pick = p;
            if (cc < r) r = cc, rpick = p;
        }
        first[z] = c;
        firstPick[z] = pick;
        inner[z] = r;
        innerPick[z] = rpick;
    }

    uint32_t zero_;
    Window repeats_, shortRuns_, longRuns_;
    int built_ = 0;
};

// Tables for the costs of recent passes, found by their key's hash: the
// first pass of every plan has the same guessed costs, and the second pass
// of the tables of small entries mostly meets a few dozen costs again. Each
// table is built only as far as the longest stretch it met.
ZeroStretches& ZeroStretchesFor(const uint32_t* cost) {
    constexpr int kKeptBits = 8;
    static thread_local std::unique_ptr<ZeroStretches> kept[1 << kKeptBits];
    const uint64_t key = ZeroStretches::Key(cost);
    std::unique_ptr<ZeroStretches>& slot = kept[(key * 0x9E3779B97F4A7C15ull) >> (64 - kKeptBits)];
    if (!slot || slot->key != key) slot = std::make_unique<ZeroStretches>(cost);
    return *slot;
}

// Lengths a pre-code symbol covers: its extra above the run symbol's
// shortest run, or 1 for the symbols that are lengths (whose extra is 0),
// from a table, since plans are laid out symbol by symbol.
constexpr uint8_t kCoverBase[kPreCodeCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                               kShortestRepeat, kShortestShortZeros,
                                               kShortestLongZeros};
static_assert(kPreRepeatPrev == 16 && kPreZerosShort == 17 && kPreZerosLong == 18);
inline int Covered(const PreSymbol& s) { return s.extra + kCoverBase[s.symbol]; }
// The extra bits after each pre-code symbol: only the run symbols have any.
constexpr uint8_t kExtraBitsOf[kPreCodeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 kPreRepeatPrevBits, kPreZerosShortBits,
                                                 kPreZerosLongBits};

// The first of the zero lengths that end at `last` (target[last] is 0),
// eight at a time where it can: most lengths of a small block are zero.
int ZeroStretchStart(const uint8_t* target, int last) {
    int start = last;
    while (start >= 8) {
        uint64_t word;
        std::memcpy(&word, target + start - 8, sizeof word);
        if (word != 0) {
            // The zero bytes at the top of the word: with the bytes in
            // little-endian order, target[start - 1] is the highest.
            if constexpr (std::endian::native == std::endian::little)
                return start - std::countl_zero(word) / 8;
            break;
        }
        start -= 8;
    }
    while (start > 0 && target[start - 1] == 0) --start;
    return start;
}

// Cheapest pre-code symbol sequence for `target` given the pre-code lengths
// `cost` (in bits, extra bits included by the caller's constants), by dynamic
// programming from the end: best[i] is the cheapest coding of target[i..).
// Run symbols work inside a stretch of equal lengths ending at `runEnd`: one
// from i may end anywhere in a window of 4 (repeats), 8 (short zero runs) or
// 128 (long zero runs) ends, and RunEnds gives the cheapest without weighing
// each. A stretch of zeros of an absolute plan is settled from the tables at
// once: only its first position is ever looked at from below it (the length
// before it differs, so no run reaches into it), and the symbols inside it
// are read from the tables as the plan is laid out.
void ChooseSymbols(const uint8_t* target, const uint8_t* base, bool absolute, int count,
                   const uint32_t* cost, Plan* plan) {
    uint32_t best[kSavedLengthCount + 1];
    PreSymbol choice[kSavedLengthCount];
    // The zero stretches met, from the last one down: first position and end.
    int zeroStart[kSavedLengthCount / 2 + 1], zeroEnd[kSavedLengthCount / 2 + 1];
    int zeroStretches = 0;
    RunEnds repeatEnds, shortEnds, longEnds;
    ZeroStretches* zeros = absolute ? &ZeroStretchesFor(cost) : nullptr;
    int runEnd = count; // end of the stretch of lengths equal to target[i]
    best[count] = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (absolute && target[i] == 0) {
            const int start = ZeroStretchStart(target, i);
            zeros->Need(i + 1 - start);
            best[start] = best[i + 1] + zeros->first[i + 1 - start];
            choice[start] = zeros->firstPick[i + 1 - start];
            zeroStart[zeroStretches] = start;
            zeroEnd[zeroStretches++] = i + 1;
            i = start;
            continue;
        }
        const uint8_t sym = static_cast<uint8_t>((target[i] - base[i]) & 15);
        uint32_t c = cost[sym] + best[i + 1];
        PreSymbol pick{sym, 0};
        if (i + 1 < count && target[i + 1] != target[i]) {
            runEnd = i + 1;
            repeatEnds.Clear();
            shortEnds.Clear();
            longEnds.Clear();
        }
        const int z = runEnd - i;
        if (z >= kShortestRepeat) {
            // A repeat of target[i-1], which must belong to the stretch.
            const int e = repeatEnds.Cheapest(best, i + kShortestRepeat, i + kLongestRepeat);
            if (i > 0 && target[i - 1] == target[i]) {
                uint32_t cc = cost[kPreRepeatPrev] + 2 + best[e];
                if (cc < c)
                    c = cc, pick = {kPreRepeatPrev, static_cast<uint8_t>(e - i - kShortestRepeat)};
            }
        }
        if (target[i] == 0 && z >= kShortestShortZeros) {
            const int e = shortEnds.Cheapest(best, i + kShortestShortZeros, i + kLongestShortZeros);
            uint32_t cc = cost[kPreZerosShort] + 3 + best[e];
            if (cc < c)
                c = cc, pick = {kPreZerosShort, static_cast<uint8_t>(e - i - kShortestShortZeros)};
        }
        if (target[i] == 0 && z >= kShortestLongZeros) {
            const int e = longEnds.Cheapest(best, i + kShortestLongZeros, i + kLongestLongZeros);
            uint32_t cc = cost[kPreZerosLong] + 7 + best[e];
            if (cc < c)
                c = cc, pick = {kPreZerosLong, static_cast<uint8_t>(e - i - kShortestLongZeros)};
        }
        best[i] = c;
        choice[i] = pick;
    }
    plan->symbolCount = 0;
    int stretch = zeroStretches - 1; // the next zero stretch up
    for (int i = 0; i < count;) {
        if (stretch >= 0 && zeroStart[stretch] == i) {
            // The symbols of a zero stretch: the first chosen above, the
            // rest for the zeros left.
            const int end = zeroEnd[stretch--];
            PreSymbol s = choice[i];
            for (;;) {
                plan->symbols[plan->symbolCount++] = s;
                i += Covered(s);
                if (i >= end) break;
                s = zeros->innerPick[end - i];
            }
            continue;
        }
        const PreSymbol s = choice[i];
        plan->symbols[plan->symbolCount++] = s;
        i += Covered(s);
    }
}

// `absolute`: base is all zeros.
void MakePlan(const uint8_t* target, const uint8_t* base, bool absolute, int count, int headerBits,
              Plan* plan) {
    // First pass with guessed costs, then once more with the pre-code those
    // choices give.
    uint32_t cost[kPreCodeCount];
    for (int s = 0; s < kPreCodeCount; ++s) cost[s] = s == 0 ? 2 : 5;
    uint32_t freqs[kPreCodeCount];
    for (int pass = 0; pass < 2; ++pass) {
        ChooseSymbols(target, base, absolute, count, cost, plan);
        std::memset(freqs, 0, sizeof(freqs));
        for (int k = 0; k < plan->symbolCount; ++k) ++freqs[plan->symbols[k].symbol];
        BuildCodeLengths(freqs, kPreCodeCount, kMaxCodeLength, plan->preLengths);
        for (int s = 0; s < kPreCodeCount; ++s)
            cost[s] = plan->preLengths[s] != 0 ? plan->preLengths[s] : 15;
    }
    uint32_t bits = headerBits + 4 * kPreCodeCount;
    for (int k = 0; k < plan->symbolCount; ++k) {
        const PreSymbol& s = plan->symbols[k];
        bits += plan->preLengths[s.symbol] + kExtraBitsOf[s.symbol];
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
    MakePlan(lengths, kZeros, true, count, headerBits, &absolute);
    const bool deltaAllowed = count <= history->defined;
    bool useDelta = false;
    const Plan* chosen = &absolute;
    if (deltaAllowed && force != kForceAbsolute) {
        // Differences to lengths that are all 0 (after a reset) are the
        // lengths themselves: the same plan, not worth making twice.
        const bool sameAsAbsolute = std::memcmp(history->saved, kZeros, count) == 0;
        if (!sameAsAbsolute) MakePlan(lengths, history->saved, false, count, headerBits, &delta);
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
        if (kExtraBitsOf[s.symbol] != 0) out->Put(s.extra, kExtraBitsOf[s.symbol]);
    }
    std::memcpy(history->saved, lengths, count);
    history->defined = count;
    return plan.bits;
}

} // namespace packer
