// Method 2.0 on hand-built bitstreams: code construction, table blocks, every
// symbol kind with its length bonuses, window wrap, solid continuation, and a
// stream that can never finish.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "installer/decode/decode.h"
#include "installer/decode/method20.h"
#include "installer/decode/stall_guard.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/reference_decoder.h"

using namespace testing_decode;
using decode::Decoder;

namespace {

// Lengths of a normal block where every main symbol has 9 bits, every
// distance symbol 6 and every repeat-length symbol 5, so that each code word
// is the symbol's own number.
std::vector<uint8_t> FlatLengths() {
    std::vector<uint8_t> l(298, 9);
    l.insert(l.end(), 48, 6);
    l.insert(l.end(), 28, 5);
    return l;
}

// A pre-code with 5 bits for each of its 19 symbols: the code word of a
// pre-code symbol is its number.
void PutFlatPreCode(BitWriter& w) {
    for (int i = 0; i < 19; ++i) w.Put(5, 4);
}

// A normal table block that writes each length with its own pre-code symbol.
void PutBlock(BitWriter& w, const std::vector<uint8_t>& lengths, bool delta = false,
              const std::vector<uint8_t>& saved = {}) {
    w.Put(0, 1).Put(delta, 1);
    PutFlatPreCode(w);
    for (size_t i = 0; i < lengths.size(); ++i)
        w.Put(delta ? (lengths[i] - saved[i]) & 15 : lengths[i], 5);
}

// Main code lengths with words longer than the decoder's direct lookup: the
// odd symbols have 9 bits, the even ones 11-15 (an incomplete code).
std::vector<uint8_t> LongWordLengths() {
    std::vector<uint8_t> l = FlatLengths();
    for (uint32_t s = 0; s < 298; ++s) l[s] = uint8_t(s % 2 ? 9 : 11 + (s / 2) % 5);
    return l;
}

// Symbols of one normal block: the flat one, or `lengths`.
struct Stream {
    BitWriter w;
    std::vector<uint32_t> main;
    std::vector<uint8_t> mainLengths;
    explicit Stream(const std::vector<uint8_t>& lengths = FlatLengths())
        : main(CanonicalCodes({lengths.begin(), lengths.begin() + 298})),
          mainLengths(lengths.begin(), lengths.begin() + 298) {
        PutBlock(w, lengths);
    }
    Stream& Lit(const std::string& s) {
        for (char c : s) Sym(uint8_t(c));
        return *this;
    }
    Stream& Sym(uint32_t s) {
        w.Code(main[s], mainLengths[s]);
        return *this;
    }
    // Symbol 270 + k with its extra bits, then distance symbol d with its extra bits.
    Stream& Match(uint32_t k, uint32_t lengthExtra, uint32_t d, uint32_t distanceExtra) {
        Sym(270 + k).w.Put(lengthExtra, LengthExtraBits[k]);
        w.Put(d, 6).Put(distanceExtra, DistanceExtraBits[d]);
        return *this;
    }
    Stream& Recent(uint32_t which, uint32_t k, uint32_t extra) {
        Sym(256 + which).w.Put(k, 5).Put(extra, LengthExtraBits[k]);
        return *this;
    }
    Stream& Near(uint32_t n, uint32_t extra) {
        Sym(261 + n).w.Put(extra, NearDistanceExtraBits[n]);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return w.Bytes(); }
};

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// `before`, then `count` zero bytes, then `after`.
std::string Zeros(const char* before, size_t count, const char* after) {
    std::string s(before);
    s.append(count, '\0');
    s.append(after);
    return s;
}

class Method20 : public ::testing::Test {
protected:
    void SetUp() override { ResetEverything(); }
    void TearDown() override { decode::SelectRun20(false); }
};

// Both compiled copies of the fast run, where there are two.
constexpr bool kEveryRun[] = {false, true};

// ---------------------------------------------------------------------------
// Code construction and symbol decoding

TEST_F(Method20, CanonicalCodeFromLengths) {
    // Lengths 3,3,3,3,3,2,4,4 give F=00, A=010, B=011, C=100, D=101, E=110,
    // G=1110, H=1111.
    const uint8_t lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    decode::HuffmanTable& t = Decoder.MainCodes;
    decode::BuildHuffmanTable(lengths, 8, t);
    EXPECT_EQ(t.SymbolCount, 8u);
    const uint32_t limits[16] = {0,     0,     16384, 57344, 65535, 65535, 65535, 65535,
                                 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    const uint32_t firsts[16] = {0, 0, 0, 1, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    for (int l = 0; l < 16; ++l) {
        EXPECT_EQ(t.LengthLimit[l], limits[l]) << l;
        EXPECT_EQ(t.FirstPosition[l], firsts[l]) << l;
    }
    const uint16_t list[8] = {5, 0, 1, 2, 3, 4, 6, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.SymbolList[i], list[i]);

    struct {
        uint32_t code, bits, symbol;
    } words[] = {{0b00, 2, 5},  {0b010, 3, 0}, {0b011, 3, 1},  {0b100, 3, 2},
                 {0b101, 3, 3}, {0b110, 3, 4}, {0b1110, 4, 6}, {0b1111, 4, 7}};
    for (auto wd : words) {
        BitWriter w;
        w.Put(wd.code, wd.bits).Put(0x5A5A, 16);
        LoadBits(w);
        EXPECT_EQ(decode::DecodeSymbol(t), wd.symbol);
        EXPECT_EQ(BitsConsumed(), wd.bits);
    }
}

TEST_F(Method20, PositionsOutsideTheCode) {
    // A build leaves the slots it does not fill as they were; a position past
    // the symbol count reads slot 0.
    const uint8_t first[3] = {2, 2, 2};
    const uint8_t second[3] = {0, 0, 1};
    decode::HuffmanTable& t = Decoder.DistanceCodes;
    decode::BuildHuffmanTable(first, 3, t);
    decode::BuildHuffmanTable(second, 3, t);
    EXPECT_EQ(t.SymbolList[0], 2);
    EXPECT_EQ(t.SymbolList[1], 1); // left from the first build

    struct {
        uint32_t peek, symbol, bits;
    } cases[] = {
        {0x0000, 2, 1},  // code word 0
        {0x8000, 1, 15}, // not a code word: position 1, a stale slot
        {0x8004, 2, 15}, // position 3, past the count: slot 0
        {0xFFFF, 2, 15},
    };
    for (auto c : cases) {
        BitWriter w;
        w.Put(c.peek, 16).Put(0, 16);
        LoadBits(w);
        EXPECT_EQ(decode::DecodeSymbol(t), c.symbol) << std::hex << c.peek;
        EXPECT_EQ(BitsConsumed(), c.bits);
    }
}

TEST_F(Method20, DirectLookupAgreesWithTheComparisonTree) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        uint32_t count = trial % 3 == 0 ? 298 : trial % 3 == 1 ? 48 : 19;
        std::vector<uint8_t> lengths(count);
        uint32_t maxLength = 1 + rng() % 15;
        for (auto& l : lengths) l = uint8_t(rng() % 4 == 0 ? 0 : rng() % (maxLength + 1));
        if (trial % 50 == 0) std::fill(lengths.begin(), lengths.end(), 0);
        decode::HuffmanTable& t = Decoder.MainCodes;
        decode::BuildHuffmanTable(lengths.data(), count, t);
        for (uint32_t peek = 0; peek < 65536; ++peek) {
            uint32_t e = t.Fast[peek >> (16 - decode::kFastBits)];
            if (e == 0) continue;
            uint32_t v = peek & 0xFFFE;
            uint32_t length = decode::CodeLength(t, v);
            ASSERT_EQ(e >> 12, length) << trial << " " << peek;
            ASSERT_EQ(e & 0x1FF, decode::SymbolAt(t, v, length)) << trial << " " << peek;
        }
    }
}

// ---------------------------------------------------------------------------
// Table blocks

struct BlockCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> symbols; // (pre-code symbol, extra bits)
    std::vector<std::pair<uint32_t, uint8_t>> expect;   // (position, length) in SavedLengths
};

TEST_F(Method20, RunCodesOfTheLengths) {
    const BlockCase cases[] = {
        {"16 at position 0 repeats 0", {{16, 3}, {5, 0}}, {{0, 0}, {5, 0}, {6, 5}}},
        {"16 repeats the previous length 3 to 6 times",
         {{7, 0}, {16, 0}, {3, 0}, {16, 3}, {4, 0}},
         {{0, 7}, {3, 7}, {4, 3}, {5, 3}, {10, 3}, {11, 4}}},
        {"17 writes 3 to 10 zeros",
         {{1, 0}, {17, 0}, {2, 0}, {17, 7}, {3, 0}},
         {{0, 1}, {3, 0}, {4, 2}, {14, 0}, {15, 3}}},
        {"18 writes 11 to 138 zeros",
         {{1, 0}, {18, 0}, {2, 0}, {18, 127}, {3, 0}},
         {{0, 1}, {11, 0}, {12, 2}, {150, 0}, {151, 3}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        BitWriter w;
        w.Put(0, 2);
        PutFlatPreCode(w);
        uint32_t filled = 0;
        for (auto [p, extra] : c.symbols) {
            w.Put(p, 5);
            if (p == 16)
                w.Put(extra, 2), filled += 3 + extra;
            else if (p == 17)
                w.Put(extra, 3), filled += 3 + extra;
            else if (p == 18)
                w.Put(extra, 7), filled += 11 + extra;
            else
                filled += 1;
        }
        for (; filled < 374; ++filled) w.Put(9, 5); // the rest: length 9
        w.Put(0, 32);
        LoadBits(w);
        decode::ReadTableBlock();
        for (auto [pos, len] : c.expect) EXPECT_EQ(Decoder.SavedLengths[pos], len) << pos;
        EXPECT_EQ(Decoder.SavedLengths[373], 9);
        EXPECT_EQ(Decoder.SavedLengths[374], 0);
    }
}

TEST_F(Method20, RunsStopAtTheLastLength) {
    // 370 lengths, then runs that would pass the 374th length: the block ends
    // there, and what follows is read as the next symbol.
    for (uint32_t p : {16u, 17u, 18u}) {
        SCOPED_TRACE(p);
        ResetEverything();
        BitWriter w;
        w.Put(0, 2);
        PutFlatPreCode(w);
        for (int i = 0; i < 370; ++i) w.Put(4, 5);
        w.Put(p, 5).Put(p == 16 ? 3 : p == 17 ? 7 : 127, p == 16 ? 2 : p == 17 ? 3 : 7);
        size_t blockBits = w.BitCount();
        w.Put(0xFFFF, 16);
        LoadBits(w);
        decode::ReadTableBlock();
        EXPECT_EQ(BitsConsumed(), blockBits);
        EXPECT_EQ(Decoder.SavedLengths[369], 4);
        EXPECT_EQ(Decoder.SavedLengths[373], p == 16 ? 4 : 0);
        EXPECT_EQ(Decoder.SavedLengths[374], 0);
    }
}

TEST_F(Method20, DeltaBlockAddsToTheSavedLengths) {
    std::vector<uint8_t> first = FlatLengths();
    std::vector<uint8_t> second(374, 0);
    second['b'] = 1;
    second['c'] = 1;
    for (bool delta : {false, true}) {
        SCOPED_TRACE(delta);
        ResetEverything();
        Stream s;
        s.Lit("a").Sym(269);
        PutBlock(s.w, second, delta, first);
        s.w.Put(0b0110, 4); // b c c b with b = 0, c = 1
        EXPECT_EQ(Str(DecodeEntry(Method::M20, s.Bytes(), 5, false)), "abccb");
    }
}

TEST_F(Method20, BlockPastTheInputIsDropped) {
    // The first block builds the flat codes; a second block, cut short, leaves
    // codes and saved lengths alone, while its mode bits stay in effect.
    BitWriter w;
    PutBlock(w, FlatLengths());
    LoadBits(w);
    decode::ReadTableBlock();
    decode::HuffmanTable main = Decoder.MainCodes;

    BitWriter cut;
    cut.Put(0b01, 2); // normal mode, delta: SavedLengths kept
    PutFlatPreCode(cut);
    for (int i = 0; i < 100; ++i) cut.Put(1, 5);
    LoadBits(cut); // InputEnd ends after 100 of the 374 lengths
    decode::ReadTableBlock();
    EXPECT_GT(Decoder.InPos, Decoder.InputEnd);
    EXPECT_EQ(std::memcmp(&main, &Decoder.MainCodes, sizeof main), 0);
    EXPECT_EQ(Decoder.SavedLengths[0], 9);
    EXPECT_EQ(Decoder.SavedLengths[373], 5);

    BitWriter cutMm;
    cutMm.Put(0b10, 2).Put(2, 2); // multimedia, 3 channels, lengths absolute
    PutFlatPreCode(cutMm);
    LoadBits(cutMm);
    decode::ReadTableBlock();
    EXPECT_TRUE(Decoder.MultimediaMode);
    EXPECT_EQ(Decoder.ChannelCount, 3u);
    EXPECT_EQ(Decoder.SavedLengths[0], 0); // cleared by the absolute block
    EXPECT_EQ(std::memcmp(&main, &Decoder.MainCodes, sizeof main), 0);
}

TEST_F(Method20, MultimediaBlockWithFewerChannelsLeavesZeros) {
    BitWriter w;
    PutBlock(w, FlatLengths());
    w.Put(0b11, 2).Put(0, 2); // multimedia, delta, 1 channel
    PutFlatPreCode(w);
    for (int i = 0; i < 257; ++i) w.Put(0, 5);
    w.Put(0, 32);
    LoadBits(w);
    decode::ReadTableBlock();
    Decoder.CurrentChannel = 3;
    decode::ReadTableBlock();
    EXPECT_EQ(Decoder.CurrentChannel, 0u);
    EXPECT_EQ(Decoder.SavedLengths[256], 9); // delta 0 on 9
    EXPECT_EQ(Decoder.SavedLengths[257], 0); // not filled: 0
    EXPECT_EQ(Decoder.SavedLengths[373], 0);
}

// ---------------------------------------------------------------------------
// Symbols

struct StreamCase {
    const char* name;
    Stream stream;
    int64_t size;
    std::string expect;
};

// The cases on the main code of `lengths`.
std::vector<StreamCase> SymbolCases(const std::vector<uint8_t>& lengths) {
    auto S = [&] { return Stream(lengths); };
    std::vector<StreamCase> c;
    auto add = [&](const char* name, Stream s, int64_t size, std::string expect) {
        c.push_back({name, std::move(s), size, std::move(expect)});
    };
    add("literals", S().Lit("abc"), 3, "abc");
    add("overlapping match repeats its pattern", S().Lit("abcd").Match(8, 1, 3, 0), 16,
        "abcdabcdabcdabcd");
    add("distance 8191 adds nothing", S().Lit("x").Match(0, 0, 25, 2046).Lit("y"), 5,
        Zeros("x", 3, "y"));
    add("distance 8192 adds one", S().Lit("x").Match(0, 0, 25, 2047).Lit("y"), 6,
        Zeros("x", 4, "y"));
    add("distance 262143 adds one", S().Lit("x").Match(0, 0, 35, 65534).Lit("y"), 6,
        Zeros("x", 4, "y"));
    add("distance 262144 adds two", S().Lit("x").Match(0, 0, 35, 65535).Lit("y"), 7,
        Zeros("x", 5, "y"));
    add("longest match, 260", S().Lit("q").Match(27, 31, 36, 0), 261, Zeros("q", 260, ""));
    add("repeat of the last match", S().Lit("ab").Match(0, 0, 1, 0).Sym(256), 8, "abababab");
    add("256 before any match copies nothing and records distance 0",
        S().Sym(256).Lit("q").Recent(1, 0, 0), 3, Zeros("q", 2, ""));
    Stream recent;
    recent.Lit("abcdefgh").Near(1, 0).Near(1, 1).Near(1, 2).Near(1, 3); // distances 5 6 7 8
    const std::string base = "abcdefghdeeffggh";
    add("257: the most recent distance", Stream(recent).Recent(1, 0, 0), 18, base + "de");
    add("258", Stream(recent).Recent(2, 0, 0), 18, base + "ee");
    add("259", Stream(recent).Recent(3, 0, 0), 18, base + "ef");
    add("260: the oldest distance", Stream(recent).Recent(4, 0, 0), 18, base + "ff");
    add("recent distance 256 adds nothing", S().Lit("x").Near(7, 63).Recent(1, 0, 0).Lit("y"), 6,
        Zeros("x", 4, "y"));
    add("recent distance 257 adds one", S().Lit("x").Match(0, 0, 16, 0).Recent(1, 0, 0).Lit("y"), 8,
        Zeros("x", 6, "y"));
    add("recent distance 8192 adds two",
        S().Lit("x").Match(0, 0, 25, 2047).Recent(1, 8, 1).Lit("y"), 19, Zeros("x", 17, "y"));
    add("recent distance 262144 adds three",
        S().Lit("x").Match(0, 0, 35, 65535).Recent(1, 0, 0).Lit("y"), 12, Zeros("x", 10, "y"));
    add("near match: length 2 and extra bits", S().Lit("abcdefghij").Near(2, 1), 12,
        "abcdefghijab");
    add("final match passing the size is copied whole", S().Lit("a").Match(2, 0, 0, 0), 2,
        "aaaaaa");
    return c;
}

TEST_F(Method20, EachSymbolKind) {
    // On the flat code, and on one whose words of 11-15 bits the decoder
    // takes from second-level lookups. The fast run stops short of an
    // entry's last bytes and of the end of its packed data, where the
    // regular steps end the entry at the right symbol: a case as it is goes
    // to them, and with eight more literals and 16 zero bytes behind it (when
    // its last copy ends at its size) to the run.
    const std::string more(8, '!');
    for (bool anyProcessor : kEveryRun)
        for (const auto& lengths : {FlatLengths(), LongWordLengths()})
            for (bool run : {false, true})
                for (StreamCase& c : SymbolCases(lengths)) {
                    SCOPED_TRACE(c.name);
                    SCOPED_TRACE(lengths[98] == 9 ? "flat code" : "long words");
                    SCOPED_TRACE(run ? "fast run" : "regular steps");
                    if (run && c.expect.size() != size_t(c.size)) continue;
                    decode::SelectRun20(anyProcessor);
                    ResetEverything();
                    Stream s = c.stream;
                    if (run) s.Lit(more);
                    std::vector<uint8_t> packed = s.Bytes();
                    if (run) packed.resize(packed.size() + 16);
                    int64_t size = c.size + (run ? int64_t(more.size()) : 0);
                    EXPECT_EQ(Str(DecodeEntry(Method::M20, packed, size, false)),
                              c.expect + (run ? more : ""));
                    EXPECT_LT(Decoder.RecentIndex, 4u); // only its value modulo 4 counts
                }
}

// ---------------------------------------------------------------------------
// Entries

TEST_F(Method20, WindowWrapIsWrittenInTwoPieces) {
    Stream s;
    s.Lit("z").Match(27, 31, 0, 0); // 258 bytes from distance 1
    for (int i = 0; i < 4700; ++i) s.Sym(256);
    std::vector<uint8_t> out = DecodeEntry(Method::M20, s.Bytes(), 1200000, false);
    // 4652 matches: the last one passes the size and is copied whole.
    ASSERT_EQ(out.size(), 1u + 4652u * 258u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'z'), std::ptrdiff_t(out.size()));
    // Flushed when fewer than 270 bytes are left before position 0, then at the
    // end in two pieces: up to index 1,048,575 and from index 0.
    EXPECT_EQ(memory_io::WriteSizes(), (std::vector<int32_t>{1048513, 63, 151641}));
}

// A length code and a distance code with their extra bits for a match of
// `length` bytes from `distance` back (the length bonuses of long distances
// included); false when no code gives that length at that distance.
bool PutMatch(Stream& s, uint32_t length, uint32_t distance) {
    uint32_t d = 47;
    while (DistanceBase[d] + 1 > distance) --d;
    uint32_t bonus = (distance >= kLongDistance1) + (distance >= kLongDistance2);
    if (length < 3 + bonus) return false;
    uint32_t rest = length - 3 - bonus, k = 27;
    while (LengthBase[k] > rest) --k;
    if (rest - LengthBase[k] >= (1u << LengthExtraBits[k])) return false;
    s.Match(k, rest - LengthBase[k], d, distance - DistanceBase[d] - 1);
    return true;
}

TEST_F(Method20, MatchCopiesAgreeWithTheReferenceAtTheirEdges) {
    // The lengths where the copy changes its pieces, at distances just below,
    // at and above the length (overlapping or not), and just below 2^20 (a
    // source that wraps round to just ahead of the output, whose bytes must
    // be read before the copy overwrites them), with the source or the
    // destination at the ends of the window: 36
    // distinct bytes fill the window twice less 3,000 bytes, then a literal
    // and a match for each pair, so that the matches pass the end of the
    // window.
    Stream s;
    s.Lit("abcdefghijklmnopqrstuvwxyz0123456789").Match(27, 31, 10, 3); // 258 from 36 back
    int64_t size = 36 + 258;
    for (; size < 2 * 1048576 - 3000; size += 258) s.Sym(256);
    const uint32_t lengths[] = {2,  3,  4,  5,  7,  8,  9,  15,  16, 17,
                                31, 32, 33, 63, 64, 65, 97, 200, 257};
    for (uint32_t length : lengths) {
        const uint32_t distances[] = {1,
                                      length - 1,
                                      length,
                                      length + 1,
                                      33,
                                      1048576 - 64,
                                      1048576 - length - 1,
                                      1048576 - length,
                                      1048576 - length + 1,
                                      1048575,
                                      1048576};
        for (uint32_t distance : distances) {
            if (distance == 0) continue;
            s.Lit("!");
            if (PutMatch(s, length, distance)) size += length;
            size += 1;
        }
    }
    ResetEverything();
    std::vector<uint8_t> reference = DecodeEntryRef(Method::M20, s.Bytes(), size, false);
    ASSERT_EQ(reference.size(), size_t(size));
    for (bool anyProcessor : kEveryRun) {
        decode::SelectRun20(anyProcessor);
        ResetEverything();
        EXPECT_TRUE(DecodeEntry(Method::M20, s.Bytes(), size, false) == reference);
    }
}

TEST_F(Method20, EntryEndingInACopyAcrossTheWindowEnd) {
    // The 4065th match of 258 bytes starts at 1,048,513 and ends past the end
    // of the window, and the entry ends with it: the end flush must see the
    // position wrapped (the tail, then the 195 bytes from index 0).
    Stream s;
    s.Lit("z").Match(27, 31, 0, 0);
    for (int i = 0; i < 4100; ++i) s.Sym(256);
    std::vector<uint8_t> out = DecodeEntry(Method::M20, s.Bytes(), 1048600, false);
    ASSERT_EQ(out.size(), 1u + 4065u * 258u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'z'), std::ptrdiff_t(out.size()));
    EXPECT_EQ(memory_io::WriteSizes(), (std::vector<int32_t>{1048513, 63, 195}));
    EXPECT_LT(Decoder.OutPos, kWindowSize);
}

TEST_F(Method20, NonSolidEntryReadsZerosWhereEarlierEntriesWrote) {
    // The window is cleared only where the entries since its last clear
    // wrote; a match of the next non-solid entry that reaches into any of
    // those bytes must still read zeros. Entries of 'z': one short, one that
    // passes the end of the window, and a short one continued by a solid one.
    struct Case {
        const char* name;
        int64_t firstSize; // a non-solid entry of 'z'
        int64_t solidSize; // then a solid one (0: none)
    };
    const Case cases[] = {
        {"short", 2000, 0},
        {"wrapped", 1200000, 0},
        {"grown by a solid entry", 300, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        Stream first;
        first.Lit("z").Match(27, 31, 0, 0); // 258 bytes from distance 1
        for (int i = 0; i < 4700; ++i) first.Sym(256);
        DecodeEntry(Method::M20, first.Bytes(), c.firstSize, false);
        if (c.solidSize != 0) {
            BitWriter more;
            for (int i = 0; i < 30; ++i) more.Put(256, 9);
            DecodeEntry(Method::M20, more.Bytes(), c.solidSize, true);
        }
        // 258 bytes from 100 back (the end of the window), 300 literals, then
        // 260 bytes from 2^20 - 100 back: positions 658 to 917, ahead of the
        // new entry. The earlier entries wrote both places.
        Stream next;
        next.Match(27, 31, 13, 3).Lit(std::string(300, 'a')).Match(27, 31, 47, 65435);
        std::string expected = Zeros("", 258, std::string(300, 'a').c_str());
        expected.append(260, '\0');
        EXPECT_TRUE(Str(DecodeEntry(Method::M20, next.Bytes(), 818, false)) == expected);
    }
}

TEST_F(Method20, UnpackedSizeZeroReadsTheBlockOnly) {
    Stream s;
    std::vector<uint8_t> bytes = s.Bytes();
    EXPECT_TRUE(DecodeEntry(Method::M20, bytes, 0, false).empty());
    EXPECT_EQ(Decoder.MainCodes.SymbolCount, 298u);
    EXPECT_EQ(memory_io::WriteSizes(), std::vector<int32_t>{0});
}

TEST_F(Method20, SolidEntryStartsWithTheTrailingBlock) {
    std::vector<uint8_t> second(374, 0);
    second['x'] = 1;
    second['y'] = 1;
    Stream first;
    first.Lit("ab").Sym(269);
    PutBlock(first.w, second);
    EXPECT_EQ(Str(DecodeEntry(Method::M20, first.Bytes(), 2, false)), "ab");

    BitWriter next;
    next.Put(0b0110, 4);
    EXPECT_EQ(Str(DecodeEntry(Method::M20, next.Bytes(), 4, true)), "xyyx");

    // A non-solid entry clears the window: its matches reach zeros.
    Stream third;
    third.Match(0, 0, 0, 0);
    EXPECT_EQ(DecodeEntry(Method::M20, third.Bytes(), 3, false), std::vector<uint8_t>(3, 0));
}

TEST_F(Method20, BlockCutByTheEndOfTheDataEndsTheEntry) {
    // A table block starts 100 bytes before the end of the data and goes on
    // past it; a refill inside the block brings nothing. InputEnd moves down
    // with InPos, so the block counts as read past the input and is dropped,
    // and the next step ends the entry: only the literals before it are
    // written, none decoded from what the buffer still holds.
    Stream s;
    std::string text;
    for (int i = 0; i < 6982; ++i) text += char('a' + i % 26);
    s.Lit(text).Sym(269);
    ASSERT_EQ(s.w.BitCount() / 8, 8099u);
    PutBlock(s.w, FlatLengths());
    std::vector<uint8_t> packed = s.Bytes();
    packed.resize(8150);

    std::string out = Str(DecodeEntry(Method::M20, packed, 100000, false));
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(out == text);
    EXPECT_TRUE(DecodeReadPastInput());
    EXPECT_TRUE(Str(DecodeEntryRef(Method::M20, packed, 100000, false)) == text);
    EXPECT_TRUE(ref::ReadPastInput());
}

TEST_F(Method20, LiteralsRunningPastTheDataEndAtTheSameSymbol) {
    // Literals of 9 bits up to the end of the packed data, cut at each of 24
    // bytes: the entry ends at the first symbol that starts past the last
    // packed byte, also where the decoder takes several literals at once (the
    // later ones start up to 5 bytes after the first).
    Stream s;
    s.Lit(std::string(200, 'q'));
    const std::vector<uint8_t> all = s.Bytes();
    for (size_t cut = all.size() - 44; cut < all.size() - 20; ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> packed(all.begin(), all.begin() + cut);
        ResetEverything();
        std::vector<uint8_t> reference = DecodeEntryRef(Method::M20, packed, 1000, false);
        ASSERT_LT(reference.size(), 200u);
        for (bool anyProcessor : kEveryRun) {
            decode::SelectRun20(anyProcessor);
            ResetEverything();
            EXPECT_EQ(DecodeEntry(Method::M20, packed, 1000, false).size(), reference.size());
        }
    }
}

TEST_F(Method20, EndlessStreamEndsWhereItsInputEnds) {
    // Only symbol 269 has a code (length 1), and the rest of the input is zero
    // bits: table block after table block, none producing anything. Once a
    // step starts past the last packed byte the entry ends, long before the
    // stall guard could see the state repeat (stall_guard_test.cpp).
    std::vector<uint8_t> lengths(374, 0);
    lengths[269] = 1;
    BitWriter w;
    PutBlock(w, lengths);
    std::vector<uint8_t> packed = w.Bytes();
    packed.resize(8192 + 8160, 0);

    EXPECT_TRUE(DecodeEntry(Method::M20, packed, 100, false).empty());
    EXPECT_TRUE(DecodeReadPastInput());
    EXPECT_EQ(decode::LastStallRunLength(), 0u);
    bool finished = false;
    EXPECT_TRUE(DecodeEntryRef(Method::M20, packed, 100, false, &finished).empty());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ref::ReadPastInput());
}

} // namespace
