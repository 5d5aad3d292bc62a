// The method 1.5 encoder: an LZ77 parser over a 64 KiB reach whose every step
// is coded through the decoder's adaptive state, which the encoder keeps as an
// exact copy (see encode_method15_core.h).
#include "packer/encode_method15_core.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <stdexcept>

#include "installer/format/method_tables.h"

namespace enc15 {
namespace {

// The fixed codes of the format, in CodeId order.
constexpr const PlaceCodeTable* kShapes[kCodeCount] = {
    &LengthCodeA, &LengthCodeB, &PlaceCode0, &PlaceCode1, &PlaceCode2, &PlaceCode3, &PlaceCode4};

// Derives each value's code from the decoder's reading: a prefix of n bits is
// usable for value r only if every continuation of it reads as r in n bits, so
// whatever bits follow in the stream cannot change the decoder's choice.
FixedCode BuildFixed(CodeId id) {
    // Runs all 4096 values of the top twelve bits through DecodeFixed. A value read in n bits
    // leaves 12 - n spare bits: for n = 3, a top is taken as the prefix itself when its low nine
    // bits are zero, and the others are its continuations. A length of 0 marks a value without a
    // code, which PutFixed asserts against.
    FixedCode code;
    for (uint32_t top = 0; top < 4096; ++top) {
        int n = 0;
        const int value = DecodeFixed(id, static_cast<uint16_t>(top << 4), &n);
        const uint32_t span = 1u << (12 - n);
        if ((top & (span - 1)) != 0 || value < 0 || value > 256) continue;
        bool stable = true;
        for (uint32_t ext = 1; ext < span && stable; ++ext) {
            int n2 = 0;
            stable =
                DecodeFixed(id, static_cast<uint16_t>((top | ext) << 4), &n2) == value && n2 == n;
        }
        if (!stable) continue;
        // Where several prefixes read as one value, the shortest is kept.
        if (code.length[value] == 0 || n < code.length[value]) {
            code.length[value] = static_cast<uint8_t>(n);
            code.bits[value] = static_cast<uint16_t>(top >> (12 - n));
        }
    }
    return code;
}

// The short code tables of the format: table 0 is ShortCodeTable1.
constexpr const ShortCodeEntry* kShortTables[2] = {ShortCodeTable1, ShortCodeTable2};

// An entry with Bits 0 has a length that follows ShortLenAdjust: 3 bits while it is 0, 4 bits
// while it is 1.
int ShortBits(int table, int adjust, int index) {
    const int bits = kShortTables[table][index].Bits;
    return bits == 0 ? 3 + adjust : bits;
}

// The decoder's search: the first entry whose top bits agree with the byte.
int ShortSearch(int table, int adjust, uint32_t byte) {
    // Bits below the entry's length are shifted out of the comparison. The first hit wins, so an
    // earlier entry can shadow a later one whose pattern starts the same way; ShortCodes checks
    // for that.
    for (int i = 0; i < 15; ++i) {
        const int bits = ShortBits(table, adjust, i);
        if (((byte ^ kShortTables[table][i].Pattern) >> (8 - bits)) == 0) return i;
    }
    return -1;
}

// The codes for both tables and both ShortLenAdjust values, worked out once. Indices 0 to 8 stand
// for short-match lengths 2 to 10, 9 for a repeat, 10 to 13 for the recent-distance slots 1 to 4,
// and 14 for a far match.
struct ShortCodes {
    ShortCode code[2][2][15];
    ShortCodes() {
        for (int t = 0; t < 2; ++t)
            for (int a = 0; a < 2; ++a)
                for (int i = 0; i < 15; ++i) {
                    const int bits = ShortBits(t, a, i);
                    const uint32_t prefix = kShortTables[t][i].Pattern >> (8 - bits);
                    // A code is usable if every byte beginning with its prefix is found at this
                    // index: a 5-bit code is tried with all eight endings. Otherwise it is stored
                    // with bitCount 0, which SendShortCode asserts against.
                    bool reachable = true;
                    for (uint32_t ext = 0; ext < (1u << (8 - bits)) && reachable; ++ext)
                        reachable = ShortSearch(t, a, (prefix << (8 - bits)) | ext) == i;
                    code[t][a][i] = reachable ? ShortCode{static_cast<uint8_t>(bits),
                                                          static_cast<uint8_t>(prefix)}
                                              : ShortCode{0, 0};
                }
    }
};

struct FixedCodes {
    FixedCode code[kCodeCount];
    FixedCodes() {
        for (int i = 0; i < kCodeCount; ++i) code[i] = BuildFixed(static_cast<CodeId>(i));
    }
};

} // namespace

// Plays the decoder's part: from StartBits on, each limit not above the lookahead makes the code
// one bit longer. The loop has no bound of its own, so the table must hold a limit above 0xFFF0,
// the largest value v can take.
int DecodeFixed(CodeId id, uint16_t lookahead, int* bitsTaken) {
    const PlaceCodeTable& shape = *kShapes[id];
    const uint32_t v = lookahead & 0xFFF0u;
    int n = static_cast<int>(shape.StartBits);
    int i = 0;
    while (shape.Limits[i] <= v) {
        ++i;
        ++n;
    }
    const uint32_t base = i == 0 ? 0 : shape.Limits[i - 1];
    *bitsTaken = n;
    // Counts codes from the start of the group of n-bit codes: with n = 5 and v - base = 0x1800,
    // the shift by 11 gives 3, so the result is Starts[5] + 3.
    return static_cast<int>(((v - base) >> (16 - n)) + shape.Starts[n]);
}

const FixedCode& Fixed(CodeId code) {
    static const FixedCodes codes;
    return codes.code[code];
}

ShortCode ShortCodeFor(int table, int adjust, int index) {
    static const ShortCodes codes;
    return codes.code[table][adjust][index];
}

} // namespace enc15

using enc15::CodeId;
using enc15::Fixed;
using enc15::StepChoice;

namespace {

// Bytes that must be loaded ahead of the stream position unless the entry ends sooner. A step
// covers at most 266 bytes and lazy matching looks one byte further. The matcher is limited by the
// entry's end, not the window's, so a value below that sum would let it read bytes not loaded yet.
constexpr int64_t kLookahead = 1024;
// Packed bytes gathered before they go to the caller's writer.
constexpr size_t kOutputPiece = 256 * 1024;
// Holds the history and slack that Slide keeps, the bytes still ahead of the stream position, and
// about 1 MiB of new input. A long entry thus pays for a memmove about once per mebibyte.
constexpr size_t kWinSize = static_cast<size_t>(Encode15State::Impl::kHistory) + 2048 + (1u << 20);
// Positions of the zero history of a fresh stream put into the hash chains:
// enough for runs of zeros at the start to match, without 64 Ki insertions.
constexpr int64_t kZeroHistoryInserted = 1024;
// The first position a stream puts into the hash chains.
constexpr int64_t kFirstInserted = Encode15State::Impl::kHistory - kZeroHistoryInserted;
// Positions a stream may have put into the hash chains for the next stream to
// clear just their heads; beyond it clearing all is as quick.
constexpr int64_t kSelectiveClearLimit = 1 << 14;
// Bits a step outside literal-run mode is assumed to lose later against the
// flag-free literals of the mode, when deciding whether to leave it.
constexpr int kRunLeavePenalty = 6;
// Extra bits of the longer short code after which ShortLenAdjust goes back to 0.
constexpr int kAdjustBackBits = 40;

// Three bytes are reduced to sixteen bits, so different triples can share a bucket; FindMatches
// compares the bytes before it accepts a position.
uint32_t Hash3(uint8_t a, uint8_t b, uint8_t c) {
    return ((static_cast<uint32_t>(a) << 16 | static_cast<uint32_t>(b) << 8 | c) * 2654435761u) >>
           16;
}

// When a counter is full: for literals once it would exceed 0xA1, for the other tables once its
// byte wraps to 0.
enum class RescaleTest { kLiteral, kWrap };

// A table word holds a use counter in its low byte and the value above it. The counters restart by
// position: places 0 to 31 get 7, 32 to 63 get 6, down to 0 for the last 32. `starts` gets the
// first place of each group, so starts[6] is 32; starts[7] is 0 from the memset.
void Rescale(uint32_t* table, uint32_t* starts) {
    for (int p = 0; p < 256; ++p)
        table[p] = (table[p] & ~0xFFu) | static_cast<uint32_t>(7 - p / 32);
    std::memset(starts, 0, 256 * sizeof(uint32_t));
    for (int u = 0; u < 7; ++u) starts[u] = static_cast<uint32_t>((7 - u) * 32);
}

// Moves the entry at `place` up past its counter group, as the decoder does
// after using it; returns whether a rescale happened on the way.
bool Promote(uint32_t* table, uint32_t* starts, uint8_t* where, uint32_t place, RescaleTest test) {
    // Entries are grouped by falling counter, and starts[c] is the first place of group c. The
    // used entry swaps with the one there and the group's start moves on by one. Right after a
    // rescale, using place 40 (counter 6) swaps it with place 32, gives it counter 7 and makes
    // starts[6] 33.
    bool rescaled = false;
    for (;;) {
        uint32_t x = table[place];
        const uint32_t target = starts[x & 0xFF];
        starts[x & 0xFF] += 1;
        x += 1;
        const bool full = test == RescaleTest::kLiteral ? (x & 0xFF) > 0xA1 : (x & 0xFF) == 0;
        if (full) {
            // x is a copy, so a carry into its value byte is dropped here, and the start just
            // raised is rebuilt. The next round reads the word again with its new counter.
            Rescale(table, starts);
            rescaled = true;
            continue;
        }
        // The displaced entry is stored before the promoted one: when place and target are the
        // same, the second store has to win, or the raised counter would be lost. `where` is kept
        // as the inverse, from value to place.
        table[place] = table[target];
        where[(table[place] >> 8) & 0xFF] = static_cast<uint8_t>(place);
        table[target] = x;
        where[(x >> 8) & 0xFF] = static_cast<uint8_t>(target);
        return rescaled;
    }
}

} // namespace

Encode15State::Impl::Impl() : win(kWinSize), head3(1u << 16), prev3(1u << 16), last2(1u << 16) {
    ResetStream();
}

void Encode15State::Impl::InitUsageTables() {
    for (uint32_t p = 0; p < 256; ++p) {
        literalUsage[p] = p << 8;
        longDistUsage[p] = p << 8;
        shortDistOrder[p] = static_cast<uint8_t>(p);
        // Place 0 holds flag value 0, place 1 holds 255 and place 255 holds 1; flagPlace below is
        // the inverse.
        flagUsage[p] = ((256 - p) & 0xFF) << 8;
        literalPlace[p] = static_cast<uint8_t>(p);
        longDistPlace[p] = static_cast<uint8_t>(p);
        shortDistPlace[p] = static_cast<uint8_t>(p);
        flagPlace[(256 - p) & 0xFF] = static_cast<uint8_t>(p);
    }
    // With counters and starts at 0, the first value used swaps to place 0 and the next new one to
    // place 1.
    std::memset(literalStarts, 0, sizeof literalStarts);
    std::memset(longDistStarts, 0, sizeof longDistStarts);
    std::memset(flagStarts, 0, sizeof flagStarts);
    // Of these tables, the long-distance one alone begins with the graded counters of a rescale.
    Rescale(longDistUsage, longDistStarts);
}

// Empties the hash heads and zeroes the history in front of a new stream.
// After a stream short enough that its bytes are all still in the window,
// only the heads its positions set are cleared (a small entry otherwise pays
// for a megabyte of stores), and the zeros in front are still zeros unless
// the window slid.
void Encode15State::Impl::ClearHistory() {
    // The heads to clear are found by hashing the stream's bytes again, so those bytes, including
    // the two after the last inserted position, must still be in the window. prev3 needs no
    // clearing: it is entered through a head, and an insertion writes its own link before it
    // becomes one.
    const bool inWindow = streamStarted && winBase <= kFirstInserted &&
                          insertedUpTo + 2 <= winEnd &&
                          insertedUpTo - kFirstInserted <= kSelectiveClearLimit;
    if (inWindow) {
        for (int64_t q = kFirstInserted; q < insertedUpTo; ++q) {
            head3[Hash3(At(q), At(q + 1), At(q + 2))] = -1;
            last2[static_cast<uint32_t>(At(q)) << 8 | At(q + 1)] = -1;
        }
    } else {
        std::fill(head3.begin(), head3.end(), -1);
        std::fill(last2.begin(), last2.end(), -1);
    }
    if (!streamStarted || winBase != 0) std::fill(win.begin(), win.begin() + kHistory, 0);
}

// The state a non-solid entry starts from: the decoder's reset, its adaptive
// initial values, fresh usage tables and a window of zeros.
void Encode15State::Impl::ResetStream() {
    literalStreak = 0;
    shortLenAdjust = 0;
    shortLenAverage = 0;
    longLenAverage = 0;
    zeroLenAverage = 0;
    literalPlaceAverage = kInitialLiteralPlaceAverage;
    distancePlaceAverage = 0;
    longDistanceThreshold = kInitialLongDistanceThreshold;
    longMatchPriority = kInitialPriority;
    literalPriority = kInitialPriority;
    // Distance 0 marks an unused slot, which Candidates skips; a previous match length of 0
    // likewise rules out a repeat.
    std::fill(std::begin(recentDistances), std::end(recentDistances), 0u);
    recentIndex = 0;
    prevMatchLength = 0;
    prevMatchDistance = 0;
    flagBitsLeft = 0;
    literalRunMode = false;
    repeatCount = 0;
    InitUsageTables();

    // Must run before the positions below are reset, because it reads the old winBase, winEnd and
    // insertedUpTo to decide what needs clearing.
    ClearHistory();
    winBase = 0;
    // Position kHistory is the first input byte. The zeros before it stand for the decoder's fresh
    // window, so the first step of a stream can already copy zeros.
    winEnd = kHistory;
    streamPos = kHistory;
    insertedUpTo = kFirstInserted;
    foundPos = -1;
    adjustExtraBits = 0;
}

// ---- output ----

void Encode15State::Impl::PutDirect(uint32_t bits, int count) {
    if (count == 0) return;
    // Fewer than eight bits are left waiting in the low end of outAcc after a call. Three waiting
    // bits and seven new ones make ten: one byte goes out and two bits stay.
    outAcc = (outAcc << count) | (bits & ((1u << count) - 1));
    outAccBits += count;
    while (outAccBits >= 8) {
        out.push_back(static_cast<uint8_t>(outAcc >> (outAccBits - 8)));
        outAccBits -= 8;
    }
    outAcc &= (uint64_t{1} << outAccBits) - 1;
}

// While a flag byte is open, the bits of the steps it governs wait in `pending`, since its code
// has to precede them and its value is not known until its last flag is taken.
void Encode15State::Impl::Put(uint32_t bits, int count) {
    if (flagOpen)
        pending.emplace_back(bits, static_cast<uint8_t>(count));
    else
        PutDirect(bits, count);
}

void Encode15State::Impl::PutFixed(CodeId code, uint32_t value) {
    const enc15::FixedCode& c = Fixed(code);
    assert(value <= 256 && c.length[value] != 0);
    Put(c.bits[value], c.length[value]);
}

void Encode15State::Impl::OpenFlagByte() {
    assert(!flagOpen);
    flagOpen = true;
    flagValue = 0;
    flagCount = 0;
    pending.clear();
    ++stats.flagBytes;
}

// While a flag byte is open, flagBitsLeft equals 8 - flagCount. The eighth flag closes the byte at
// once, so the rest of that step is written directly behind it. The next flag takes the counter to
// -1 and opens a new byte, at the point where the decoder reads one.
void Encode15State::Impl::TakeFlag(int bit) {
    flagBitsLeft -= 1;
    if (flagBitsLeft < 0) {
        OpenFlagByte();
        flagBitsLeft = 7;
    }
    flagValue = (flagValue << 1) | static_cast<uint32_t>(bit);
    if (++flagCount == 8) CloseFlagByte();
}

// The byte is complete (or the entry ended): its code goes in front of the
// steps it governs. Flags the entry never uses are chosen for the shortest code.
void Encode15State::Impl::CloseFlagByte() {
    // The first flag is the top bit, so a partial byte is aligned left. With the flags 1, 0, 1 the
    // base is 0xA0, and the values 0xA0 to 0xBF compete for the lowest place.
    if (flagCount < 8) {
        const int shift = 8 - flagCount;
        const uint32_t base = flagValue << shift;
        uint32_t best = base;
        for (uint32_t x = 1; x < (1u << shift); ++x)
            if (flagPlace[base | x] < flagPlace[best]) best = base | x;
        flagValue = best;
    }
    // Cleared before PutFixed, or the byte's own code would be queued behind the steps it governs.
    flagOpen = false;
    const uint32_t place = flagPlace[flagValue];
    PutFixed(enc15::kPlaceCode2, place);
    for (const auto& [bits, count] : pending) PutDirect(bits, count);
    pending.clear();
    if (Promote(flagUsage, flagStarts, flagPlace, place, RescaleTest::kWrap)) ++stats.flagRescales;
}

// ---- history and matches ----

void Encode15State::Impl::Slide() {
    // Positions are absolute and winBase is the position of win[0], so those stored in head3,
    // prev3 and last2 stay valid after the move. Hashing can lag behind the stream, so the lower
    // of the two positions decides what is kept.
    const int64_t keepFrom = std::max(winBase, std::min(streamPos, insertedUpTo) - kHistory - 1024);
    if (keepFrom > winBase) {
        std::memmove(win.data(), win.data() + (keepFrom - winBase),
                     static_cast<size_t>(winEnd - keepFrom));
        winBase = keepFrom;
    }
    const int64_t room = static_cast<int64_t>(kWinSize) - (winEnd - winBase);
    // Reading stops at the entry's end, so a following solid entry starts with winEnd equal to
    // streamPos and gets its own first byte next.
    const int64_t count = std::min(room, entryEnd - winEnd);
    if (count > 0) {
        (*entryRead)(win.data() + (winEnd - winBase), static_cast<size_t>(count));
        winEnd += count;
    }
}

void Encode15State::Impl::InsertUpTo(int64_t pos) {
    // A position needs its two following bytes for the hash. Near the end of the loaded bytes
    // insertion stops early and insertedUpTo stays behind pos; a later call, in a solid stream
    // perhaps during the next entry, catches up.
    int64_t q = insertedUpTo;
    for (; q < pos && q + 2 < winEnd; ++q) {
        const uint8_t a = At(q), b = At(q + 1), c = At(q + 2);
        const uint32_t h = Hash3(a, b, c);
        prev3[static_cast<size_t>(q & 0xFFFF)] = head3[h];
        head3[h] = q;
        last2[static_cast<uint32_t>(a) << 8 | b] = q;
    }
    insertedUpTo = q;
}

uint32_t Encode15State::Impl::MatchLength(int64_t pos, uint32_t distance, uint32_t limit) const {
    const uint8_t* cur = win.data() + (pos - winBase);
    const uint8_t* ref = cur - distance;
    uint32_t n = 0;
    // Eight bytes at a time where the match can be that long; overlapping
    // matches compare correctly since both sides are bytes already in place.
    while (n + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, cur + n, 8);
        std::memcpy(&b, ref + n, 8);
        const uint64_t diff = a ^ b;
        if (diff != 0) {
            // In a little-endian word the lowest differing bit lies in the first differing byte: a
            // diff of 0x50000 has 16 trailing zeros, so two more bytes matched. Other byte orders
            // leave the rest to the byte loop.
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
            break;
        }
        n += 8;
    }
    while (n < limit && cur[n] == ref[n]) ++n;
    return n;
}

// Matches at pos in order of growing distance, each longer than the one before.
void Encode15State::Impl::FindMatches(int64_t pos, uint32_t limit,
                                      std::vector<std::pair<uint32_t, uint32_t>>& list) {
    // The lazy look-ahead searched this position already.
    if (pos == foundPos && limit == foundLimit && &list == &found) return;
    // In literal-run mode Best asks twice for one position, for the run steps and then for the
    // normal ones; this key lets the second request reuse the list too.
    foundPos = pos;
    foundLimit = limit;
    list.clear();
    if (limit < 2) return;
    uint32_t best = 1;
    // The look-ahead of lazy matching may already have inserted pos itself.
    const int64_t near = last2[static_cast<uint32_t>(At(pos)) << 8 | At(pos + 1)];
    // Of the steps built from this list, the short match is the one that can take two bytes, and
    // it reaches 256 bytes back, so a farther pair is of no use.
    if (near >= 0 && near < pos && pos - near <= 256) {
        const uint32_t d = static_cast<uint32_t>(pos - near);
        const uint32_t len = MatchLength(pos, d, limit);
        if (len > best) {
            best = len;
            list.emplace_back(len, d);
        }
    }
    if (limit < 3 || best >= limit) return;
    int64_t q = head3[Hash3(At(pos), At(pos + 1), At(pos + 2))];
    if (q == pos) q = prev3[static_cast<size_t>(q & 0xFFFF)];
    for (int chain = maxChain; q >= 0 && chain > 0; --chain) {
        const int64_t d = pos - q;
        // Chains run towards older positions, so the rest is out of reach as well. Beyond this
        // distance a ring slot may also have been overwritten by a newer position.
        if (d > 65535) break;
        // To beat the best length, a candidate must agree at offset `best`, so this one byte can
        // reject it without a full comparison. `best` is below `limit` here, which keeps the index
        // inside the entry.
        if (At(q + best) == At(pos + best)) {
            const uint32_t len = MatchLength(pos, static_cast<uint32_t>(d), limit);
            if (len > best) {
                best = len;
                list.emplace_back(len, static_cast<uint32_t>(d));
                if (len >= limit) break;
            }
        }
        q = prev3[static_cast<size_t>(q & 0xFFFF)];
    }
}

// ---- costs ----

int Encode15State::Impl::FlagCost(StepChoice::Kind kind) const {
    // The kind with the higher priority gets the single flag 1, the other gets 0 then 1, and short
    // steps take 0 0. Equal priorities favour the literal. Flags are really coded eight at a time
    // through an adaptive table, so one bit per flag is an estimate.
    const bool longFirst = longMatchPriority > literalPriority;
    if (kind == StepChoice::kLiteral) return longFirst ? 2 : 1;
    if (kind == StepChoice::kLong) return longFirst ? 1 : 2;
    return 2;
}

CodeId Encode15State::Impl::LiteralCode() const {
    // Each literal adds its place and then 1/256 is taken off, so the average settles near 256
    // times the mean place. The limit 0x35FF thus lies at a mean place of about 54.
    if (literalPlaceAverage > 0x75FF) return enc15::kPlaceCode4;
    if (literalPlaceAverage > 0x5DFF) return enc15::kPlaceCode3;
    if (literalPlaceAverage > 0x35FF) return enc15::kPlaceCode2;
    if (literalPlaceAverage > 0x0DFF) return enc15::kPlaceCode1;
    return enc15::kPlaceCode0;
}

CodeId Encode15State::Impl::DistanceCode() const {
    // On the same scale as the literal average: the limits lie at mean places of about 41 and 7.
    if (distancePlaceAverage > 0x28FF) return enc15::kPlaceCode2;
    if (distancePlaceAverage > 0x06FF) return enc15::kPlaceCode1;
    return enc15::kPlaceCode0;
}

int Encode15State::Impl::LiteralCost(uint8_t value, bool runMode) const {
    const uint32_t place = literalPlace[value];
    const enc15::FixedCode& code = Fixed(LiteralCode());
    if (runMode) return code.length[place + 1];
    return FlagCost(StepChoice::kLiteral) + code.length[place];
}

int Encode15State::Impl::LongLengthCost(uint32_t code) const {
    // longLenAverage settles near 32 times the mean code, so 64 and 122 stand for means of 2 and
    // just under 4.
    if (longLenAverage >= 122) return Fixed(enc15::kLengthCodeB).length[code];
    if (longLenAverage >= 64) return Fixed(enc15::kLengthCodeA).length[code];
    return code < 8 ? static_cast<int>(code) + 1 : 16;
}

int Encode15State::Impl::ShortPrefixCost() const { return repeatCount == 2 ? 1 : 0; }

int Encode15State::Impl::ShortCodeCost(int index) const {
    const int table = shortLenAverage < kShortLenAverageTable2 ? 0 : 1;
    return enc15::ShortCodeFor(table, static_cast<int>(shortLenAdjust), index).bitCount;
}

// Every way to code the next step at pos that the state allows, with its cost.
// `runMode` selects the steps of literal-run mode; the gains are measured
// against literals of the mode the decoder is actually in.
void Encode15State::Impl::Candidates(int64_t pos, bool runMode, std::vector<StepChoice>& list) {
    list.clear();
    const int64_t left = entryEnd - pos;
    // 266 is the longest match a step can carry: a long match within 256 bytes sends its length
    // less 11, and that value goes up to 255.
    const uint32_t limit = static_cast<uint32_t>(std::min<int64_t>(266, left));
    FindMatches(pos, limit, found);
    const uint32_t thr = longDistanceThreshold;
    const auto add = [&](StepChoice::Kind kind, uint32_t length, uint32_t distance, uint32_t slot,
                         int cost) {
        StepChoice c;
        c.kind = kind;
        c.length = length;
        c.distance = distance;
        c.slot = slot;
        c.cost = cost;
        list.push_back(c);
    };

    if (runMode) {
        const int escape = Fixed(LiteralCode()).length[0];
        const auto addRun = [&](uint32_t length, uint32_t distance) {
            // The distance is sent as distance >> 5 through a fixed code plus five plain bits. The
            // fixed code ends at value 256, so 256 * 32 + 31 = 8223 is the farthest reach.
            if (length < 3 || distance == 0 || distance > 8223) return;
            length = std::min<uint32_t>(length, 4);
            add(StepChoice::kRunMatch, length, distance, 0,
                escape + 2 + Fixed(enc15::kPlaceCode2).length[distance >> 5] + 5);
        };
        for (const auto& [len, d] : found) addRun(len, d);
        for (uint32_t j = 1; j <= 4; ++j) {
            const uint32_t d = recentDistances[(recentIndex - j) & 3];
            if (d != 0 && d <= 8223) addRun(MatchLength(pos, d, std::min<uint32_t>(limit, 4)), d);
        }
    } else {
        const int prefix = ShortPrefixCost();
        // The decoder repeats the whole previous length, so agreement over just part of it is not
        // enough.
        if (prevMatchLength > 0 && prevMatchDistance > 0 && prevMatchLength <= limit &&
            MatchLength(pos, prevMatchDistance, prevMatchLength) == prevMatchLength) {
            add(StepChoice::kRepeat, prevMatchLength, prevMatchDistance, 0,
                2 + (repeatCount == 2 ? 1 : ShortCodeCost(9)));
        }
        for (uint32_t j = 1; j <= 4; ++j) {
            const uint32_t d = recentDistances[(recentIndex - j) & 3];
            bool seen = d == 0;
            for (uint32_t i = 1; i < j && !seen; ++i)
                seen = recentDistances[(recentIndex - i) & 3] == d;
            if (seen) continue;
            // A distance above 256 raises the least length by one, and so does one at or above the
            // threshold. Length 5 at distance 300 is sent as 5 - 2 - 1 = 2 while the threshold is
            // above 300.
            const uint32_t adj = (d > 256 ? 1u : 0u) + (d >= thr ? 1u : 0u);
            // Slot 1 shares short code 10 with the toggle, which is recognised by the length value
            // 255, so a match there must stop at 254.
            const uint32_t maxCode = j == 1 ? 254 : 255;
            const uint32_t len = MatchLength(pos, d, std::min<uint32_t>(limit, maxCode + 2 + adj));
            if (len < 2 + adj) continue;
            add(StepChoice::kRecent, len, d, j,
                2 + prefix + ShortCodeCost(static_cast<int>(9 + j)) +
                    Fixed(enc15::kLengthCodeA).length[len - 2 - adj]);
        }
        const enc15::FixedCode& distCode = Fixed(DistanceCode());
        for (const auto& [len, d] : found) {
            if (d <= 256) {
                // Short matches carry lengths 2 to 10 in the code index. A longer match is offered
                // both cut to ten bytes and, from 11 on, as a long match; the gain decides.
                const uint32_t shortLen = std::min<uint32_t>(len, 10);
                if (shortLen >= 2)
                    add(StepChoice::kShort, shortLen, d, 0,
                        2 + prefix + ShortCodeCost(static_cast<int>(shortLen - 2)) +
                            Fixed(enc15::kPlaceCode2).length[shortDistPlace[d - 1]]);
                if (len >= 11)
                    add(StepChoice::kLong, len, d, 0,
                        FlagCost(StepChoice::kLong) + LongLengthCost(len - 11) +
                            distCode.length[longDistPlace[d >> 7]] + 7);
            } else if (d <= 32767) {
                // 32767 >> 7 is 255, the last index of the long-distance table, which sets the
                // limit of this step.
                const uint32_t extra = d >= thr ? 1 : 0;
                if (len < 3 + extra) continue;
                const uint32_t longLen = std::min<uint32_t>(len, 258 + extra);
                add(StepChoice::kLong, longLen, d, 0,
                    FlagCost(StepChoice::kLong) + LongLengthCost(longLen - 3 - extra) +
                        distCode.length[longDistPlace[d >> 7]] + 7);
            } else if (len >= 5) {
                const uint32_t farLen = std::min<uint32_t>(len, 260);
                const int lengthBits = Fixed(enc15::kLengthCodeB).length[farLen - 5];
                if (shortLenAdjust == 1) {
                    add(StepChoice::kFar, farLen, d, 0,
                        2 + prefix + ShortCodeCost(14) + lengthBits + 15);
                } else {
                    // Far distances need ShortLenAdjust = 1: the toggle step goes first.
                    const int toggle =
                        2 + prefix + ShortCodeCost(10) + Fixed(enc15::kLengthCodeA).length[255];
                    // Cost and length cover the toggle together with the far match it makes
                    // possible, so the pair competes as one step. Sending it produces no bytes;
                    // the far match is chosen afresh in the next step.
                    add(StepChoice::kToggle, farLen, d, 0, toggle + 2 + 4 + lengthBits + 15);
                }
            }
        }
    }
}

// Repeatable from the seed. A state of zero would stay zero, which is why Encode sets the lowest
// bit; `bound` must not be 0.
uint32_t Encode15State::Impl::Random(uint32_t bound) {
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return static_cast<uint32_t>(((rng * 2685821657736338717ull) >> 32) % bound);
}

// A step's gain is what its bytes would cost as literals less its own cost: five literals of 7
// bits against a match of 20 bits gain 15. literalCostSum[n] prices the first n bytes with the
// tables as they stand, an estimate, because sending literals changes the tables.
StepChoice Encode15State::Impl::Best(int64_t pos, bool runMode, bool allowLazy) {
    Candidates(pos, runMode, choices);
    std::vector<StepChoice>& normal = normalChoices;
    normal.clear();
    if (runMode) Candidates(pos, false, normal);
    uint32_t longest = 1;
    for (const StepChoice& c : choices) longest = std::max(longest, c.length);
    for (const StepChoice& c : normal) longest = std::max(longest, c.length);
    literalCostSum.resize(longest + 1);
    literalCostSum[0] = 0;
    for (uint32_t i = 0; i < longest; ++i)
        literalCostSum[i + 1] = literalCostSum[i] + LiteralCost(At(pos + i), runMode);

    StepChoice best;
    best.kind = StepChoice::kLiteral;
    best.length = 1;
    best.cost = literalCostSum[1];
    best.gain = 0;
    for (StepChoice& c : choices) {
        c.gain = literalCostSum[c.length] - c.cost;
        if (c.gain > best.gain) best = c;
    }
    if (runMode) {
        // Leaving the mode costs the escape code, one bit and the penalty. The run end covers no
        // bytes, and the normal step that justified it is not kept: it is searched for again at
        // the same position.
        const int leave = Fixed(LiteralCode()).length[0] + 1 + kRunLeavePenalty;
        for (const StepChoice& c : normal) {
            const int gain = literalCostSum[c.length] - c.cost - leave;
            if (gain > best.gain) {
                best = StepChoice{};
                best.kind = StepChoice::kRunEnd;
                best.length = 0;
                best.gain = gain;
            }
        }
    }
    const bool match = best.kind != StepChoice::kLiteral && best.kind != StepChoice::kRunEnd &&
                       best.kind != StepChoice::kToggle;
    // A match under 64 bytes gives way to a literal if the next position gains at least two bits
    // more. Position pos is hashed first so that pos + 1 can match against it, and passing false
    // stops the recursion after one level. `best` is a copy, since the inner call overwrites
    // `choices` and `found`.
    if (allowLazy && lazy && match && pos + 1 < entryEnd && best.length < 64) {
        InsertUpTo(pos + 1);
        const StepChoice next = Best(pos + 1, runMode, false);
        if (next.gain > best.gain + 1) {
            StepChoice literal;
            literal.kind = StepChoice::kLiteral;
            return literal;
        }
    }
    return best;
}

StepChoice Encode15State::Impl::Choose(int64_t pos) {
    // While ShortLenAdjust is 1, one short code is a bit longer. Once more than 40 such bits have
    // been paid since the last toggle or far match, switching back is forced. This waits during
    // literal-run mode, which cannot code a toggle.
    if (!literalRunMode && shortLenAdjust == 1 && adjustExtraBits > kAdjustBackBits) {
        StepChoice toggle;
        toggle.kind = StepChoice::kToggle;
        toggle.length = 0;
        return toggle;
    }
    StepChoice best = Best(pos, literalRunMode, true);
    if (options.randomSeed == 0 || Random(2) == 0) return best;

    // Random choice among every valid way to code this step, lengths included.
    Candidates(pos, literalRunMode, choices);
    // Candidates lists no literal, so it is added here, which also keeps the list from being empty
    // for Random. The run end and the bare toggle are added just in the mode that can code them.
    StepChoice literal;
    literal.kind = StepChoice::kLiteral;
    choices.push_back(literal);
    if (literalRunMode && Random(8) == 0) {
        StepChoice end;
        end.kind = StepChoice::kRunEnd;
        end.length = 0;
        choices.push_back(end);
    }
    if (!literalRunMode && Random(64) == 0) {
        StepChoice toggle;
        toggle.kind = StepChoice::kToggle;
        toggle.length = 0;
        choices.push_back(toggle);
    }
    StepChoice pick = choices[Random(static_cast<uint32_t>(choices.size()))];
    // Shorter lengths are valid too, down to the least the step can code: a long match of 20 bytes
    // at distance 100 may become 11 to 20. A repeat keeps its length, which the decoder takes from
    // the previous match.
    uint32_t shortest = pick.length;
    switch (pick.kind) {
    case StepChoice::kShort: shortest = 2; break;
    case StepChoice::kLong:
        shortest = pick.distance <= 256 ? 11 : 3 + (pick.distance >= longDistanceThreshold ? 1 : 0);
        break;
    case StepChoice::kRecent:
        shortest =
            2 + (pick.distance > 256 ? 1 : 0) + (pick.distance >= longDistanceThreshold ? 1 : 0);
        break;
    case StepChoice::kFar: shortest = 5; break;
    case StepChoice::kRunMatch: shortest = 3; break;
    default: break;
    }
    if (pick.length > shortest) pick.length = shortest + Random(pick.length - shortest + 1);
    return pick;
}

// ---- sending steps, each updating the state exactly as the decoder will ----

void Encode15State::Impl::Record(uint32_t distance, uint32_t length) {
    // recentIndex is the slot written next, so the newest distance sits at (recentIndex - 1) & 3
    // and the oldest of the four at recentIndex itself.
    recentDistances[recentIndex & 3] = distance;
    recentIndex = (recentIndex + 1) & 3;
    prevMatchLength = length;
    prevMatchDistance = distance;
}

void Encode15State::Impl::PromoteLiteral(uint32_t place) {
    if (Promote(literalUsage, literalStarts, literalPlace, place, RescaleTest::kLiteral))
        ++stats.literalRescales;
}

void Encode15State::Impl::PromoteLongDistance(uint32_t place) {
    if (Promote(longDistUsage, longDistStarts, longDistPlace, place, RescaleTest::kWrap))
        ++stats.distanceRescales;
}

void Encode15State::Impl::PromoteFlag(uint32_t place) {
    if (Promote(flagUsage, flagStarts, flagPlace, place, RescaleTest::kWrap)) ++stats.flagRescales;
}

void Encode15State::Impl::SendLiteral(uint8_t value) {
    // Remembered because this literal may switch the mode on below, yet must be coded and counted
    // under the old one.
    const bool run = literalRunMode;
    if (!run) {
        if (longMatchPriority > literalPriority) {
            TakeFlag(0);
            TakeFlag(1);
        } else {
            TakeFlag(1);
        }
    }
    // Code and place are taken before the averages and the table change, since the decoder can
    // adapt only after it has read the literal.
    const CodeId code = LiteralCode();
    const uint32_t place = literalPlace[value];
    // In literal-run mode a code value v stands for place v - 1 (value 0 is the escape).
    PutFixed(code, run ? place + 1 : place);
    ++stats.literalByCode[code - enc15::kPlaceCode0];
    if (run) {
        ++stats.runLiterals;
    } else {
        ++stats.literals;
        // The mode starts with the 17th literal in a row at the earliest, and then just when the
        // flag byte is used up. So no flag byte is open during a run, and its codes are written
        // directly.
        if (literalStreak >= 16 && flagBitsLeft == 0) {
            literalRunMode = true;
            ++stats.runStarts;
        }
        ++literalStreak;
    }
    literalPlaceAverage += place;
    literalPlaceAverage -= literalPlaceAverage >> 8;
    literalPriority += 16;
    // If 0xF0 plus 16 reaches 0x100, the literal priority drops to 0x90 and a long-match priority
    // of 0x80 is halved to 0x40.
    if (literalPriority > 0xFF) {
        literalPriority = 0x90;
        longMatchPriority >>= 1;
    }
    PromoteLiteral(place);
}

void Encode15State::Impl::SendLong(uint32_t length, uint32_t distance) {
    if (longMatchPriority > literalPriority) {
        TakeFlag(1);
    } else {
        TakeFlag(0);
        TakeFlag(1);
    }
    literalStreak = 0;
    longMatchPriority += 16;
    if (longMatchPriority > 0xFF) {
        longMatchPriority = 0x90;
        literalPriority >>= 1;
    }
    // Saved because the new threshold at the end depends on the average from before this match,
    // while the length is coded against the old threshold.
    const uint32_t averageBefore = longLenAverage;
    const uint32_t thr = longDistanceThreshold;
    const uint32_t extra = (distance >= thr ? 1u : 0u) + (distance <= 256 ? 8u : 0u);
    assert(length >= 3 + extra && length - 3 - extra <= 255);
    // The code is the length beyond the least this distance allows. Length 15 at distance 100,
    // with the threshold above 100, has extra 8 and code 4, sent in the lowest class as 00001.
    const uint32_t code = length - 3 - extra;
    if (longLenAverage >= 122) {
        PutFixed(enc15::kLengthCodeB, code);
        ++stats.longLenByClass[2];
    } else if (longLenAverage >= 64) {
        PutFixed(enc15::kLengthCodeA, code);
        ++stats.longLenByClass[1];
    } else if (code < 8) {
        Put(1, static_cast<int>(code) + 1); // code zeros, then a one
        ++stats.longLenByClass[0];
    } else {
        // Codes 8 to 255 fit in eight bits, so these sixteen begin with at least eight zeros. The
        // form above has at most seven before its one, which tells the two apart.
        Put(code, 16);
        ++stats.longLenByClass[0];
        ++stats.longLenWide;
    }
    longLenAverage += code;
    longLenAverage -= longLenAverage >> 5;

    const CodeId distCode = DistanceCode();
    // Distance 1000 splits into 7, coded through the adaptive table, and 104, sent as seven plain
    // bits.
    const uint32_t place = longDistPlace[distance >> 7];
    PutFixed(distCode, place);
    ++stats.distanceByCode[distCode - enc15::kPlaceCode0];
    distancePlaceAverage += place;
    distancePlaceAverage -= distancePlaceAverage >> 8;
    PromoteLongDistance(place);
    Put(distance & 0x7F, 7);

    const uint32_t zeroBefore = zeroLenAverage;
    // Code 0 within the threshold raises the average; code 0 beyond it and the other codes lower
    // it, except 1 and 4, which leave it alone.
    if (code != 1 && code != 4) {
        if (code == 0 && distance <= thr) {
            zeroLenAverage += 1;
            zeroLenAverage -= zeroLenAverage >> 8;
        } else if (zeroLenAverage > 0) {
            zeroLenAverage -= 1;
        }
    }
    // Raised after many zero codes, or when literals sit deep in their table (0x2A00 is a mean
    // place of 42) while long codes are small. It applies from the next step on.
    longDistanceThreshold =
        (zeroBefore > 0xB0 || (literalPlaceAverage >= 0x2A00 && averageBefore < 0x40))
            ? kRaisedLongDistanceThreshold
            : kInitialLongDistanceThreshold;
    Record(distance, length);
    ++stats.longMatches;
    if (distance <= 256) ++stats.longNear;
    if (distance >= thr) ++stats.longFar;
    if (code == 0) ++stats.longLenZero;
}

// Both flags 0, and the bit that declines a repeat once two codes 9 came in a row.
void Encode15State::Impl::SendShortPrefix() {
    TakeFlag(0);
    TakeFlag(0);
    literalStreak = 0;
    if (repeatCount == 2) {
        Put(0, 1);
        repeatCount = 0;
        ++stats.repeatBitDeclined;
    }
}

void Encode15State::Impl::SendShortCode(int index) {
    // The table and the code length depend on shortLenAverage and ShortLenAdjust, so callers must
    // send the code before they change either.
    const int table = shortLenAverage < kShortLenAverageTable2 ? 0 : 1;
    const enc15::ShortCode code =
        enc15::ShortCodeFor(table, static_cast<int>(shortLenAdjust), index);
    assert(code.bitCount != 0);
    Put(code.bits, code.bitCount);
    ++stats.shortByTable[table];
    if (shortLenAdjust == 1 && index == (table == 0 ? 1 : 3)) ++adjustExtraBits;
}

void Encode15State::Impl::SendShort(uint32_t length, uint32_t distance) {
    SendShortPrefix();
    const uint32_t index = length - 2;
    SendShortCode(static_cast<int>(index));
    repeatCount = 0;
    shortLenAverage += index;
    shortLenAverage -= shortLenAverage >> 4;
    const uint32_t place = shortDistPlace[distance - 1];
    PutFixed(enc15::kPlaceCode2, place);
    // This list adapts by one place per use: the distance at place 5 swaps with the one at place
    // 4. The inverse must be updated for both, or later codes would name the wrong distance.
    if (place > 0) {
        std::swap(shortDistOrder[place], shortDistOrder[place - 1]);
        shortDistPlace[shortDistOrder[place]] = static_cast<uint8_t>(place);
        shortDistPlace[shortDistOrder[place - 1]] = static_cast<uint8_t>(place - 1);
    }
    Record(distance, length);
    ++stats.shortMatches;
}

void Encode15State::Impl::SendRepeat() {
    // repeatCount stays at 2 here, so further repeats in a row cost two flags and a single 1 bit.
    // A repeat is not recorded: the recent distances and the previous match stay as they are.
    if (repeatCount == 2) {
        TakeFlag(0);
        TakeFlag(0);
        literalStreak = 0;
        Put(1, 1);
        ++stats.repeatBits;
        return;
    }
    SendShortPrefix();
    SendShortCode(9);
    repeatCount += 1;
    ++stats.repeats;
}

void Encode15State::Impl::SendRecent(uint32_t slot, uint32_t length) {
    SendShortPrefix();
    SendShortCode(static_cast<int>(9 + slot));
    repeatCount = 0;
    // Read before Record, because slot 4 is the very entry that Record overwrites.
    const uint32_t distance = recentDistances[(recentIndex - slot) & 3];
    const uint32_t adj = (distance > 256 ? 1u : 0u) + (distance >= longDistanceThreshold ? 1u : 0u);
    assert(length >= 2 + adj && length - 2 - adj <= (slot == 1 ? 254u : 255u));
    PutFixed(enc15::kLengthCodeA, length - 2 - adj);
    Record(distance, length);
    ++stats.recentMatches[slot - 1];
}

void Encode15State::Impl::SendToggle() {
    SendShortPrefix();
    SendShortCode(10);
    repeatCount = 0;
    PutFixed(enc15::kLengthCodeA, 255);
    shortLenAdjust ^= 1;
    adjustExtraBits = 0;
    ++stats.adjustToggles;
}

void Encode15State::Impl::SendFar(uint32_t length, uint32_t distance) {
    assert(shortLenAdjust == 1 && distance >= 32768 && distance <= 65535 && length >= 5 &&
           length <= 260);
    SendShortPrefix();
    SendShortCode(14);
    repeatCount = 0;
    PutFixed(enc15::kLengthCodeB, length - 5);
    // Far distances have bit 15 set, so the fifteen bits below it are enough: 40000 is sent as
    // 7232. The distance does not join the recent four, but it becomes the previous match, so a
    // repeat can reuse it.
    Put(distance & 0x7FFF, 15);
    prevMatchLength = length;
    prevMatchDistance = distance;
    adjustExtraBits = 0;
    ++stats.farMatches;
}

void Encode15State::Impl::SendRunEnd() {
    PutFixed(LiteralCode(), 0);
    Put(1, 1);
    // flagBitsLeft is still 0 from the start of the run, so the next normal step opens a new flag
    // byte.
    literalRunMode = false;
    literalStreak = 0;
    ++stats.runEnds;
}

void Encode15State::Impl::SendRunMatch(uint32_t length, uint32_t distance) {
    assert((length == 3 || length == 4) && distance >= 1 && distance <= 8223);
    // Value 0 escapes from the literals, a 0 bit tells a match from the end of the run, and the
    // next bit picks length 3 or 4. The averages, the recent distances and the previous match are
    // left unchanged.
    PutFixed(LiteralCode(), 0);
    Put(0, 1);
    Put(length == 4 ? 1 : 0, 1);
    PutFixed(enc15::kPlaceCode2, distance >> 5);
    Put(distance & 31, 5);
    ++stats.runMatches;
}

// Returns how many input bytes the step covered. streamPos is moved afterwards by the loop in
// Encode, since a literal reads its byte from there.
uint32_t Encode15State::Impl::Send(const StepChoice& step) {
    switch (step.kind) {
    case StepChoice::kLiteral: SendLiteral(At(streamPos)); return 1;
    case StepChoice::kLong: SendLong(step.length, step.distance); return step.length;
    case StepChoice::kShort: SendShort(step.length, step.distance); return step.length;
    case StepChoice::kRepeat: SendRepeat(); return prevMatchLength;
    case StepChoice::kRecent: SendRecent(step.slot, step.length); return step.length;
    case StepChoice::kFar: SendFar(step.length, step.distance); return step.length;
    case StepChoice::kToggle: SendToggle(); return 0;
    case StepChoice::kRunEnd: SendRunEnd(); return 0;
    case StepChoice::kRunMatch: SendRunMatch(step.length, step.distance); return step.length;
    }
    return 0;
}

std::vector<uint8_t> Encode15State::Impl::Encode(uint64_t size, const Reader& read,
                                                 const Writer& write, int level, bool solid) {
    // A solid entry builds on the tables and window left by the one before, so the first entry of
    // a stream needs `solid` false.
    if (solid && !streamStarted)
        throw std::runtime_error(
            "method 1.5: a solid entry must follow an entry of the same stream");
    if (!solid) ResetStream();
    streamStarted = true;
    level = std::clamp(level, 1, 5);
    static constexpr int kChains[5] = {4, 16, 48, 160, 640};
    maxChain = kChains[level - 1];
    lazy = level >= 2;
    if (options.randomSeed != 0 && rng == 0) rng = options.randomSeed | 1;

    // What the decoder resets at every entry, solid or not.
    flagBitsLeft = 0;
    literalRunMode = false;
    repeatCount = 0;

    out.clear();
    outAcc = 0;
    outAccBits = 0;
    pending.clear();
    flagOpen = false;
    entryRead = &read;
    foundPos = -1;
    // streamPos equals winEnd here, after a reset as well as after a finished entry, so the new
    // bytes follow the history directly.
    entryStart = streamPos;
    entryEnd = streamPos + static_cast<int64_t>(size);
    // An empty entry sends nothing, not even a flag byte, and does not call the writer.
    if (size == 0) return {};
    Slide();

    OpenFlagByte();
    // Eight rather than the seven TakeFlag sets, as no flag of this byte has been taken yet.
    flagBitsLeft = 8;
    int idleSteps = 0;
    while (streamPos < entryEnd) {
        // Input is loaded before hashing and matching look ahead. InsertUpTo then stops short of
        // streamPos, so the search meets older positions.
        if (winEnd < entryEnd && streamPos + kLookahead > winEnd) Slide();
        InsertUpTo(streamPos);
        StepChoice step = Choose(streamPos);
        // Steps that produce nothing (toggle, leaving literal-run mode) never
        // come twice in a row, so the parse always moves on.
        const bool idle = step.kind == StepChoice::kToggle || step.kind == StepChoice::kRunEnd;
        if (idle && idleSteps > 0) {
            step = StepChoice{};
            step.kind = StepChoice::kLiteral;
        }
        const uint32_t produced = Send(step);
        idleSteps = produced == 0 ? idleSteps + 1 : 0;
        streamPos += produced;
        if (longDistanceThreshold == kRaisedLongDistanceThreshold) ++stats.highThreshold;
        // Whole bytes are final: pass them on rather than hold the stream.
        if (write && out.size() >= kOutputPiece) {
            // Steps behind an open flag byte are still in `pending`, not in `out`, so no step can
            // leave ahead of its flag code.
            write(out.data(), out.size());
            out.clear();
        }
    }
    assert(streamPos == entryEnd);
    // A partly used flag byte still holds back its steps, so it has to be closed before the last
    // bits are padded.
    if (flagOpen) CloseFlagByte();
    if (outAccBits > 0) {
        // Zero bits fill the last byte, so the packed entry ends on a byte boundary.
        out.push_back(static_cast<uint8_t>(outAcc << (8 - outAccBits)));
        outAccBits = 0;
        outAcc = 0;
    }
    std::vector<uint8_t> result;
    result.swap(out);
    if (write) {
        write(result.data(), result.size());
        result.clear();
    }
    return result;
}
