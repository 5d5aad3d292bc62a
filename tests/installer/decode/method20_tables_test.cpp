// Method 2.0 table blocks against a straightforward build: random code-length
// sets (complete, incomplete, over-subscribed, codes of 11-15 bits only, one
// symbol, none) sent through random pre-codes with every run kind, and the
// codes, direct lookups and run lookups the block leaves compared slot by
// slot with what the comparison tree and the slot layouts say, the main
// code's second-level lookups for its long words included.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "installer/decode/method20.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"

using namespace testing_decode;
using decode::Decoder;
using decode::HuffmanTable;

namespace {

constexpr uint32_t kSlots = 1u << decode::kFastBits;

// Kraft sum of the lengths in units of 2^-15.
uint64_t KraftSum(const std::vector<uint8_t>& lengths) {
    uint64_t sum = 0;
    for (uint8_t l : lengths)
        if (l != 0) sum += 1u << (15 - l);
    return sum;
}

// Lengths that form a prefix code: lengthened until they fit, then shortened
// where room is left, so that the code is complete or nearly so.
void MakePrefixCode(std::vector<uint8_t>& lengths, std::mt19937& rng) {
    std::vector<size_t> present;
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] != 0) present.push_back(i);
    if (present.empty()) return;
    while (KraftSum(lengths) > (1u << 15)) {
        size_t i = present[rng() % present.size()];
        if (lengths[i] < 15) ++lengths[i];
    }
    std::shuffle(present.begin(), present.end(), rng);
    for (size_t i : present) {
        while (lengths[i] > 1 && KraftSum(lengths) + (1u << (15 - lengths[i])) <= (1u << 15))
            --lengths[i];
    }
}

enum class Kind { Prefix, Raw, LongOnly, OneSymbol, Empty, Flat };

// Code lengths of one code of `count` symbols.
std::vector<uint8_t> RandomCode(Kind kind, uint32_t count, std::mt19937& rng) {
    std::vector<uint8_t> l(count, 0);
    uint32_t zeros = rng() % 4; // a quarter of the symbols absent, or more
    switch (kind) {
    case Kind::Prefix:
        for (auto& x : l) x = uint8_t(rng() % 4 < zeros ? 0 : 1 + rng() % 15);
        MakePrefixCode(l, rng);
        break;
    case Kind::Raw: // mostly over-subscribed
        for (auto& x : l) x = uint8_t(rng() % 4 < zeros ? 0 : 1 + rng() % (1 + rng() % 15));
        break;
    case Kind::LongOnly: // the direct lookup holds nothing
        for (auto& x : l) x = uint8_t(rng() % 2 ? 0 : 11 + rng() % 5);
        break;
    case Kind::OneSymbol: l[rng() % count] = uint8_t(1 + rng() % 15); break;
    case Kind::Empty: break;
    case Kind::Flat:
        std::fill(l.begin(), l.end(), uint8_t(count == 298 ? 9 : count == 48 ? 6 : 5));
        break;
    }
    return l;
}

// A pre-code in which every symbol has a code word; some are longer than
// the pre-code's direct lookup, so that the comparison tree decides them.
std::vector<uint8_t> RandomPreCode(std::mt19937& rng) {
    std::vector<uint8_t> l(19);
    for (auto& x : l) x = uint8_t(1 + rng() % 12);
    MakePrefixCode(l, rng);
    return l;
}

// Writes a normal table block for `lengths` (374) over `saved` with the
// given pre-code, choosing among literal lengths and the three run kinds at
// random wherever they apply. A final run of zeros may reach past the end.
void PutBlock(BitWriter& w, const std::vector<uint8_t>& lengths, const std::vector<uint8_t>& pre,
              bool keep, const std::vector<uint8_t>& saved, std::mt19937& rng) {
    std::vector<uint32_t> code = CanonicalCodes(pre);
    auto put = [&](uint32_t s) { w.Code(code[s], pre[s]); };
    w.Put(0, 1).Put(keep, 1);
    for (uint8_t l : pre) w.Put(l, 4);
    size_t n = lengths.size();
    for (size_t i = 0; i < n;) {
        size_t zeros = 0, same = 0;
        while (i + zeros < n && lengths[i + zeros] == 0) ++zeros;
        while (i > 0 && i + same < n && lengths[i + same] == lengths[i - 1]) ++same;
        bool toEnd = i + zeros == n;
        if (zeros >= 11 && rng() % 4 != 0) {
            size_t run = std::min<size_t>(zeros, 138);
            if (toEnd) run = std::max<size_t>(run, 11 + rng() % 128);
            put(18);
            w.Put(uint32_t(run - 11), 7);
            i += std::min(run, zeros);
        } else if (zeros >= 3 && rng() % 4 != 0) {
            size_t run = std::min<size_t>(zeros, 3 + rng() % 8);
            put(17);
            w.Put(uint32_t(run - 3), 3);
            i += run;
        } else if (same >= 3 && rng() % 4 != 0) {
            size_t run = std::min<size_t>(same, 3 + rng() % 4);
            put(16);
            w.Put(uint32_t(run - 3), 2);
            i += run;
        } else {
            put((lengths[i] - (keep ? saved[i] : 0)) & 15);
            ++i;
        }
    }
}

// The direct lookup slot the comparison tree gives for the peeks of slot i.
uint32_t TreeSlot(const HuffmanTable& t, uint32_t i) {
    uint32_t v = i << (16 - decode::kFastBits);
    uint32_t length = decode::CodeLength(t, v);
    if (length > uint32_t(decode::kFastBits)) return 0;
    return decode::SymbolAt(t, v, length) | length << 12;
}

// The slot layouts of MainRun, RepeatLengthRun and DistanceRun, slot by slot
// from the direct lookup's slot f.
uint32_t MainRunSlot(uint32_t f) {
    uint32_t s = f & 0x1FF, bits = f >> 12;
    if (f == 0) return 0;
    if (s < 256) return bits | s << 16 | 0x8000;
    if (s >= 270) {
        uint32_t k = s - 270, extra = LengthExtraBits[k];
        return (bits + extra) | ((1u << extra) - 1) << 8 | (LengthBase[k] + 3u) << 16 | 0x4000;
    }
    if (s >= 257 && s <= 260) return bits | (s - 256) << 16 | 0x2000;
    if (s == 256) return bits | s << 16 | 0x1000;
    return bits | s << 16;
}

// MainRun slot i for peeks that begin code words longer than the direct
// lookup: a second-level lookup in MainRunLong, wide enough to tell apart
// every word its peeks begin, whose slots are MainRunSlot of the comparison
// tree's word for each peek. Adds the second-level slots it takes to `used`;
// once a code needs more than there is room for, the slot and all after it
// are 0 for the tree.
void ExpectLongSlot(const HuffmanTable& t, uint32_t i, uint32_t& used, bool& full) {
    constexpr uint32_t kPeekBits = 16 - decode::kFastBits;
    uint32_t longest = 0;
    for (uint32_t low = 0; low < (1u << kPeekBits); low += 2)
        longest = std::max(longest, decode::CodeLength(t, i << kPeekBits | low));
    uint32_t width = longest - decode::kFastBits, size = 1u << width;
    uint32_t e = Decoder.MainRun[i];
    if (full || used + size > decode::kMainRunLongSlots) {
        full = true;
        ASSERT_EQ(e, 0u) << i;
        return;
    }
    ASSERT_EQ(e & 0xFF, 0x80 | longest) << i;
    ASSERT_EQ((e >> 8) & 0xFF, size - 1) << i;
    ASSERT_EQ(e >> 16, used) << i;
    for (uint32_t low = 0; low < (1u << kPeekBits); low += 2) {
        uint32_t v = i << kPeekBits | low;
        uint32_t length = decode::CodeLength(t, v);
        uint32_t word = decode::SymbolAt(t, v, length) | length << 12;
        ASSERT_EQ(Decoder.MainRunLong[used + (low >> (kPeekBits - width))], MainRunSlot(word))
            << i << " " << low;
    }
    used += size;
}
uint32_t RepeatLengthRunSlot(uint32_t f) {
    uint32_t s = f & 0x1FF, bits = f >> 12, extra = LengthExtraBits[s];
    if (f == 0) return 0;
    return (bits + extra) | ((1u << extra) - 1) << 8 | (LengthBase[s] + 2u) << 16;
}
uint64_t DistanceRunSlot(uint32_t f) {
    uint32_t s = f & 0x1FF, bits = f >> 12, extra = DistanceExtraBits[s];
    if (f == 0) return 0;
    return (bits + extra) | ((1u << extra) - 1) << 16 | uint64_t(DistanceBase[s] + 1) << 32;
}

// The code of `count` lengths as the decoder keeps it: limits, first
// positions, and the symbols by length then by number, with the list slots
// past them left as they were (`marker`).
void ExpectCode(const HuffmanTable& t, const uint8_t* lengths, uint32_t count, uint16_t marker) {
    ASSERT_EQ(t.SymbolCount, count);
    std::vector<uint16_t> list;
    uint32_t n = 0;
    for (uint32_t length = 1; length < 16; ++length) {
        ASSERT_EQ(t.FirstPosition[length], list.size()) << length;
        for (uint32_t s = 0; s < count; ++s)
            if (lengths[s] == length) list.push_back(uint16_t(s));
        n = 2 * (n + uint32_t(list.size() - t.FirstPosition[length]));
        ASSERT_EQ(t.LengthLimit[length], std::min(n << (15 - length), 65535u)) << length;
    }
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(t.SymbolList[i], i < list.size() ? list[i] : marker) << i;
}

class Method20Tables : public ::testing::Test {
protected:
    void SetUp() override { ResetEverything(); }
};

TEST_F(Method20Tables, BlocksBuildWhatTheCodesSay) {
    std::mt19937 rng(2026);
    const Kind kinds[] = {Kind::Prefix,    Kind::Prefix, Kind::Raw, Kind::LongOnly,
                          Kind::OneSymbol, Kind::Empty,  Kind::Flat};
    std::vector<uint8_t> saved(374, 0);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint8_t> lengths;
        for (uint32_t count : {298u, 48u, 28u}) {
            std::vector<uint8_t> l = RandomCode(kinds[rng() % std::size(kinds)], count, rng);
            lengths.insert(lengths.end(), l.begin(), l.end());
        }
        bool keep = trial % 3 == 1;
        BitWriter w;
        PutBlock(w, lengths, RandomPreCode(rng), keep, saved, rng);
        size_t blockBits = w.BitCount();
        w.Put(0, 32);
        LoadBits(w);
        // The list slots past a code keep what an earlier code of the same
        // table left there, which the tree may decode for a peek past an
        // incomplete code's words; the main code's hold main symbols, as in
        // decoding (its second-level lookups take them in).
        uint16_t marker = uint16_t(0x1000 + trial), mainMarker = uint16_t(trial % 298);
        std::fill(std::begin(Decoder.MainCodes.SymbolList), std::end(Decoder.MainCodes.SymbolList),
                  mainMarker);
        for (HuffmanTable* t : {&Decoder.DistanceCodes, &Decoder.RepeatLengthCodes})
            std::fill(std::begin(t->SymbolList), std::end(t->SymbolList), marker);
        decode::ReadTableBlock();
        ASSERT_EQ(BitsConsumed(), blockBits);
        ASSERT_FALSE(Decoder.MultimediaMode);
        for (uint32_t i = 0; i < 374; ++i) ASSERT_EQ(Decoder.SavedLengths[i], lengths[i]) << i;
        for (uint32_t i = 374; i < 1028; ++i) ASSERT_EQ(Decoder.SavedLengths[i], 0) << i;
        saved = lengths;

        const uint8_t* l = lengths.data();
        ExpectCode(Decoder.MainCodes, l, 298, mainMarker);
        ExpectCode(Decoder.DistanceCodes, l + 298, 48, marker);
        ExpectCode(Decoder.RepeatLengthCodes, l + 298 + 48, 28, marker);
        uint32_t longUsed = 0;
        bool longFull = false;
        for (uint32_t i = 0; i < kSlots; ++i) {
            uint32_t main = TreeSlot(Decoder.MainCodes, i);
            if (main == 0)
                ExpectLongSlot(Decoder.MainCodes, i, longUsed, longFull);
            else
                ASSERT_EQ(Decoder.MainRun[i], MainRunSlot(main)) << i;
            uint32_t distance = TreeSlot(Decoder.DistanceCodes, i);
            uint32_t repeat = TreeSlot(Decoder.RepeatLengthCodes, i);
            ASSERT_EQ(Decoder.MainCodes.Fast[i], main) << i;
            ASSERT_EQ(Decoder.DistanceCodes.Fast[i], distance) << i;
            ASSERT_EQ(Decoder.RepeatLengthCodes.Fast[i], repeat) << i;
            ASSERT_EQ(Decoder.DistanceRun[i], DistanceRunSlot(distance)) << i;
            ASSERT_EQ(Decoder.RepeatLengthRun[i], RepeatLengthRunSlot(repeat)) << i;
        }
    }
}

TEST_F(Method20Tables, DirectLookupOfAnyCode) {
    // BuildHuffmanTable, as the multimedia codes use it: the lookup agrees
    // with the comparison tree, and list slots past the code keep their value.
    std::mt19937 rng(11);
    const Kind kinds[] = {Kind::Prefix, Kind::Raw, Kind::LongOnly, Kind::OneSymbol, Kind::Empty};
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        uint32_t count = trial % 2 ? 257 : 1 + rng() % 298;
        std::vector<uint8_t> lengths = RandomCode(kinds[trial % std::size(kinds)], count, rng);
        HuffmanTable& t = Decoder.AudioCodes[trial % 4];
        std::fill(std::begin(t.SymbolList), std::end(t.SymbolList), uint16_t(0x7777));
        std::fill(std::begin(t.Fast), std::end(t.Fast), uint16_t(0x7777));
        decode::BuildHuffmanTable(lengths.data(), count, t);
        ExpectCode(t, lengths.data(), count, 0x7777);
        for (uint32_t i = 0; i < kSlots; ++i) ASSERT_EQ(t.Fast[i], TreeSlot(t, i)) << i;
    }
}

} // namespace
