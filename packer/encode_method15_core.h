// Internals of the method 1.5 encoder, shared with its tests.
//
// Method 1.5 sends no code tables: every choice the decoder makes depends on
// adaptive state that both sides update step by step (usage tables ordered by
// how often values were used, running averages, priorities, the flag byte,
// literal-run mode). The encoder therefore keeps an exact copy of the
// decoder's state, picks each step from what that state makes possible, and
// updates its copy exactly as the decoder will when it reads the step.
#pragma once

#include "packer/encode_method15.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace enc15 {

// A fixed prefix code as the decoder reads it: a start bit count, a list of
// limits over the 16-bit lookahead and start values per bit count. `length` is
// 0 for values the code cannot express.
struct FixedCode {
    std::array<uint16_t, 257> bits{};
    std::array<uint8_t, 257> length{};
};

enum CodeId {
    kLengthCodeA,
    kLengthCodeB,
    kPlaceCode0,
    kPlaceCode1,
    kPlaceCode2,
    kPlaceCode3,
    kPlaceCode4,
    kCodeCount
};

// The decoder's reading of one fixed code: the value for a 16-bit lookahead
// and the number of bits it takes.
int DecodeFixed(CodeId code, uint16_t lookahead, int* bitsTaken);

// The shortest code of every value, derived from the decoder's reading.
const FixedCode& Fixed(CodeId code);

// Short code tables: code index 0..14 → bit count and pattern (top bits of an
// 8-bit pattern). Index 1 of table 1 and index 3 of table 2 take
// 3 + ShortLenAdjust bits. `bitCount` is 0 where an earlier entry of the table
// shadows the code, so the index cannot be sent.
struct ShortCode {
    uint8_t bitCount;
    uint8_t bits;
};
ShortCode ShortCodeFor(int table, int adjust, int index);

// What the encoder produced, counted per step kind and mode; tests use it to
// show that the streams reach every path of the decoder.
struct Stats {
    uint64_t literals = 0;    // literal steps outside literal-run mode
    uint64_t runLiterals = 0; // literals inside literal-run mode
    uint64_t runStarts = 0;   // literal-run mode entered
    uint64_t runEnds = 0;     // escape that leaves literal-run mode
    uint64_t runMatches = 0;  // escape matches of length 3 or 4
    uint64_t longMatches = 0;
    uint64_t longNear = 0;           // long matches at distance 256 or less (8 longer)
    uint64_t longFar = 0;            // long matches at or beyond the threshold
    uint64_t longLenZero = 0;        // long length code 0 (the zero-length average)
    uint64_t longLenByClass[3] = {}; // length coded by count of zeros / code A / code B
    uint64_t longLenWide = 0;        // the 16-bit length form
    uint64_t distanceByCode[3] = {}; // place codes 0, 1, 2 for long distances
    uint64_t literalByCode[5] = {};  // place codes 0..4 for literals
    uint64_t shortMatches = 0;       // short codes 0..8
    uint64_t shortByTable[2] = {};   // short steps read through table 1 or 2
    uint64_t repeats = 0;            // short code 9
    uint64_t repeatBits = 0;         // one-bit repeat once two codes 9 came in a row
    uint64_t repeatBitDeclined = 0;  // the one bit sent as 0
    uint64_t recentMatches[4] = {};  // short codes 10..13
    uint64_t farMatches = 0;         // short code 14, explicit 15-bit distance
    uint64_t adjustToggles = 0;      // short code 10 with length 257
    uint64_t flagBytes = 0;
    uint64_t literalRescales = 0;
    uint64_t distanceRescales = 0;
    uint64_t flagRescales = 0;
    uint64_t highThreshold = 0; // steps taken while the threshold was 0x7F00
};

// Tuning and test hooks.
struct Options {
    // Non-zero: choose at random among the valid ways to code each step
    // (including poor ones), so that tests reach every step kind and mode.
    uint64_t randomSeed = 0;
};

// One option for the next step.
struct StepChoice {
    enum Kind : uint8_t {
        kLiteral,
        kLong,
        kShort,    // short codes 0..8
        kRepeat,   // short code 9, or the one-bit repeat
        kRecent,   // short codes 10..13
        kFar,      // short code 14
        kToggle,   // short code 10 with length 257
        kRunEnd,   // escape out of literal-run mode
        kRunMatch, // escape match inside literal-run mode
    };
    Kind kind = kLiteral;
    uint32_t length = 1;
    uint32_t distance = 0;
    uint32_t slot = 0; // recent-distance number 1..4 for kRecent
    int32_t cost = 0;  // bits
    int32_t gain = 0;  // bits saved against sending the bytes as literals
};

} // namespace enc15

struct Encode15State::Impl {
    Impl();

    enc15::Options options;
    enc15::Stats stats;

    using Reader = std::function<void(uint8_t* dst, size_t n)>;
    using Writer = std::function<void(const uint8_t* bytes, size_t n)>;
    // Packs `size` bytes pulled from `read`; the packed bytes go to `write`
    // as they are made, or, without a writer, are returned at the end.
    std::vector<uint8_t> Encode(uint64_t size, const Reader& read, const Writer& write, int level,
                                bool solid);

    // ---- the decoder's adaptive state, kept exactly as it keeps it ----
    uint32_t literalUsage[256], literalStarts[256];
    uint32_t longDistUsage[256], longDistStarts[256];
    uint32_t flagUsage[256], flagStarts[256];
    uint8_t shortDistOrder[256];
    // Where each value currently stands, so the encoder finds places directly.
    uint8_t literalPlace[256], longDistPlace[256], flagPlace[256], shortDistPlace[256];

    uint32_t literalStreak, shortLenAdjust, shortLenAverage, longLenAverage, zeroLenAverage;
    uint32_t literalPlaceAverage, distancePlaceAverage, longDistanceThreshold;
    uint32_t longMatchPriority, literalPriority;
    uint32_t recentDistances[4], recentIndex, prevMatchLength, prevMatchDistance;
    int32_t flagBitsLeft;
    bool literalRunMode;
    uint32_t repeatCount;
    bool streamStarted = false;

    void ResetStream();
    void ClearHistory();
    void InitUsageTables();

    // ---- output ----
    std::vector<uint8_t> out;
    uint64_t outAcc = 0;
    int outAccBits = 0;
    // While a flag byte is open its value is not known yet: the decoder reads
    // it before the steps it governs, so the bits of those steps wait here
    // until the byte is complete and its code can go first.
    bool flagOpen = false;
    uint32_t flagValue = 0;
    int flagCount = 0;
    std::vector<std::pair<uint32_t, uint8_t>> pending;

    void Put(uint32_t bits, int count);
    void PutDirect(uint32_t bits, int count);
    void PutFixed(enc15::CodeId code, uint32_t value);
    void OpenFlagByte();
    void TakeFlag(int bit);
    void CloseFlagByte();

    // ---- the history and the match finder ----
    static constexpr int64_t kHistory = 65536;
    std::vector<uint8_t> win; // stream bytes from winBase on
    int64_t winBase = 0;
    int64_t winEnd = 0;       // end of the bytes held in win
    int64_t streamPos = 0;    // stream position of the next byte to produce
    int64_t insertedUpTo = 0; // positions below this are in the hash chains
    int64_t entryEnd = 0;     // stream position just past the current entry
    const Reader* entryRead = nullptr;
    int64_t entryStart = 0;
    std::vector<int64_t> head3, prev3, last2;
    int maxChain = 32;
    bool lazy = true;

    uint8_t At(int64_t pos) const { return win[static_cast<size_t>(pos - winBase)]; }
    void Slide();
    void InsertUpTo(int64_t pos);
    uint32_t MatchLength(int64_t pos, uint32_t distance, uint32_t limit) const;
    void FindMatches(int64_t pos, uint32_t limit,
                     std::vector<std::pair<uint32_t, uint32_t>>& found);

    // ---- choosing and sending steps ----
    uint64_t rng = 0;
    uint32_t Random(uint32_t bound);
    int adjustExtraBits = 0; // bits the 1-bit longer short code cost since the last far match
    std::vector<std::pair<uint32_t, uint32_t>> found;
    int64_t foundPos = -1; // position and limit `found` was searched for
    uint32_t foundLimit = 0;
    std::vector<enc15::StepChoice> choices, normalChoices;
    std::vector<int32_t> literalCostSum;

    int FlagCost(enc15::StepChoice::Kind kind) const;
    enc15::CodeId LiteralCode() const;
    enc15::CodeId DistanceCode() const;
    int LiteralCost(uint8_t value, bool runMode) const;
    int LongLengthCost(uint32_t code) const;
    int ShortPrefixCost() const;
    int ShortCodeCost(int index) const;
    void Candidates(int64_t pos, bool runMode, std::vector<enc15::StepChoice>& list);
    enc15::StepChoice Best(int64_t pos, bool runMode, bool allowLazy);
    enc15::StepChoice Choose(int64_t pos);
    uint32_t Send(const enc15::StepChoice& step);

    void SendLiteral(uint8_t value);
    void SendLong(uint32_t length, uint32_t distance);
    void SendShortPrefix();
    void SendShortCode(int index);
    void SendShort(uint32_t length, uint32_t distance);
    void SendRepeat();
    void SendRecent(uint32_t slot, uint32_t length);
    void SendFar(uint32_t length, uint32_t distance);
    void SendToggle();
    void SendRunEnd();
    void SendRunMatch(uint32_t length, uint32_t distance);
    void Record(uint32_t distance, uint32_t length);
    void PromoteLiteral(uint32_t place);
    void PromoteLongDistance(uint32_t place);
    void PromoteFlag(uint32_t place);
};
