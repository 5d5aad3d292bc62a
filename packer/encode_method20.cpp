// Method 2.0 encoder.
//
// The stream is produced in three stages that run interleaved:
//   parse  - the match finder and a lazy or optimal parser turn the bytes into
//            tokens (literals and matches in the symbol form they will be sent
//            in), or the multimedia predictor turns them into deltas. The
//            parser mirrors the decoder's recent distances, last match and
//            predictor state, which depend only on the tokens chosen. After
//            data that does not compress it searches only now and then.
//   blocks - tokens are gathered in segments of about 64 KiB of input; each
//            segment's codes are made once, and the segment either joins the
//            open block or starts a new one, with its own table, when
//            separate codes save more than the table costs. Plain and
//            multimedia data never share a block.
//   emit   - a closed block gets its canonical codes, and its table and tokens
//            are written into the bit streams of the entries they belong to.
// An entry's stream is complete once the encoder knows what follows it: when
// a new block starts exactly at the next entry, its table is sent at the end
// of this entry (the decoder reads it there after the last symbol).
#include "packer/encode_method20.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>

#include "installer/format/method_tables.h"
#include "packer/bit_writer.h"
#include "packer/byte_compare.h"
#include "packer/encode_multimedia.h"
#include "packer/huffman_build.h"
#include "packer/match_finder.h"
#include "packer/table_block.h"

namespace packer {

namespace {

constexpr uint32_t kSegmentSize = 64 * 1024;
constexpr size_t kMaxSegmentsPerBlock = 32;
// Bytes left unparsed while more input of the entry may follow, so that no
// match is cut short by the end of the buffer.
constexpr uint32_t kLookahead = kMaxMatchLength + 8;
// Input is copied into the match finder's buffer in pieces of this size.
constexpr size_t kAppendPiece = 256 * 1024;
// Layout of the histogram and lengths arrays of a normal block.
constexpr int kDistOffset = kMainCodeCount;
constexpr int kRepOffset = kMainCodeCount + kDistanceCodeCount;
// Plain coding that saves less than this share of the input makes the
// encoder try the multimedia predictor on the segment (auto mode).
constexpr double kTryMultimediaRatio = 0.15;
// The quick test that decides whether the predictor is tried at all compares
// the difference probe, plus the least a multimedia table costs (its header
// and pre-code), with plain coding. The predictor is tried when the probe
// comes below kLikelySampled of plain coding, or below kMaybeSampled while
// plain coding still compresses (under kCompressibleBits per byte): the
// predictor's weights learn more than second differences, so on decaying
// tones it codes a third below the probe, while on incompressible data the
// probe comes out near plain coding and the predictor never wins.
constexpr double kMultimediaTableBits = 4 + 4 * kPreCodeCount;
constexpr double kLikelySampled = 0.9;
constexpr double kMaybeSampled = 1.15;
constexpr double kCompressibleBits = 7.5;
// Bytes of a segment the predictor is tried on before the whole segment, in
// this many stretches spread over it.
constexpr uint32_t kTrialSample = 4096;
constexpr int kTrialPieces = 4;
// The sample must beat plain coding by this factor (its small histograms
// promise a little more than the whole segment gives).
constexpr double kTrialMargin = 0.9;
// While multimedia keeps winning, plain coding is tried again after this many
// segments, or as soon as the predictor's bits per byte grow by this factor.
constexpr int kRecheckSegments = 32;
constexpr double kStreakWorsening = 1.15;
// Prices are kept in sixteenths of a bit.
constexpr int kPriceScale = 16;
// The lazy parser weighs only the longest few matches the finder reports.
constexpr int kMatchesConsidered = 3;
// The optimal parser tries every length up to this one, and above it only the
// longest length of each match.
constexpr uint32_t kAllLengthsUpTo = 32;
// A plain segment of at least kIncompressibleMinimum bytes whose coding saves
// less than 1 - kIncompressible of it is taken for incompressible data
// (compressed or encrypted files), and what follows is parsed sparsely: a
// full search at every kSparseStride-th position and literals between, in
// segments of kSparseSegment bytes. The searches still find what matches: a
// match of kSparseResumeLength or more (a copy of earlier data, such as the
// same compressed file twice) resumes full parsing at once, and so does a
// segment in which one search in kSparseResume found anything; data that
// compresses after a stretch that does not loses a few bytes. On data that
// never compresses (and is stored in the end) this saves nearly all the
// search.
constexpr uint32_t kIncompressibleMinimum = 16 * 1024;
constexpr double kIncompressible = 0.995;
constexpr uint32_t kSparseStride = 16;
constexpr uint32_t kSparseResumeLength = 8;
constexpr uint32_t kSparseResume = 8;
constexpr uint32_t kSparseSegment = 32 * 1024;
// A solid entry that starts after this many bytes of the open segment starts
// a segment of its own, so that a new table can begin with it.
constexpr uint32_t kEntrySegmentMinimum = 1024;

struct Token {
    uint16_t sym;       // main symbol 0..297 (never 269)
    uint8_t aux;        // distance code (270..297) or repeat length code (257..260)
    uint8_t lenExtra;   // extra length bits
    uint32_t distExtra; // extra distance bits (270..297, 261..268)
};

// Slot lookups for lengths (0..255 above the minimum) and near distances
// (distance - 1, 0..255).
struct SlotTables {
    uint8_t length[256];
    uint8_t nearSlot[256];
    SlotTables() {
        for (int v = 0; v < 256; ++v) {
            int k = 27;
            while (LengthBase[k] > v) --k;
            length[v] = uint8_t(k);
            int n = 7;
            while (NearDistanceBase[n] > v) --n;
            nearSlot[v] = uint8_t(n);
        }
    }
};
const SlotTables kSlots;

inline int LengthSlot(uint32_t v) { return kSlots.length[v]; }
inline int NearSlot(uint32_t dv) { return kSlots.nearSlot[dv]; }

int DistanceSlot(uint32_t dv) { // dv = distance - 1, below 2^20
    if (dv < 4) return static_cast<int>(dv);
    if (dv >= 0x40000) return 36 + static_cast<int>((dv - 0x40000) >> 16);
    int bits = 31 - std::countl_zero(dv);
    return 2 * bits + static_cast<int>((dv >> (bits - 1)) & 1);
}

// Extra length the format gives a match for its distance.
inline uint32_t MatchAdjust(uint32_t d) { return (d >= kLongDistance1) + (d >= kLongDistance2); }
inline uint32_t RecentAdjust(uint32_t d) {
    return (d >= kRecentLongDistance) + (d >= kLongDistance1) + (d >= kLongDistance2);
}

inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    return CommonPrefix(a, b, 0, limit);
}

// A mask over the four ring slots (bit j for slot j) reordered newest
// first: bit k of of[newest][mask] is slot (newest - k) mod 4.
struct NewestFirst {
    uint8_t of[4][16];
    NewestFirst() {
        for (int newest = 0; newest < 4; ++newest)
            for (int mask = 0; mask < 16; ++mask) {
                of[newest][mask] = 0;
                for (int k = 0; k < 4; ++k)
                    of[newest][mask] |= uint8_t(((mask >> ((newest - k) & 3)) & 1) << k);
            }
    }
};
const NewestFirst kNewestFirst;

// The decoder's recent distances and last match.
struct LzState {
    uint32_t ring[4];
    uint32_t ringIndex;
    uint32_t prevLen;
    uint32_t prevDist;
};

struct EntryEnd {
    uint32_t byteOffset; // bytes of the segment before the end
    uint32_t tokenIndex; // tokens of the segment before the end
};

struct Segment {
    uint64_t start = 0; // stream offset of the first byte
    uint32_t bytes = 0;
    bool multimedia = false;
    int channels = 0;
    int firstChannel = 0;
    std::vector<Token> tokens;
    std::vector<uint8_t> deltas;
    std::vector<EntryEnd> ends;
    uint32_t freq[kSavedLengthCount] = {};
    uint64_t extraBits = 0;

    void Clear() {
        bytes = 0;
        multimedia = false;
        channels = 0;
        firstChannel = 0;
        tokens.clear();
        deltas.clear();
        ends.clear();
        std::memset(freq, 0, sizeof(freq));
        extraBits = 0;
    }
    bool Empty() const { return bytes == 0; }
};

int TableCount(bool multimedia, int channels) {
    return multimedia ? kAudioCodeCount * channels : kTableLengthCount;
}

// Code lengths for a histogram. The table escape symbol always gets a code,
// so that any block can be followed by another table.
void BuildLengths(const uint32_t* freq, bool multimedia, int channels, uint8_t* lengths) {
    auto build = [&](int offset, int count, int escape) {
        uint32_t f[kMainCodeCount];
        std::memcpy(f, freq + offset, count * sizeof(uint32_t));
        if (escape >= 0 && f[escape] == 0) f[escape] = 1;
        BuildCodeLengths(f, count, kMaxCodeLength, lengths + offset);
    };
    if (multimedia) {
        for (int ch = 0; ch < channels; ++ch)
            build(kAudioCodeCount * ch, kAudioCodeCount, kAudioSymbolTableBlock);
    } else {
        build(0, kMainCodeCount, kSymbolTableBlock);
        build(kDistOffset, kDistanceCodeCount, -1);
        build(kRepOffset, kRepeatLengthCodeCount, -1);
    }
}

// Bits of the symbols of a histogram coded with its own codes (extra bits not
// included), plus optionally an absolute table for those codes.
uint64_t EstimateBits(const uint32_t* freq, bool multimedia, int channels, bool withTable) {
    uint8_t lengths[kSavedLengthCount];
    const int count = TableCount(multimedia, channels);
    BuildLengths(freq, multimedia, channels, lengths);
    uint64_t bits = CodedBits(freq, lengths, count);
    if (withTable) {
        TableHistory none;
        none.defined = 0;
        bits +=
            WriteTableBlock(nullptr, multimedia, channels, lengths, count, &none, kForceAbsolute);
    }
    return bits;
}

// Codes made for a histogram once and kept, with what its symbols cost in
// them, for every later question about the same histogram.
struct Codes {
    uint8_t lengths[kSavedLengthCount];
    uint64_t bits; // of the symbols, extra bits not included

    void Build(const uint32_t* freq, bool multimedia, int channels) {
        std::memset(lengths, 0, sizeof(lengths));
        BuildLengths(freq, multimedia, channels, lengths);
        bits = CodedBits(freq, lengths, TableCount(multimedia, channels));
    }
    // Bits of an absolute table for these codes.
    uint64_t TableBits(bool multimedia, int channels) const {
        TableHistory none;
        none.defined = 0;
        return WriteTableBlock(nullptr, multimedia, channels, lengths,
                               TableCount(multimedia, channels), &none, kForceAbsolute);
    }
};

// Whether the predictor may beat plain coding's `plainBits` on `data`, by the
// difference probe: one pass over a few KiB, no predictor run. Text and
// programs fail it by far, so they pay no trial.
bool SampledDataLikely(const uint8_t* data, uint32_t size, uint64_t plainBits) {
    const double plain = double(plainBits);
    if (plain <= kMultimediaTableBits) return false;
    const double ratio = (ProbeDifferenceBits(data, size) * size + kMultimediaTableBits) / plain;
    return ratio < kLikelySampled || (ratio < kMaybeSampled && plain < kCompressibleBits * size);
}

struct LevelParams {
    MatchFinder::Kind finder;
    int depth;                     // candidates per search
    uint32_t nice;                 // a match this long is taken at once
    bool shortMatches;             // search length 2 and 3 matches too
    bool lazy;                     // look one byte ahead for a better match
    uint32_t maxLazy;              // no look-ahead for matches this long
    int lazyDepth;                 // candidates for the look-ahead search
    uint32_t optimalSpan = 0;      // >0: price-optimal parse over stretches of this many bytes
    uint32_t indexLongMatches = 0; // >0: index only this many positions at each end of a long match
};

LevelParams ParamsFor(int level) {
    switch (level) {
    case 1: return {MatchFinder::Kind::kHashBuckets, 4, 32, false, false, 0, 0, 0, 8};
    case 2: return {MatchFinder::Kind::kHashBuckets, 4, 48, false, true, 24, 2, 0, 16};
    case 3: return {MatchFinder::Kind::kHashBuckets, 8, 64, false, true, 32, 4, 0, 16};
    case 4: return {MatchFinder::Kind::kHashBuckets, 16, 96, true, true, 96, 16, 1024, 0};
    default: return {MatchFinder::Kind::kBinaryTree, 64, 258, true, true, 258, 64, 4096};
    }
}

enum class Kind : uint8_t { kLiteral, kRepeatLast, kRecent, kNear, kMatch };

struct Option {
    Kind kind = Kind::kLiteral;
    uint32_t len = 1;
    uint32_t dist = 0;
    int recent = 0;      // 1..4 for kRecent
    int32_t price = 0;   // sixteenths of a bit
    int32_t savings = 0; // literal cost of the covered bytes minus price
};

} // namespace

struct Encoder20::Impl {
    explicit Impl(const Encode20Options& o)
        : options(o), params(ParamsFor(std::clamp(o.level, kMinLevel, kMaxLevel))),
          finder(params.finder, params.depth, params.nice, params.shortMatches, o.sizeHint),
          rng(o.randomSeed) {
        random = o.randomSeed != 0;
        ResetSet();
    }

    Encode20Options options;
    LevelParams params;
    MatchFinder finder;
    std::mt19937_64 rng;
    bool random = false;
    Encode20Stats stats;

    // ---- entries ----
    bool setOpen = false;
    bool entryOpen = false;
    uint64_t entryInputLeft = 0; // bytes of the current entry not yet written
    uint64_t entryEnd = 0;       // stream offset just past the current entry
    uint64_t streamEnd = 0;      // stream offset of the next byte to come

    // ---- parse ----
    LzState lz{};
    AudioState audio{};
    int parseChannel = 0;  // the decoder's CurrentChannel as the parse leaves it
    uint64_t parsePos = 0; // stream offset of the next byte to turn into a token
    int32_t price[kTableLengthCount];
    int32_t literalAverage = 8 * kPriceScale;
    Segment seg;
    LzState segStartLz{};
    bool havePending = false;
    Option pending;
    uint32_t segmentLimit = kSegmentSize;
    bool lastSegMultimedia = false;
    int lastSegChannels = 0;
    bool segSkipPlain = false;   // the open segment will be multimedia; no plain parse
    bool sparse = false;         // the open segment is parsed sparsely
    uint32_t sparseSearches = 0; // searches of the open sparse segment
    uint32_t sparseFinds = 0;    // and those that found a match
    int mmStreak = 0;            // multimedia segments since the last comparison
    double lastMultimediaPerByte = 0;

    // ---- blocks ----
    bool blockOpen = false;
    bool blockMultimedia = false;
    int blockChannels = 0;
    std::vector<Segment> blockSegs;
    uint32_t blockFreq[kSavedLengthCount];
    Codes blockCodes; // made for blockFreq
    Codes mergedCodes;

    // ---- emit ----
    TableHistory table;
    uint8_t lengths[kSavedLengthCount];
    uint16_t codes[kSavedLengthCount];
    bool emitMultimedia = false;
    int emitChannels = 1;
    int emitChannel = 0;
    bool firstBlockOfSet = true;
    std::deque<BitWriter> open; // entries not yet finished, oldest first
    bool frontWaiting = false;  // open.front() has ended and may still get a table
    std::deque<std::vector<uint8_t>> finished;

    uint64_t Rand(uint64_t n) { return rng() % n; }

    // The prices every stream starts from, worked out at the first reset and
    // copied at every later one (a package of small files resets per entry).
    struct StartPrices {
        bool made = false;
        int32_t price[kTableLengthCount];
        int32_t matchLength[256];
        int32_t recentLength[256];
    } startPrices;

    void ResetPrices() {
        literalAverage = 8 * kPriceScale;
        StartPrices& start = startPrices;
        if (start.made) {
            std::memcpy(price, start.price, sizeof(price));
            std::memcpy(matchLengthPrice, start.matchLength, sizeof(matchLengthPrice));
            std::memcpy(recentLengthPrice, start.recentLength, sizeof(recentLengthPrice));
            return;
        }
        for (int s = 0; s < 256; ++s) price[s] = 8 * kPriceScale;
        for (int s = 256; s < kMainCodeCount; ++s) price[s] = 9 * kPriceScale;
        for (int s = 0; s < kDistanceCodeCount; ++s) price[kDistOffset + s] = 6 * kPriceScale;
        for (int s = 0; s < kRepeatLengthCodeCount; ++s) price[kRepOffset + s] = 4 * kPriceScale;
        UpdateLengthPrices();
        std::memcpy(start.price, price, sizeof(price));
        std::memcpy(start.matchLength, matchLengthPrice, sizeof(matchLengthPrice));
        std::memcpy(start.recentLength, recentLengthPrice, sizeof(recentLengthPrice));
        start.made = true;
    }

    void ResetSet() {
        finder.Reset();
        lz = {};
        ResetAudioState(&audio);
        parseChannel = 0;
        ResetPrices();
        parsePos = streamEnd;
        havePending = false;
        lastSegMultimedia = false;
        lastSegChannels = 0;
        mmStreak = 0;
        sparse = false;
        blockOpen = false;
        blockSegs.clear();
        ResetTableHistory(&table);
        emitMultimedia = false;
        emitChannels = 1;
        emitChannel = 0;
        firstBlockOfSet = true;
        frontWaiting = false;
        StartSegment();
    }

    void NewSegmentLimit() {
        if (random)
            segmentLimit = 1 + static_cast<uint32_t>(Rand(Rand(4) == 0 ? 64 : kSegmentSize));
        else
            segmentLimit = sparse ? kSparseSegment : kSegmentSize;
    }

    // ---------------- parse ----------------

    // Prices from a plain segment and its codes.
    void UpdatePrices(const Segment& s, const uint8_t* l) {
        uint64_t litBits = 0, litCount = 0;
        for (int i = 0; i < kTableLengthCount; ++i) {
            // Unused symbols are priced as rare, not as impossible.
            price[i] = (l[i] != 0 ? l[i] : 14) * kPriceScale;
            if (i < 256) {
                litBits += static_cast<uint64_t>(s.freq[i]) * price[i];
                litCount += s.freq[i];
            }
        }
        if (litCount > 0) literalAverage = static_cast<int32_t>(litBits / litCount);
        UpdateLengthPrices();
    }

    // Prices of the length part of matches (code and extra bits), by length
    // above the form's minimum; the optimal parser looks them up per length.
    int32_t matchLengthPrice[256];
    int32_t recentLengthPrice[256];
    void UpdateLengthPrices() {
        for (uint32_t v = 0; v < 256; ++v) {
            int k = LengthSlot(v);
            matchLengthPrice[v] = price[kSymbolMatchFirst + k] + LengthExtraBits[k] * kPriceScale;
            recentLengthPrice[v] = price[kRepOffset + k] + LengthExtraBits[k] * kPriceScale;
        }
    }

    void PushMatch(uint32_t len, uint32_t dist) {
        lz.ring[lz.ringIndex & 3] = dist;
        lz.ringIndex++;
        lz.prevLen = len;
        lz.prevDist = dist;
    }

    int32_t PriceOf(const Option& o, const uint8_t* cur) const {
        switch (o.kind) {
        case Kind::kLiteral: return price[cur[0]];
        case Kind::kRepeatLast: return price[kSymbolRepeatLast];
        case Kind::kRecent: {
            uint32_t v = o.len - 2 - RecentAdjust(o.dist);
            int k = LengthSlot(v);
            return price[kSymbolRecentFirst + o.recent - 1] + price[kRepOffset + k] +
                   LengthExtraBits[k] * kPriceScale;
        }
        case Kind::kNear: {
            uint32_t dv = o.dist - 1;
            int n = NearSlot(dv);
            return price[kSymbolNearFirst + n] + NearDistanceExtraBits[n] * kPriceScale;
        }
        case Kind::kMatch: {
            uint32_t v = o.len - 3 - MatchAdjust(o.dist);
            int k = LengthSlot(v);
            int d = DistanceSlot(o.dist - 1);
            return price[kSymbolMatchFirst + k] + LengthExtraBits[k] * kPriceScale +
                   price[kDistOffset + d] + DistanceExtraBits[d] * kPriceScale;
        }
        }
        return 0;
    }

    // Looks at the finder's current position (which it then passes) and
    // returns the option to take there, given that at most maxLen bytes may
    // be covered. The random mode's collecting and drawing is compiled into a
    // version of its own, so that the normal one keeps its state in registers.
    Option Evaluate() { return random ? EvaluateAt<true>() : EvaluateAt<false>(); }
    template <bool Random>
    Option EvaluateAt() {
        const uint32_t p = finder.Pos();
        const uint8_t* cur = finder.Data() + p;
        const uint64_t pAbs = FinderPos();
        uint32_t maxLen = static_cast<uint32_t>(std::min<uint64_t>(
            {static_cast<uint64_t>(kMaxMatchLength), entryEnd - pAbs, finder.End() - p}));
        const uint32_t history = finder.History();

        // The best option so far; in random mode every option is collected
        // and one is drawn.
        Option best;
        best.price = price[cur[0]];
        if (Random) {
            choices.clear();
            choices.push_back(best);
        }
        auto consider = [&](Option& o) {
            o.price = PriceOf(o, cur);
            o.savings = static_cast<int32_t>(o.len) * literalAverage - o.price;
            if (Random) choices.push_back(o);
            if (o.savings > best.savings || (o.savings == best.savings && o.len > best.len))
                best = o;
        };

        Match found[kMaxMatchLength + 2];
        int n = finder.FindMatches(maxLen, found);
        for (int i = std::max(0, n - kMatchesConsidered); i < n; ++i) {
            Option o;
            o.dist = found[i].distance;
            o.len = found[i].length;
            if (o.len == 2) {
                o.kind = Kind::kNear;
            } else {
                o.kind = Kind::kMatch;
                o.len = std::min(o.len, 258 + MatchAdjust(o.dist));
                if (o.len < 3 + MatchAdjust(o.dist)) continue;
            }
            consider(o);
            if (Random && o.len > 3 + MatchAdjust(o.dist) && Rand(4) == 0) {
                // A shorter copy of the same match is just as valid.
                o.len = 3 + MatchAdjust(o.dist) +
                        static_cast<uint32_t>(Rand(o.len - 2 - MatchAdjust(o.dist)));
                consider(o);
            }
        }
        // Which of the ring's distances, newest first, can start a copy here
        // (bit k - 1): within the history (0 < d <= history, that
        // is d - 1 < history) and with the same first byte. Found without a
        // branch, since most positions have none; a distance out of the
        // history compares cur[0] with itself, so that no load leaves it.
        // The slots are looked at in their own order (bit j of atSlot for
        // slot j) and then put newest first.
        const uint32_t newest = lz.ringIndex - 1;
        unsigned atSlot = 0;
        for (int j = 0; j < 4; ++j) {
            const uint32_t d = lz.ring[j];
            const bool inHistory = d - 1 < history;
            const int64_t back = inHistory ? int64_t(d) : 0;
            atSlot |= unsigned(inHistory & (cur[-back] == cur[0])) << j;
        }
        unsigned usable = kNewestFirst.of[newest & 3][atSlot];
        for (; usable != 0; usable &= usable - 1) {
            const int k = std::countr_zero(usable) + 1;
            const uint32_t d = lz.ring[(newest + 1 - k) & 3];
            uint32_t adj = RecentAdjust(d);
            uint32_t cap = std::min(maxLen, 257 + adj);
            uint32_t len = CommonLength(cur, cur - d, cap);
            if (len < 2 + adj) continue;
            Option o;
            o.kind = Kind::kRecent;
            o.recent = k;
            o.dist = d;
            o.len = len;
            consider(o);
            if (Random && len > 2 + adj && Rand(3) == 0) {
                o.len = 2 + adj + static_cast<uint32_t>(Rand(len - 1 - adj));
                consider(o);
            }
        }
        // 0 < prevLen <= maxLen and 0 < prevDist <= history, one comparison each.
        if (lz.prevLen - 1 < maxLen && lz.prevDist - 1 < history &&
            CommonLength(cur, cur - lz.prevDist, lz.prevLen) == lz.prevLen) {
            Option o;
            o.kind = Kind::kRepeatLast;
            o.len = lz.prevLen;
            o.dist = lz.prevDist;
            consider(o);
        }
        if (Random && Rand(2) == 0) return choices[Rand(choices.size())];
        return best;
    }
    std::vector<Option> choices;

    // Stream offset of the finder's position (one ahead of parsePos while an
    // option is pending).
    uint64_t FinderPos() const { return streamEnd - (finder.End() - finder.Pos()); }
    const uint8_t* BytesAt(uint64_t offset) const {
        return finder.Data() + finder.End() - (streamEnd - offset);
    }

    void AddLiteral(uint8_t byte) {
        Token t{};
        t.sym = byte;
        ++seg.freq[byte];
        seg.tokens.push_back(t);
        seg.bytes += 1;
    }

    void AddToken(const Option& o, const uint8_t* cur) {
        Token t{};
        switch (o.kind) {
        case Kind::kLiteral:
            t.sym = cur[0];
            ++seg.freq[t.sym];
            break;
        case Kind::kRepeatLast:
            t.sym = kSymbolRepeatLast;
            ++seg.freq[t.sym];
            break;
        case Kind::kRecent: {
            uint32_t v = o.len - 2 - RecentAdjust(o.dist);
            int k = LengthSlot(v);
            t.sym = static_cast<uint16_t>(kSymbolRecentFirst + o.recent - 1);
            t.aux = static_cast<uint8_t>(k);
            t.lenExtra = static_cast<uint8_t>(v - LengthBase[k]);
            ++seg.freq[t.sym];
            ++seg.freq[kRepOffset + k];
            seg.extraBits += LengthExtraBits[k];
            break;
        }
        case Kind::kNear: {
            uint32_t dv = o.dist - 1;
            int n = NearSlot(dv);
            t.sym = static_cast<uint16_t>(kSymbolNearFirst + n);
            t.distExtra = dv - NearDistanceBase[n];
            ++seg.freq[t.sym];
            seg.extraBits += NearDistanceExtraBits[n];
            break;
        }
        case Kind::kMatch: {
            uint32_t v = o.len - 3 - MatchAdjust(o.dist);
            int k = LengthSlot(v);
            int d = DistanceSlot(o.dist - 1);
            t.sym = static_cast<uint16_t>(kSymbolMatchFirst + k);
            t.lenExtra = static_cast<uint8_t>(v - LengthBase[k]);
            t.aux = static_cast<uint8_t>(d);
            t.distExtra = o.dist - 1 - DistanceBase[d];
            ++seg.freq[t.sym];
            ++seg.freq[kDistOffset + d];
            seg.extraBits += LengthExtraBits[k] + DistanceExtraBits[d];
            break;
        }
        }
        seg.tokens.push_back(t);
        if (o.kind != Kind::kLiteral) PushMatch(o.len, o.dist);
        seg.bytes += o.len;
    }

    void Parse(uint64_t limit) {
        if (params.optimalSpan > 0 && !random)
            ParseOptimal(limit);
        else
            ParseTo(limit);
    }

    // Indexes the positions a match covered. In the fast levels the middle of
    // a long match is left out: its positions rarely start a better match
    // than the one just found, and indexing them costs as much as a search.
    void SkipMatched(uint32_t count) {
        if (params.indexLongMatches == 0 || count <= 2 * params.indexLongMatches) {
            finder.Skip(count);
            return;
        }
        finder.Skip(params.indexLongMatches);
        finder.SkipUnindexed(count - 2 * params.indexLongMatches);
        finder.Skip(params.indexLongMatches);
    }

    // Lazy parse up to stream offset `limit` (within the current entry).
    void ParseTo(uint64_t limit) {
        while (parsePos < limit) {
            if (!havePending && seg.bytes >= segmentLimit) CloseSegment();
            if (segSkipPlain) {
                // Multimedia throughout: no matches needed, only the bytes.
                uint64_t n = std::min<uint64_t>(limit - parsePos, segmentLimit - seg.bytes);
                finder.SkipUnindexed(static_cast<uint32_t>(n));
                seg.bytes += static_cast<uint32_t>(n);
                parsePos += n;
                continue;
            }
            if (sparse && !havePending) {
                ParseSparse(limit);
                continue;
            }
            const uint8_t* cur = BytesAt(parsePos);
            Option o;
            if (havePending) {
                o = pending;
                havePending = false;
            } else {
                o = Evaluate();
            }
            // The finder now stands at parsePos + 1.
            if (params.lazy && o.kind != Kind::kLiteral && o.len < params.maxLazy &&
                parsePos + 1 < limit) {
                finder.SetDepth(params.lazyDepth);
                Option next = Evaluate();
                finder.SetDepth(params.depth);
                bool deferred = random ? Rand(8) == 0 : next.savings > o.savings;
                if (deferred) {
                    AddLiteral(cur[0]);
                    parsePos += 1;
                    pending = next;
                    havePending = true;
                    continue;
                }
            }
            // Most tokens of data that matches little are literals; they
            // skip the general token code.
            if (o.kind == Kind::kLiteral)
                AddLiteral(cur[0]);
            else
                AddToken(o, cur);
            parsePos += o.len;
            uint64_t at = FinderPos();
            if (parsePos > at) SkipMatched(static_cast<uint32_t>(parsePos - at));
        }
    }

    // Sparse parse of the open segment up to `limit`: literals, and a full
    // search at every kSparseStride-th position whose best option is taken.
    void ParseSparse(uint64_t limit) {
        const uint64_t end = std::min<uint64_t>(limit, parsePos + (segmentLimit - seg.bytes));
        stats.sparseBytes += end - parsePos;
        while (parsePos < end) {
            const uint8_t* cur = BytesAt(parsePos);
            if (parsePos % kSparseStride != 0) {
                // Literals up to the next search, indexed all the same, so
                // that a later copy of these bytes is found wherever its
                // searches fall.
                const uint32_t n = static_cast<uint32_t>(
                    std::min<uint64_t>(end, parsePos + kSparseStride - parsePos % kSparseStride) -
                    parsePos);
                for (uint32_t k = 0; k < n; ++k) AddLiteral(cur[k]);
                finder.Skip(n);
                parsePos += n;
                continue;
            }
            ++sparseSearches;
            const Option o = Evaluate();
            AddToken(o, cur);
            parsePos += o.len;
            if (o.kind == Kind::kLiteral) continue;
            ++sparseFinds;
            const uint64_t at = FinderPos();
            if (parsePos > at) SkipMatched(static_cast<uint32_t>(parsePos - at));
            if (o.len >= kSparseResumeLength) {
                sparse = false;
                stats.sparseBytes -= end - std::min(parsePos, end);
                return;
            }
        }
    }

    // Price-optimal parse: over a stretch of positions, the cheapest way (by
    // the current prices) to reach each position, remembering for each the
    // decoder mirror its best path leads to, since recent-distance and
    // last-match symbols depend on it. Then the best path to the end of the
    // stretch is taken.
    struct Node {
        uint32_t price;
        uint32_t from;
        Option option;
        LzState state;
    };
    std::vector<Node> nodes;

    void Relax(uint32_t at, uint32_t price, uint32_t from, const Option& o, const LzState& before) {
        Node& n = nodes[at];
        if (price >= n.price) return;
        n.price = price;
        n.from = from;
        n.option = o;
        n.state = before;
        if (o.kind != Kind::kLiteral) {
            n.state.ring[n.state.ringIndex & 3] = o.dist;
            n.state.ringIndex++;
            n.state.prevLen = o.len;
            n.state.prevDist = o.dist;
        }
    }

    void ParseOptimal(uint64_t limit) {
        const uint32_t kInfinite = 0xFFFFFFFFu;
        nodes.resize(params.optimalSpan + kMaxMatchLength + 2);
        Match found[kMaxMatchLength + 2];
        while (parsePos < limit) {
            if (seg.bytes >= segmentLimit) CloseSegment();
            if (segSkipPlain) {
                uint64_t n = std::min<uint64_t>(limit - parsePos, segmentLimit - seg.bytes);
                finder.SkipUnindexed(static_cast<uint32_t>(n));
                seg.bytes += static_cast<uint32_t>(n);
                parsePos += n;
                continue;
            }
            if (sparse) {
                ParseSparse(limit);
                continue;
            }
            const uint32_t span =
                static_cast<uint32_t>(std::min<uint64_t>(params.optimalSpan, limit - parsePos));
            for (uint32_t j = 0; j <= span + kMaxMatchLength + 1; ++j) nodes[j].price = kInfinite;
            nodes[0].price = 0;
            nodes[0].state = lz;
            uint32_t end = span;
            const uint32_t history0 = finder.History();
            for (uint32_t i = 0; i < span; ++i) {
                const uint64_t pos = parsePos + i;
                const uint8_t* cur = BytesAt(pos);
                const uint32_t maxLen = static_cast<uint32_t>(
                    std::min<uint64_t>({static_cast<uint64_t>(kMaxMatchLength), entryEnd - pos,
                                        finder.End() - finder.Pos()}));
                const uint32_t history = history0 + i;
                int count = finder.FindMatches(maxLen, found);
                const Node node = nodes[i];
                const LzState& st = node.state;
                // A long match is taken at once.
                if (count > 0 && found[count - 1].length >= params.nice) {
                    Option o;
                    o.dist = found[count - 1].distance;
                    o.len = std::min(found[count - 1].length, 258 + MatchAdjust(o.dist));
                    o.kind = Kind::kMatch;
                    for (int k = 1; k <= 4; ++k)
                        if (st.ring[(st.ringIndex - k) & 3] == o.dist &&
                            o.len <= 257 + RecentAdjust(o.dist)) {
                            o.kind = Kind::kRecent;
                            o.recent = k;
                            break;
                        }
                    for (uint32_t j = i + 1; j <= i + o.len; ++j) nodes[j].price = kInfinite;
                    Relax(i + o.len, node.price + PriceOf(o, cur), i, o, st);
                    end = i + o.len;
                    break;
                }
                Option lit;
                Relax(i + 1, node.price + price[cur[0]], i, lit, st);
                for (int k = 1; k <= 4; ++k) {
                    uint32_t d = st.ring[(st.ringIndex - k) & 3];
                    if (d == 0 || d > history) continue;
                    uint32_t adj = RecentAdjust(d);
                    uint32_t len = CommonLength(cur, cur - d, std::min(maxLen, 257 + adj));
                    Option o;
                    o.kind = Kind::kRecent;
                    o.recent = k;
                    o.dist = d;
                    const uint32_t base = node.price + price[kSymbolRecentFirst + k - 1];
                    for (uint32_t l = 2 + adj; l <= len; ++l) {
                        if (l > kAllLengthsUpTo && l != len) l = len;
                        o.len = l;
                        Relax(i + l, base + recentLengthPrice[l - 2 - adj], i, o, st);
                    }
                }
                if (st.prevLen > 0 && st.prevLen <= maxLen && st.prevDist != 0 &&
                    st.prevDist <= history &&
                    CommonLength(cur, cur - st.prevDist, st.prevLen) == st.prevLen) {
                    Option o;
                    o.kind = Kind::kRepeatLast;
                    o.len = st.prevLen;
                    o.dist = st.prevDist;
                    Relax(i + o.len, node.price + PriceOf(o, cur), i, o, st);
                }
                uint32_t shorter = 1;
                for (int m = 0; m < count; ++m) {
                    Option o;
                    o.dist = found[m].distance;
                    const uint32_t adj = MatchAdjust(o.dist);
                    const uint32_t top = std::min(found[m].length, 258 + adj);
                    const int d = DistanceSlot(o.dist - 1);
                    const uint32_t base =
                        node.price + price[kDistOffset + d] + DistanceExtraBits[d] * kPriceScale;
                    for (uint32_t l = std::max(shorter + 1, 2u); l <= top; ++l) {
                        if (l > kAllLengthsUpTo && l != top) l = top;
                        o.len = l;
                        if (l == 2) {
                            if (o.dist > 256) continue;
                            o.kind = Kind::kNear;
                            Relax(i + l, node.price + PriceOf(o, cur), i, o, st);
                        } else {
                            if (l < 3 + adj) continue;
                            o.kind = Kind::kMatch;
                            Relax(i + l, base + matchLengthPrice[l - 3 - adj], i, o, st);
                        }
                    }
                    shorter = found[m].length;
                }
            }
            // Walk back from the end and emit the path in order.
            std::vector<uint32_t>& path = pathScratch;
            path.clear();
            for (uint32_t at = end; at != 0; at = nodes[at].from) path.push_back(at);
            for (size_t k = path.size(); k-- > 0;) {
                const Node& n = nodes[path[k]];
                AddToken(n.option, BytesAt(parsePos + n.from));
            }
            parsePos += end;
            uint64_t at = FinderPos();
            if (parsePos > at) finder.Skip(static_cast<uint32_t>(parsePos - at));
        }
    }
    std::vector<uint32_t> pathScratch;

    // ---------------- segments ----------------

    // Bits of the segment's bytes in multimedia blocks of each channel count,
    // from the current predictor state; the best count and its bits.
    //
    // With `pieces` above 1, only that many stretches of kTrialSample / pieces
    // bytes spread over the data are run (a quick look; the predictor state
    // runs on from one stretch to the next).
    int BestChannels(const uint8_t* data, uint32_t size, uint64_t* bestBits, bool withTables = true,
                     int pieces = 1) {
        *bestBits = ~0ull;
        int best = 1;
        for (int n = 1; n <= kMaxChannels; ++n) {
            AudioState trial = audio;
            static thread_local uint32_t hist[4][256];
            std::memset(hist, 0, sizeof(hist));
            int first = parseChannel >= n ? 0 : parseChannel;
            if (pieces <= 1) {
                AudioEncodeRun(&trial, n, first, data, size, nullptr, hist);
            } else {
                const uint32_t piece = kTrialSample / pieces;
                for (int k = 0; k < pieces; ++k) {
                    uint32_t at = static_cast<uint32_t>(uint64_t(size - piece) * k / (pieces - 1));
                    AudioEncodeRun(&trial, n, int((first + at) % n), data + at, piece, nullptr,
                                   hist);
                }
            }
            uint32_t freq[kSavedLengthCount] = {};
            for (int ch = 0; ch < n; ++ch)
                for (int sym = 0; sym < 256; ++sym)
                    freq[kAudioCodeCount * ch + sym] = hist[ch][sym];
            bool switching = withTables && (!lastSegMultimedia || lastSegChannels != n);
            uint64_t bits = EstimateBits(freq, true, n, switching);
            if (bits < *bestBits) *bestBits = bits, best = n;
        }
        return best;
    }

    // Turns the open segment into multimedia deltas over `channels` channels,
    // advancing the predictor for real.
    void MakeMultimedia(int channels) {
        const uint8_t* data = BytesAt(seg.start);
        // Undo what a plain parse did to the decoder mirror.
        lz = segStartLz;
        int first = parseChannel >= channels ? 0 : parseChannel;
        seg.multimedia = true;
        seg.channels = channels;
        seg.firstChannel = first;
        seg.tokens.clear();
        std::memset(seg.freq, 0, sizeof(seg.freq));
        seg.extraBits = 0;
        seg.deltas.resize(seg.bytes);
        static thread_local uint32_t hist[4][256];
        std::memset(hist, 0, sizeof(hist));
        AudioEncodeRun(&audio, channels, first, data, seg.bytes, seg.deltas.data(), hist);
        for (int ch = 0; ch < channels; ++ch)
            for (int sym = 0; sym < 256; ++sym)
                seg.freq[kAudioCodeCount * ch + sym] = hist[ch][sym];
        parseChannel = static_cast<int>((first + seg.bytes) % channels);
        for (EntryEnd& e : seg.ends) e.tokenIndex = e.byteOffset;
    }

    // Decides how the open segment is coded and hands it to the blocks.
    //
    // A segment coded plainly is compared with multimedia coding when the
    // plain coding saves little and the difference probe finds the bytes
    // likely to be sampled data. Once multimedia won, the following segments
    // skip the plain parse and keep the channel count, until the predictor
    // does clearly worse or kRecheckSegments have passed; then both are
    // compared again.
    // `streamEnds`: no segment of this stream follows, so the prices, which
    // only guide the parse of the next segments, are not updated (the next
    // stream starts from its own).
    void CloseSegment(bool streamEnds = false) {
        if (seg.Empty() && seg.ends.empty()) return;
        const MultimediaChoice mm = options.multimedia;
        bool coded = false;
        if (!seg.Empty() && mm != MultimediaChoice::kOff) {
            int channels = 0;
            if (segSkipPlain) {
                uint64_t bits;
                channels = (mmStreak == 0 || lastSegChannels == 0)
                               ? BestChannels(BytesAt(seg.start), seg.bytes, &bits)
                               : lastSegChannels;
            } else {
                segCodes.Build(seg.freq, false, 0);
                coded = true;
                uint64_t plainBits = segCodes.bits + seg.extraBits;
                if (lastSegMultimedia) plainBits += segCodes.TableBits(false, 0);
                bool tryIt =
                    random || (plainBits > kTryMultimediaRatio * 8.0 * seg.bytes &&
                               SampledDataLikely(BytesAt(seg.start), seg.bytes, plainBits));
                if (tryIt && !random && seg.bytes >= 4 * kTrialSample) {
                    // A first look at a few stretches of the segment: the
                    // predictor must at least beat plain coding's bits per byte.
                    uint64_t sampleBits;
                    BestChannels(BytesAt(seg.start), seg.bytes, &sampleBits, false, kTrialPieces);
                    tryIt = double(sampleBits) / kTrialSample <
                            kTrialMargin * double(plainBits) / seg.bytes;
                }
                if (tryIt) {
                    uint64_t bestBits;
                    int best = BestChannels(BytesAt(seg.start), seg.bytes, &bestBits);
                    if (random) {
                        if (Rand(2) == 0) channels = 1 + static_cast<int>(Rand(kMaxChannels));
                    } else if (bestBits < plainBits) {
                        channels = best;
                    }
                }
            }
            if (channels > 0) {
                MakeMultimedia(channels);
                segCodes.Build(seg.freq, true, channels);
                coded = true;
                double perByte = double(segCodes.bits) / seg.bytes;
                if (!segSkipPlain)
                    mmStreak = 1; // compared, and multimedia won
                else if (mm == MultimediaChoice::kOn)
                    mmStreak = (mmStreak + 1) % kRecheckSegments;
                else if (mmStreak == 0 || perByte > kStreakWorsening * lastMultimediaPerByte)
                    mmStreak = 0;
                else
                    mmStreak = (mmStreak + 1) % kRecheckSegments;
                lastMultimediaPerByte = perByte;
            } else {
                mmStreak = 0;
            }
        }
        if (!coded) segCodes.Build(seg.freq, seg.multimedia, seg.channels);
        if (!seg.Empty() && !random) NextSegmentSparse();
        if (!seg.Empty()) {
            if (!seg.multimedia && !streamEnds) UpdatePrices(seg, segCodes.lengths);
            lastSegMultimedia = seg.multimedia;
            lastSegChannels = seg.channels;
        }
        AddSegment(std::move(seg));
        StartSegment();
    }

    // Whether the segment after the one being closed is parsed sparsely.
    void NextSegmentSparse() {
        if (seg.multimedia)
            sparse = false;
        else if (sparse)
            sparse = sparseFinds * kSparseResume < sparseSearches;
        else
            sparse = seg.bytes >= kIncompressibleMinimum &&
                     double(segCodes.bits + seg.extraBits) >= kIncompressible * 8.0 * seg.bytes;
        sparseSearches = sparseFinds = 0;
    }

    // The codes of the segment being closed, made once for the multimedia
    // decision, the prices and the block planning.
    Codes segCodes;

    // Token and entry-end lists of emitted segments, kept for the next
    // segments to fill: a package of small files starts a segment per entry,
    // and each would otherwise grow its lists from nothing.
    std::vector<Token> spareTokens;
    std::vector<EntryEnd> spareEnds;

    template <typename T>
    static std::vector<T> Reuse(std::vector<T>& a, std::vector<T>& b) {
        std::vector<T> v = std::move(a.capacity() >= b.capacity() ? a : b);
        v.clear();
        return v;
    }

    void StartSegment() {
        std::vector<Token> tokens = Reuse(seg.tokens, spareTokens);
        std::vector<EntryEnd> ends = Reuse(seg.ends, spareEnds);
        // Cleared in place: a fresh Segment would zero its histogram and then
        // be copied over this one, twice the work for every entry's segment.
        seg.Clear();
        seg.tokens = std::move(tokens);
        seg.ends = std::move(ends);
        seg.start = parsePos;
        segStartLz = lz;
        NewSegmentLimit();
        const MultimediaChoice mm = options.multimedia;
        segSkipPlain = mm == MultimediaChoice::kOn || (mm == MultimediaChoice::kAuto && !random &&
                                                       lastSegMultimedia && mmStreak != 0);
    }

    // ---------------- blocks ----------------

    void StartBlock(Segment&& s) {
        blockOpen = true;
        blockMultimedia = s.multimedia;
        blockChannels = s.channels;
        std::memcpy(blockFreq, s.freq, sizeof(blockFreq));
        blockCodes = segCodes;
        blockSegs.clear();
        blockSegs.push_back(std::move(s));
    }

    // Adds the segment just closed (its codes in segCodes) to the open block,
    // or closes that block and starts the next with it.
    void AddSegment(Segment&& s) {
        if (!blockOpen) {
            StartBlock(std::move(s));
            return;
        }
        if (s.Empty()) {
            // Nothing to code: it only carries entry ends.
            s.multimedia = blockMultimedia;
            s.channels = blockChannels;
            blockSegs.push_back(std::move(s));
            return;
        }
        bool merge;
        uint32_t merged[kSavedLengthCount];
        if (s.multimedia != blockMultimedia || s.channels != blockChannels ||
            blockSegs.size() >= kMaxSegmentsPerBlock) {
            merge = false;
        } else {
            for (int i = 0; i < kSavedLengthCount; ++i) merged[i] = blockFreq[i] + s.freq[i];
            mergedCodes.Build(merged, s.multimedia, s.channels);
            if (random) {
                merge = Rand(3) != 0;
            } else {
                uint64_t apartBits =
                    blockCodes.bits + segCodes.bits + segCodes.TableBits(s.multimedia, s.channels);
                merge = mergedCodes.bits <= apartBits;
            }
        }
        if (merge) {
            std::memcpy(blockFreq, merged, sizeof(blockFreq));
            blockCodes = mergedCodes;
            blockSegs.push_back(std::move(s));
            return;
        }
        CloseBlock();
        StartBlock(std::move(s));
    }

    // ---------------- emit ----------------

    void FinishFront() {
        finished.push_back(open.front().Finish());
        open.pop_front();
    }

    BitWriter& Current() {
        if (frontWaiting) {
            FinishFront();
            frontWaiting = false;
        }
        return open.front();
    }

    void EntryEnded() {
        if (frontWaiting) FinishFront();
        frontWaiting = true;
    }

    void PutEscape(BitWriter& w) {
        int sym = emitMultimedia ? kAudioCodeCount * emitChannel + kAudioSymbolTableBlock
                                 : kSymbolTableBlock;
        assert(lengths[sym] != 0);
        w.Put(codes[sym], lengths[sym]);
    }

    void CloseBlock() {
        if (!blockOpen) return;
        blockOpen = false;
        const int count = TableCount(blockMultimedia, blockChannels);
        const uint8_t* newLengths = blockCodes.lengths;

        // Where the table goes: the end of an entry that just ended (read by
        // the decoder after that entry's last symbol), the start of the set's
        // first entry (read before its first symbol), or inline.
        BitWriter* host;
        bool trailing = false;
        if (frontWaiting) {
            host = &open.front();
            PutEscape(*host);
            trailing = true;
        } else if (firstBlockOfSet) {
            host = &open.front();
        } else {
            host = &open.front();
            PutEscape(*host);
        }
        firstBlockOfSet = false;
        int force = random ? static_cast<int>(Rand(3)) : 0;
        bool usedDelta = false;
        WriteTableBlock(host, blockMultimedia, blockChannels, newLengths, count, &table, force,
                        &usedDelta);
        ++stats.tableBlocks;
        if (usedDelta) ++stats.deltaTables;
        if (trailing) {
            ++stats.trailingTables;
            FinishFront();
            frontWaiting = false;
        }
        if (blockMultimedia) ++stats.multimediaBlocks[blockChannels];

        std::memcpy(lengths, newLengths, sizeof(lengths));
        emitMultimedia = blockMultimedia;
        if (blockMultimedia) {
            emitChannels = blockChannels;
            if (emitChannel >= emitChannels) emitChannel = 0;
            for (int ch = 0; ch < blockChannels; ++ch)
                CanonicalCodes(lengths + kAudioCodeCount * ch, kAudioCodeCount,
                               codes + kAudioCodeCount * ch);
        } else {
            CanonicalCodes(lengths, kMainCodeCount, codes);
            CanonicalCodes(lengths + kDistOffset, kDistanceCodeCount, codes + kDistOffset);
            CanonicalCodes(lengths + kRepOffset, kRepeatLengthCodeCount, codes + kRepOffset);
        }

        for (Segment& s : blockSegs) EmitSegment(s);
        Segment& last = blockSegs.back();
        if (last.tokens.capacity() > spareTokens.capacity()) spareTokens = std::move(last.tokens);
        if (last.ends.capacity() > spareEnds.capacity()) spareEnds = std::move(last.ends);
        blockSegs.clear();
    }

    void EmitToken(BitWriter& w, const Token& t) {
        w.Put(codes[t.sym], lengths[t.sym]);
        if (t.sym < 256) {
            ++stats.literals;
        } else if (t.sym >= kSymbolMatchFirst) {
            int k = t.sym - kSymbolMatchFirst;
            w.Put(t.lenExtra, LengthExtraBits[k]);
            w.Put(codes[kDistOffset + t.aux], lengths[kDistOffset + t.aux]);
            w.Put(t.distExtra, DistanceExtraBits[t.aux]);
            ++stats.matches;
        } else if (t.sym >= kSymbolNearFirst) {
            w.Put(t.distExtra, NearDistanceExtraBits[t.sym - kSymbolNearFirst]);
            ++stats.nearMatches;
        } else if (t.sym >= kSymbolRecentFirst) {
            w.Put(codes[kRepOffset + t.aux], lengths[kRepOffset + t.aux]);
            w.Put(t.lenExtra, LengthExtraBits[t.aux]);
            ++stats.recent[t.sym - kSymbolRecentFirst];
        } else {
            ++stats.repeatLast;
        }
    }

    // The tokens go out in runs between the entry ends, each run into the
    // stream of the entry it belongs to.
    void EmitSegment(const Segment& s) {
        const size_t total = s.multimedia ? s.deltas.size() : s.tokens.size();
        if (s.multimedia && total > 0) {
            // The parse chose each delta for the channel the decoder will be on.
            assert(s.firstChannel == emitChannel);
            stats.multimediaBytes += total;
        }
        size_t i = 0;
        for (size_t e = 0; e <= s.ends.size(); ++e) {
            const size_t stop = e < s.ends.size() ? s.ends[e].tokenIndex : total;
            assert(stop <= total);
            if (i < stop) {
                BitWriter& w = Current();
                if (s.multimedia) {
                    for (; i < stop; ++i) {
                        int sym = kAudioCodeCount * emitChannel + s.deltas[i];
                        w.Put(codes[sym], lengths[sym]);
                        if (++emitChannel == emitChannels) emitChannel = 0;
                    }
                } else {
                    for (; i < stop; ++i) EmitToken(w, s.tokens[i]);
                }
            }
            if (e < s.ends.size()) EntryEnded();
        }
    }

    void FinishSet() {
        if (!setOpen) return;
        assert(!entryOpen);
        CloseSegment(true);
        CloseBlock();
        if (frontWaiting) {
            FinishFront();
            frontWaiting = false;
        }
        assert(open.empty());
        setOpen = false;
    }

    // ---------------- entries ----------------

    void BeginEntry(uint64_t size, bool solid) {
        if (entryOpen) throw std::logic_error("BeginEntry inside an entry");
        if (!solid || !setOpen) {
            if (solid) throw std::logic_error("the first entry of a stream cannot be solid");
            FinishSet();
            ResetSet();
            setOpen = true;
        } else if (seg.bytes >=
                   (random ? 1 + Rand(2 * kEntrySegmentMinimum) : kEntrySegmentMinimum)) {
            CloseSegment();
        }
        // A new entry may hold other data: compare plain and multimedia again
        // (from the next fresh segment on).
        mmStreak = 0;
        if (seg.bytes == 0) segSkipPlain = options.multimedia == MultimediaChoice::kOn;
        entryOpen = true;
        entryInputLeft = size;
        entryEnd = streamEnd + size;
        open.emplace_back();
    }

    void Write(const uint8_t* data, size_t size) {
        if (!entryOpen || size > entryInputLeft)
            throw std::logic_error("more bytes than the entry holds");
        while (size > 0) {
            size_t n = std::min(size, kAppendPiece);
            uint8_t* dst = finder.AppendSpace(n);
            if (dst == nullptr) throw std::logic_error("match finder buffer full");
            std::memcpy(dst, data, n);
            finder.Commit(n);
            streamEnd += n;
            entryInputLeft -= n;
            data += n;
            size -= n;
            uint64_t limit = entryInputLeft == 0
                                 ? entryEnd
                                 : (streamEnd > kLookahead ? streamEnd - kLookahead : 0);
            if (limit > parsePos) Parse(limit);
        }
    }

    void EndEntry() {
        if (!entryOpen || entryInputLeft != 0) throw std::logic_error("entry ended early");
        Parse(entryEnd);
        assert(!havePending);
        seg.ends.push_back({seg.bytes, static_cast<uint32_t>(seg.tokens.size())});
        entryOpen = false;
    }
};

Encoder20::Encoder20(const Encode20Options& options) : impl_(std::make_unique<Impl>(options)) {}
Encoder20::~Encoder20() = default;

void Encoder20::BeginEntry(uint64_t size, bool solid) { impl_->BeginEntry(size, solid); }
void Encoder20::Write(const uint8_t* data, size_t size) { impl_->Write(data, size); }
void Encoder20::EndEntry() { impl_->EndEntry(); }
void Encoder20::Finish() { impl_->FinishSet(); }

bool Encoder20::PopFinished(std::vector<uint8_t>* packed) {
    if (impl_->finished.empty()) return false;
    *packed = std::move(impl_->finished.front());
    impl_->finished.pop_front();
    return true;
}

bool Encoder20::TakePacked(std::vector<uint8_t>* piece, bool* entryDone) {
    Impl& m = *impl_;
    if (!m.finished.empty()) {
        *piece = std::move(m.finished.front());
        m.finished.pop_front();
        *entryDone = true;
        return true;
    }
    // Only the oldest open entry has bits yet; later ones start after it ends.
    if (m.open.empty() || m.open.front().ReadyBytes() == 0) return false;
    m.open.front().TakeBytes(piece);
    *entryDone = false;
    return true;
}

const Encode20Stats& Encoder20::Stats() const { return impl_->stats; }

std::vector<uint8_t> EncodeMethod20(const uint8_t* data, size_t size,
                                    const Encode20Options& options) {
    Encode20Options sized = options;
    if (sized.sizeHint == 0) sized.sizeHint = size > 0 ? size : 1;
    Encoder20 encoder(sized);
    encoder.BeginEntry(size, false);
    encoder.Write(data, size);
    encoder.EndEntry();
    encoder.Finish();
    std::vector<uint8_t> out;
    encoder.PopFinished(&out);
    return out;
}

} // namespace packer
