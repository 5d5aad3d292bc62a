// Method 1.5 on hand-built bits: the fixed codes, the short code tables, the
// usage tables, each kind of step, literal-run mode, and whole entries.
#include <gtest/gtest.h>

#include <string>

#include "installer/decode/decode.h"
#include "installer/decode/method15.h"
#include "installer/decode/stall_guard.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/reference_decoder.h"

using namespace testing_decode;
using decode::Decoder;

namespace {

// Bits written as '0' and '1'; other characters only separate groups.
BitWriter Bits(const std::string& text) {
    BitWriter w;
    for (char c : text) {
        if (c == '0' || c == '1') w.Put(c == '1', 1);
    }
    return w;
}

void Load(const std::string& text) {
    BitWriter w = Bits(text);
    w.Put(0, 32);
    LoadBits(w);
}

uint32_t CountBits(const std::string& text) { return uint32_t(Bits(text).BitCount()); }

std::vector<uint8_t> WindowBytes(uint32_t from, uint32_t to) {
    return std::vector<uint8_t>(Window() + from, Window() + to);
}

// A non-solid entry's state, without decoding anything.
class Method15 : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEverything();
        Decoder.UnpackWindow = Window();
        decode::InitUsageTables();
        decode::ResetAdaptiveState(false);
    }
    void PutWindow(const std::string& s) {
        std::memcpy(Window(), s.data(), s.size());
        Decoder.OutPos = uint32_t(s.size());
    }
};

// ---------------------------------------------------------------------------
// Fixed codes and short codes

struct PlaceCase {
    const char* code;
    const PlaceCodeTable* table;
    const char* bits;
    uint32_t value;
};

TEST_F(Method15, FixedCodes) {
    using namespace decode;
    const PlaceCase cases[] = {
        {"A", &LengthCodeA, "00", 0},
        {"A", &LengthCodeA, "01", 1},
        {"A", &LengthCodeA, "100", 2},
        {"A", &LengthCodeA, "1011", 4},
        {"A", &LengthCodeA, "11000", 5},
        {"A", &LengthCodeA, "1111000000", 24},
        {"A", &LengthCodeA, "1111000111", 31},
        {"A", &LengthCodeA, "111100100000", 32}, // the repeated limit: no 11-bit codes
        {"A", &LengthCodeA, "111111111111", 255},
        {"B", &LengthCodeB, "000", 0},
        {"B", &LengthCodeB, "100", 4},
        {"B", &LengthCodeB, "1010", 5},
        {"B", &LengthCodeB, "111111111111", 255},
        {"P0", &PlaceCode0, "0000", 0},
        {"P0", &PlaceCode0, "0111", 7},
        {"P0", &PlaceCode0, "10000", 8},
        {"P0", &PlaceCode0, "111100111111", 64},
        {"P0", &PlaceCode0, "111111111111", 256},
        {"P1", &PlaceCode1, "00011", 3},
        {"P1", &PlaceCode1, "001000", 4},
        {"P1", &PlaceCode1, "111111111111", 256},
        {"P2", &PlaceCode2, "00000", 0},
        {"P2", &PlaceCode2, "00001", 1},
        {"P2", &PlaceCode2, "000100", 2},
        {"P2", &PlaceCode2, "10101011", 96},
        {"P2", &PlaceCode2, "110001011", 128},
        {"P2", &PlaceCode2, "1111111111", 256},
        {"P3", &PlaceCode3, "000000", 0},
        {"P3", &PlaceCode3, "1111111111", 256},
        {"P4", &PlaceCode4, "11111110", 254},
        {"P4", &PlaceCode4, "111111110", 255},
        {"P4", &PlaceCode4, "111111111", 256},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.bits);
        Load(std::string(c.bits) + "0101");
        EXPECT_EQ(decode::DecodePlace(decode::PeekBits(), *c.table), c.value);
        EXPECT_EQ(BitsConsumed(), CountBits(c.bits));
    }
}

TEST_F(Method15, FixedCodeLookupAgreesWithTheScan) {
    using namespace decode;
    for (const PlaceCodeTable* code : {&LengthCodeA, &LengthCodeB, &PlaceCode0, &PlaceCode1,
                                       &PlaceCode2, &PlaceCode3, &PlaceCode4}) {
        for (uint32_t bits = 0; bits < 65536; ++bits) {
            Decoder.InPos = 0;
            Decoder.BitOffset = 0;
            uint32_t scan = DecodePlace(bits, *code);
            uint32_t scanBits = BitsConsumed();
            Decoder.InPos = 0;
            Decoder.BitOffset = 0;
            ASSERT_EQ(DecodePlaceByLookup(bits, *code), scan) << bits;
            ASSERT_EQ(BitsConsumed(), scanBits) << bits;
        }
    }
}

struct ShortCase {
    bool table2;
    uint32_t adjust;
    const char* bits; // the code, then filler to 8 bits
    uint32_t index, width;
};

TEST_F(Method15, ShortCodes) {
    const ShortCase cases[] = {
        {false, 0, "0 1111111", 0, 1},  {false, 0, "101 00000", 1, 3},
        {false, 0, "1011 0000", 1, 3},  {false, 1, "1010 0000", 1, 4},
        {false, 1, "1011 0000", 14, 4}, {false, 0, "1101 0000", 2, 4},
        {false, 0, "1110 0000", 3, 4},  {false, 0, "11110 000", 4, 5},
        {false, 0, "111110 00", 5, 6},  {false, 0, "1111110 0", 6, 7},
        {false, 0, "11111110", 7, 8},   {false, 0, "11111111", 8, 8},
        {false, 0, "1100 0000", 9, 4},  {false, 0, "1000 1111", 10, 4},
        {false, 0, "10010 000", 11, 5}, {false, 0, "100110 00", 12, 6},
        {false, 0, "100111 00", 13, 6}, {true, 0, "00 111111", 0, 2},
        {true, 0, "010 00000", 1, 3},   {true, 0, "011 00000", 2, 3},
        {true, 0, "1011 0000", 3, 3},   {true, 1, "1010 0000", 3, 4},
        {true, 1, "1011 0000", 14, 4},  {true, 0, "1101 0000", 4, 4},
        {true, 0, "1110 0000", 5, 4},   {true, 0, "11110 000", 6, 5},
        {true, 0, "111110 00", 7, 6},   {true, 0, "111111 00", 8, 6},
        {true, 0, "1100 0000", 9, 4},   {true, 0, "1000 0000", 10, 4},
        {true, 0, "10010 000", 11, 5},  {true, 0, "100110 00", 12, 6},
        {true, 0, "100111 11", 13, 6},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(std::string(c.table2 ? "table 2 " : "table 1 ") + c.bits);
        std::vector<uint8_t> b = Bits(c.bits).Bytes();
        uint32_t k = decode::ShortCodeIndex(c.table2, c.adjust, b[0]);
        EXPECT_EQ(k, c.index);
        EXPECT_EQ(decode::ShortCodeBits(c.table2, c.adjust, k), c.width);
    }
}

// ---------------------------------------------------------------------------
// Usage tables

TEST_F(Method15, InitialTables) {
    EXPECT_EQ(Decoder.FlagUsage[0], 0x0000u);
    EXPECT_EQ(Decoder.FlagUsage[1], 0xFF00u);
    EXPECT_EQ(Decoder.FlagUsage[255], 0x0100u);
    EXPECT_EQ(Decoder.LiteralUsage[65], 65u << 8);
    // Distance table rescaled: counters 7 down to 0 by groups of 32.
    EXPECT_EQ(Decoder.LongDistanceUsage[0], 0x0007u);
    EXPECT_EQ(Decoder.LongDistanceUsage[31], 0x1F07u);
    EXPECT_EQ(Decoder.LongDistanceUsage[32], 0x2006u);
    EXPECT_EQ(Decoder.LongDistanceUsage[255], 0xFF00u);
    const uint32_t starts[8] = {224, 192, 160, 128, 96, 64, 32, 0};
    for (int u = 0; u < 8; ++u) EXPECT_EQ(Decoder.LongDistanceUsageStarts[u], starts[u]);
    EXPECT_EQ(Decoder.LiteralPlaceAverage, 0x3500u);
    EXPECT_EQ(Decoder.LongDistanceThreshold, 0x2001u);
    EXPECT_EQ(Decoder.LongMatchPriority, 0x80u);
    EXPECT_EQ(Decoder.LiteralPriority, 0x80u);
}

TEST_F(Method15, RescaleKeepsValues) {
    uint32_t table[256], starts[256];
    for (uint32_t p = 0; p < 256; ++p) {
        table[p] = ((p * 7 + 3) & 0xFF) << 8 | (p & 0xFF);
        starts[p] = 99;
    }
    decode::RescaleUsage(table, starts);
    for (uint32_t p = 0; p < 256; ++p) {
        EXPECT_EQ(table[p] >> 8, (p * 7 + 3) & 0xFF);
        EXPECT_EQ(table[p] & 0xFF, 7 - p / 32);
    }
    for (uint32_t u = 0; u < 7; ++u) EXPECT_EQ(starts[u], (7 - u) * 32);
    for (uint32_t u = 7; u < 256; ++u) EXPECT_EQ(starts[u], 0u);
}

TEST_F(Method15, LiteralPromotion) {
    // Place 3 (code 1 for the initial literal average) moves to place 0.
    Load("00011");
    decode::DecodeLiteral();
    EXPECT_EQ(Window()[0], 3);
    EXPECT_EQ(Decoder.LiteralUsage[0], 0x0301u);
    EXPECT_EQ(Decoder.LiteralUsage[3], 0x0000u);
    EXPECT_EQ(Decoder.LiteralUsageStarts[0], 1u);
    EXPECT_EQ(Decoder.LiteralPlaceAverage, 0x3500u + 3 - 0x35);
    EXPECT_EQ(Decoder.LiteralPriority, 0x90u);
    EXPECT_EQ(Decoder.LiteralStreak, 1u);
}

TEST_F(Method15, LiteralTableRescalesAboveA1) {
    Decoder.LiteralUsage[5] |= 0xA1;
    Load("001001"); // place 5
    decode::DecodeLiteral();
    EXPECT_EQ(Window()[0], 5);
    EXPECT_EQ(Decoder.LiteralUsage[0], 0x0508u);
    EXPECT_EQ(Decoder.LiteralUsage[5], 0x0007u);
    EXPECT_EQ(Decoder.LiteralUsage[40], 0x2806u);
    EXPECT_EQ(Decoder.LiteralUsageStarts[7], 1u);
    EXPECT_EQ(Decoder.LiteralUsageStarts[6], 32u);
}

TEST_F(Method15, FlagTableRescalesOnlyWhenTheCounterWraps) {
    Decoder.FlagUsage[1] |= 0xA1;
    Load("00001"); // place 1
    decode::ReadFlagByte();
    EXPECT_EQ(Decoder.FlagByte, 0xFFu);
    EXPECT_EQ(Decoder.FlagUsage[0], 0xFFA2u); // no rescale at 0xA2

    SetUp();
    Decoder.FlagUsage[1] |= 0xFF;
    Load("00001");
    decode::ReadFlagByte();
    EXPECT_EQ(Decoder.FlagByte, 0xFFu);
    EXPECT_EQ(Decoder.FlagUsage[0], 0xFF08u);
    EXPECT_EQ(Decoder.FlagUsage[1], 0x0007u);
    EXPECT_EQ(Decoder.FlagUsage[2], 0xFE07u);
    EXPECT_EQ(Decoder.FlagUsage[32], 0xE006u);
    EXPECT_EQ(Decoder.FlagUsageStarts[7], 1u);
}

// ---------------------------------------------------------------------------
// Literals

struct LiteralCodeCase {
    uint32_t average;
    uint8_t byte;
    uint32_t bits;
};

TEST_F(Method15, LiteralCodeFollowsTheAverage) {
    const LiteralCodeCase cases[] = {
        {0x0DFF, 1, 4}, {0x0E00, 2, 5}, {0x35FF, 2, 5},
        {0x3600, 2, 6}, {0x5E00, 6, 7}, {0x7600, 16, 8},
    };
    for (const LiteralCodeCase& c : cases) {
        SCOPED_TRACE(c.average);
        SetUp();
        Decoder.LiteralPlaceAverage = c.average;
        Load("0001 0000 0000");
        decode::DecodeLiteral();
        EXPECT_EQ(Window()[0], c.byte);
        EXPECT_EQ(BitsConsumed(), c.bits);
    }
}

TEST_F(Method15, LiteralRunModeStarts) {
    struct {
        uint32_t streak;
        int32_t flagsLeft;
        bool mode;
    } cases[] = {{16, 0, true}, {15, 0, false}, {16, 1, false}, {40, 0, true}};
    for (auto c : cases) {
        SetUp();
        Decoder.LiteralStreak = c.streak;
        Decoder.FlagBitsLeft = c.flagsLeft;
        Load("00011");
        decode::DecodeLiteral();
        EXPECT_EQ(Decoder.LiteralRunMode, c.mode) << c.streak << " " << c.flagsLeft;
        EXPECT_EQ(Decoder.LiteralStreak, c.streak + 1);
        EXPECT_EQ(Window()[0], 3); // the literal itself is still output
    }
}

struct RunModeCase {
    const char* name;
    const char* bits;
    const char* after; // seen by the lookahead, not consumed
    bool modeAfter;
    std::string output; // bytes at the window start after "abcdefgh"
};

TEST_F(Method15, LiteralRunMode) {
    // Place code 0 (literal average 0): code value v stands for place v - 1.
    const RunModeCase cases[] = {
        {"code 1 is place 0", "0001", "", true, std::string(1, '\0')},
        {"code 8 is place 7", "10000", "", true, "\x07"},
        {"the top code is place 255", "111111111111", "", true, "\xFF"},
        {"escape ending the mode", "0000 1", "", false, ""},
        {"a lookahead of 0x0FFF is still the escape", "0000 1", "11111111111", false, ""},
        {"escape with a match of 3", "0000 0 0 00000 00011", "", true, "fgh"},
        {"escape with a match of 4", "0000 0 1 00000 00101", "", true, "defg"},
        {"escape with a distance beyond 32", "0000 0 0 00001 00000", "", true,
         std::string(3, '\0')},
    };
    for (const RunModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PutWindow("abcdefgh");
        Decoder.LiteralRunMode = true;
        Decoder.LiteralPlaceAverage = 0;
        Decoder.LiteralStreak = 20;
        Decoder.RecentDistances[0] = 77;
        Decoder.PrevMatchLength = 9;
        Decoder.PrevMatchDistance = 77;
        RemainingUnpackedSize = 100;
        Load(std::string(c.bits) + c.after);
        decode::DecodeLiteral();
        EXPECT_EQ(BitsConsumed(), CountBits(c.bits));
        EXPECT_EQ(Decoder.LiteralRunMode, c.modeAfter);
        std::string out(reinterpret_cast<const char*>(Window()) + 8, Decoder.OutPos - 8);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(RemainingUnpackedSize, int64_t(100 - c.output.size()));
        // Inside the mode the streak does not count; the ending escape clears it.
        EXPECT_EQ(Decoder.LiteralStreak, c.modeAfter ? 20u : 0u);
        // Escape matches are not recorded.
        EXPECT_EQ(Decoder.RecentDistances[0], 77u);
        EXPECT_EQ(Decoder.PrevMatchLength, 9u);
    }
}

// ---------------------------------------------------------------------------
// Long matches

struct LongCase {
    const char* name;
    uint32_t lengthAverage;
    uint32_t zeroAverage;
    uint32_t literalAverage;
    const char* bits;
    uint32_t length, distance;
    uint32_t zeroAfter;
    uint32_t thresholdAfter;
};

TEST_F(Method15, LongMatch) {
    const LongCase cases[] = {
        {"length code 0, near distance: 8 longer", 0, 0, 0x2000, "1 0000 0000101", 11, 5, 1,
         0x2001},
        {"leading zeros give the length code", 0, 5, 0x2000, "001 0001 0000000", 13, 128, 4,
         0x2001},
        {"a lookahead below 0x100 is the length code", 0, 0, 0x2000,
         "0000000011111111 0000 0000001", 266, 1, 0, 0x2001},
        {"distance at the threshold: one longer", 0, 0, 0x2000, "1 111100111111 0000001", 4, 8193,
         1, 0x2001},
        {"distance below the threshold", 0, 0, 0x2000, "1 111100111111 0000000", 3, 8192, 1,
         0x2001},
        {"distance 256: 8 longer", 0, 0, 0x2000, "1 0010 0000000", 11, 256, 1, 0x2001},
        {"distance 257", 0, 0, 0x2000, "1 0010 0000001", 3, 257, 1, 0x2001},
        {"length code A", 64, 3, 0x2000, "01 0000 0001010", 12, 10, 3, 0x2001},
        {"length code B", 122, 3, 0x2000, "000 0000 0001010", 11, 10, 4, 0x2001},
        {"high zero-length average raises the threshold", 0, 0xB1, 0x2000, "1 0000 0000101", 11, 5,
         0xB2, 0x7F00},
        {"zero-length average 0xB0 keeps the threshold", 0, 0xB0, 0x2000, "1 0000 0000101", 11, 5,
         0xB1, 0x2001},
        {"high literal average with a short length average", 0, 0, 0x2A00, "1 0000 0000101", 11, 5,
         1, 0x7F00},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Decoder.LongLenAverage = c.lengthAverage;
        Decoder.ZeroLenAverage = c.zeroAverage;
        Decoder.LiteralPlaceAverage = c.literalAverage;
        RemainingUnpackedSize = 1000;
        Load(c.bits);
        decode::DecodeLongMatch();
        EXPECT_EQ(BitsConsumed(), CountBits(c.bits));
        EXPECT_EQ(Decoder.PrevMatchLength, c.length);
        EXPECT_EQ(Decoder.PrevMatchDistance, c.distance);
        EXPECT_EQ(Decoder.RecentDistances[0], c.distance);
        EXPECT_EQ(Decoder.RecentIndex, 1u);
        EXPECT_EQ(RemainingUnpackedSize, int64_t(1000 - c.length));
        EXPECT_EQ(Decoder.ZeroLenAverage, c.zeroAfter);
        EXPECT_EQ(Decoder.LongDistanceThreshold, c.thresholdAfter);
        EXPECT_EQ(Decoder.LongMatchPriority, 0x90u);
    }
}

// ---------------------------------------------------------------------------
// Short matches

TEST_F(Method15, ShortMatchDistanceMovesUp) {
    PutWindow("abcdefgh");
    Load("101 00001"); // length 3, place 1: distance order entry 1 (distance 2)
    decode::DecodeShortMatch();
    EXPECT_EQ(WindowBytes(8, 11), (std::vector<uint8_t>{'g', 'h', 'g'}));
    EXPECT_EQ(Decoder.ShortDistanceOrder[0], 1u);
    EXPECT_EQ(Decoder.ShortDistanceOrder[1], 0u);
    EXPECT_EQ(Decoder.ShortLenAverage, 1u);
    EXPECT_EQ(Decoder.RecentDistances[0], 2u);

    Load("0 00000"); // length 2, place 0: stays at place 0
    decode::DecodeShortMatch();
    EXPECT_EQ(WindowBytes(11, 13), (std::vector<uint8_t>{'h', 'g'}));
    EXPECT_EQ(Decoder.ShortDistanceOrder[0], 1u);
    EXPECT_EQ(Decoder.RecentDistances[1], 2u);
}

TEST_F(Method15, ShortMatchRepeats) {
    PutWindow("abcdefgh");
    Decoder.PrevMatchLength = 3;
    Decoder.PrevMatchDistance = 4;
    RemainingUnpackedSize = 100;
    Load("1100");
    decode::DecodeShortMatch();
    EXPECT_EQ(Decoder.RepeatCount, 1u);
    Load("1100");
    decode::DecodeShortMatch();
    EXPECT_EQ(Decoder.RepeatCount, 2u);
    Load("1"); // after two repeats: one bit, 1 repeats again
    decode::DecodeShortMatch();
    EXPECT_EQ(BitsConsumed(), 1u);
    EXPECT_EQ(Decoder.RepeatCount, 2u);
    Load("0 101 00000"); // 0: an ordinary short code follows
    decode::DecodeShortMatch();
    EXPECT_EQ(BitsConsumed(), 9u);
    EXPECT_EQ(Decoder.RepeatCount, 0u);
    EXPECT_EQ(RemainingUnpackedSize, 100 - 9 - 3);
    EXPECT_EQ(WindowBytes(8, 20),
              (std::vector<uint8_t>{'e', 'f', 'g', 'h', 'e', 'f', 'g', 'h', 'e', 'e', 'e', 'e'}));
}

TEST_F(Method15, ShortMatchesAtTheWindowEnd) {
    // Matches that end at the last byte of the window, some at distances
    // shorter than the pieces a copy may move: the bytes of a byte-by-byte
    // copy, and nothing read or written outside the window (which the
    // sanitizer builds check).
    struct {
        const char* bits;
        uint32_t length, distance;
    } cases[] = {
        {"0 000100", 2, 3},    // short code 0, place 2
        {"101 00001", 3, 2},   // short code 1, place 1
        {"1101 001000", 4, 7}, // short code 2, place 6
        {"1101 000000", 4, 1}, // place 0: a run
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.bits);
        SetUp();
        for (uint32_t i = kWindowSize - 64; i < kWindowSize; ++i) Window()[i] = uint8_t(i * 7);
        uint32_t at = kWindowSize - c.length;
        std::vector<uint8_t> expected(Window() + at - 16, Window() + kWindowSize);
        for (uint32_t i = 16; i < expected.size(); ++i) expected[i] = expected[i - c.distance];
        Decoder.OutPos = at;
        RemainingUnpackedSize = 100;
        Load(c.bits);
        decode::DecodeShortMatch();
        EXPECT_EQ(Decoder.PrevMatchLength, c.length);
        EXPECT_EQ(Decoder.PrevMatchDistance, c.distance);
        EXPECT_EQ(WindowBytes(at - 16, kWindowSize), expected);
        EXPECT_EQ(Decoder.OutPos, 0u);
    }
}

TEST_F(Method15, ShortMatchKeepsTheBytesAfterIt) {
    // A short copy may move more bytes than it copies; the window past the
    // copy must still hold what it held, since a later entry can read it.
    struct {
        const char* bits;
        uint32_t length, distance;
    } cases[] = {
        {"0 000100", 2, 3},    // short code 0, place 2
        {"1101 001000", 4, 7}, // short code 2, place 6
        {"101 00001", 3, 2},   // overlapping its source
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.bits);
        SetUp();
        const uint32_t at = 4096;
        for (uint32_t i = at - 64; i < at + 64; ++i) Window()[i] = uint8_t(i * 7 + 1);
        std::vector<uint8_t> expected(Window() + at - 16, Window() + at + 64);
        for (uint32_t i = 16; i < 16 + c.length; ++i) expected[i] = expected[i - c.distance];
        Decoder.OutPos = at;
        RemainingUnpackedSize = 100;
        Load(c.bits);
        decode::DecodeShortMatch();
        EXPECT_EQ(Decoder.OutPos, at + c.length);
        EXPECT_EQ(WindowBytes(at - 16, at + 64), expected);
    }
}

struct RecentCase {
    const char* name;
    const char* bits;
    uint32_t distance;
    uint32_t length;
};

TEST_F(Method15, ShortMatchRecentAndExplicit) {
    const RecentCase cases[] = {
        {"code 10: most recent", "1000 00", 3, 2},
        {"code 11", "10010 01", 300, 4},           // + 1 beyond 256
        {"code 12", "100110 00", 9000, 4},         // + 1 beyond 256, + 1 at the threshold
        {"code 13: oldest", "100111 100", 256, 4}, // length code A 2; 256 adds nothing
        {"code 14: explicit distance", "1011 000 000000000000001", 0x8001, 5},
        {"code 14 with length code B", "1011 1010 111111111111111", 0xFFFF, 10},
    };
    for (const RecentCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Decoder.ShortLenAdjust = 1; // code 14 is 1011
        const uint32_t recent[4] = {256, 9000, 300, 3};
        std::memcpy(Decoder.RecentDistances, recent, sizeof recent);
        Decoder.RecentIndex = 0;
        Load(c.bits);
        decode::DecodeShortMatch();
        EXPECT_EQ(BitsConsumed(), CountBits(c.bits));
        EXPECT_EQ(Decoder.PrevMatchDistance, c.distance);
        EXPECT_EQ(Decoder.PrevMatchLength, c.length);
        bool isExplicit = c.distance >= 0x8000;
        EXPECT_EQ(Decoder.RecentIndex, isExplicit ? 0u : 1u);
        EXPECT_EQ(Decoder.RecentDistances[0], isExplicit ? 256u : c.distance);
    }
}

TEST_F(Method15, ShortCode10OfLength257TogglesTheAdjustment) {
    Decoder.RecentDistances[3] = 5;
    RemainingUnpackedSize = 50;
    Load("1000 111111111111");
    decode::DecodeShortMatch();
    EXPECT_EQ(Decoder.ShortLenAdjust, 1u);
    EXPECT_EQ(RemainingUnpackedSize, 50);
    EXPECT_EQ(Decoder.PrevMatchLength, 0u);
    EXPECT_EQ(Decoder.RecentIndex, 0u);
    // With the adjustment, table 1's 4-bit code 1010 is code 1 (length 3).
    PutWindow("abcdefgh");
    Load("1010 00000");
    decode::DecodeShortMatch();
    EXPECT_EQ(Decoder.PrevMatchLength, 3u);
    Load("1000 111111111111");
    decode::DecodeShortMatch();
    EXPECT_EQ(Decoder.ShortLenAdjust, 0u);
}

TEST_F(Method15, ShortTableFollowsTheAverage) {
    Decoder.ShortLenAverage = 37; // table 2: 00 is code 0
    PutWindow("abcdefgh");
    Load("00 00000");
    decode::DecodeShortMatch();
    EXPECT_EQ(BitsConsumed(), 7u);
    EXPECT_EQ(Decoder.PrevMatchLength, 2u);
    EXPECT_EQ(Decoder.ShortLenAverage, 37u - 2u);
}

// ---------------------------------------------------------------------------
// Entries

TEST_F(Method15, SizeZeroReadsNoFlagByte) {
    BitWriter w = Bits("00001 00011");
    EXPECT_TRUE(DecodeEntry(Method::M15, w.Bytes(), 0, false).empty());
    EXPECT_EQ(BitsConsumed(), 0u);
    EXPECT_EQ(memory_io::WriteSizes(), std::vector<int32_t>{0});
}

TEST_F(Method15, EntryBeginsWithAFlagByte) {
    // Flag byte 0xFF (place 1), then a literal: place 3.
    BitWriter w = Bits("00001 00011");
    EXPECT_EQ(DecodeEntry(Method::M15, w.Bytes(), 1, false), std::vector<uint8_t>{3});
    EXPECT_EQ(BitsConsumed(), 10u);
}

struct FlagCase {
    const char* name;
    const char* flagByte;
    bool longFirst;
    size_t outputSize; // literal 1, short match 2, long match 11 on zero bits
};

TEST_F(Method15, FlagPairs) {
    const FlagCase cases[] = {
        {"1, equal priorities: literal", "110001011", false, 1},
        {"1, long match first: long match", "110001011", true, 11},
        {"0 1, equal priorities: long match", "111001011", false, 11},
        {"0 1, long match first: literal", "111001011", true, 1},
        {"0 0: short match", "00000", false, 2},
        {"0 0, long match first: short match", "00000", true, 2},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.longFirst) Decoder.LongMatchPriority = 0x81;
        BitWriter w = Bits(c.flagByte);
        w.Put(0, 32);
        // Solid, so that the prepared state is kept.
        EXPECT_EQ(DecodeEntry(Method::M15, w.Bytes(), 1, true).size(), c.outputSize);
    }
}

// Four short matches of length 2 at distance 1, eight literals, a short match
// of length 7 at distance 7, the same distance again for 202 bytes (short
// code 10), then that match repeated (short code 9 twice, then a 1 bit each)
// until `size` bytes are out: about 2 bits for 202 bytes, so that the first
// fill holds the whole stream. Flag byte 0x00 stays at place 0 (code 00000)
// and 0xFF at place 1 (00001), before and after a solid boundary.
std::vector<uint8_t> RepeatedMatch(int64_t size) {
    BitWriter w;
    int32_t flagsLeft = 0;
    auto flags = [&](int count, uint32_t flagByteCode) {
        for (int f = 0; f < count; ++f) {
            if (--flagsLeft < 0) {
                w.Put(flagByteCode, 5);
                flagsLeft = 7;
            }
        }
    };
    for (int i = 0; i < 4; ++i) {
        flags(2, 0);
        w.Put(0, 1).Put(0, 5); // short code 0 (length 2), place 0 (distance 1)
    }
    for (uint32_t place : {0, 1, 2, 3, 2, 1, 0, 3}) {
        flags(1, 1);
        w.Put(place, 5); // 5-bit codes of the literal place code for average 0x3500
    }
    flags(2, 0);
    w.Put(0b111110, 6).Put(0b001000, 6); // short code 5 (length 7), place 6
    flags(2, 0);
    w.Put(0b1000, 4).Put(0xFC8, 12); // short code 10, length code A 200
    for (int i = 0; i < 2; ++i) {
        flags(2, 0);
        w.Put(0b1100, 4);
    }
    for (int64_t out = 16 + 7 + 3 * 202; out < size; out += 202) {
        flags(2, 0);
        w.Put(1, 1);
    }
    w.Put(0, 32);
    return w.Bytes();
}

TEST_F(Method15, CopiesAcrossTheWindowEnd) {
    // Twice round the 1 MiB window, with copies that cross its end and no
    // refill between: the window must be flushed whenever a step might
    // overwrite bytes not yet written out, also after a copy that wrapped it.
    // The solid entry starts where the first ended, in the middle of the
    // window.
    const int64_t size = 16 + 7 + 202 * 11000;
    std::vector<uint8_t> packed = RepeatedMatch(size);
    ASSERT_LT(packed.size(), 8192u);
    std::vector<uint8_t> out = DecodeEntry(Method::M15, packed, size, false);
    ASSERT_EQ(out.size(), size_t(size));
    for (size_t i = 16; i < out.size(); ++i) ASSERT_EQ(out[i], out[i - 7]) << i;
    EXPECT_EQ(out, DecodeEntryRef(Method::M15, packed, size, false));
    out = DecodeEntry(Method::M15, packed, size, true);
    EXPECT_EQ(out, DecodeEntryRef(Method::M15, packed, size, true));
}

TEST_F(Method15, EndlessStreamEndsWhereItsInputEnds) {
    // Flag byte 0 (code 00000) makes four short matches per flag byte. Short
    // code 10 with length 257 only toggles ShortLenAdjust, and short code 9
    // repeats a match of length 0: nothing is ever produced. The entry ends
    // once a step starts past the last packed byte.
    ASSERT_EQ(Unproductive15(1).size(), 48u);
    std::vector<uint8_t> packed = Unproductive15(171);

    EXPECT_TRUE(DecodeEntry(Method::M15, packed, 100, false).empty());
    EXPECT_TRUE(DecodeReadPastInput());
    EXPECT_EQ(decode::LastStallRunLength(), 0u);
    bool finished = false;
    EXPECT_TRUE(DecodeEntryRef(Method::M15, packed, 100, false, &finished).empty());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ref::ReadPastInput());
}

} // namespace
