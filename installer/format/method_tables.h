// The fixed tables of the two compression methods, with their exact values,
// shared by the decoders (installer/decode) and the encoders (packer).
//
// Naming: the tables the format itself names keep those names (LengthBase,
// PlaceCode0, ShortCodeTable1, ...); every other constant is kName.
#pragma once

#include <cstdint>

// The sliding window of both methods: 1 MiB, all positions modulo its size.
inline constexpr uint32_t kWindowSize = 1u << 20;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;

// ---------------------------------------------------------------------------
// Method 2.0
// ---------------------------------------------------------------------------

// Symbol counts of the transmitted codes.
inline constexpr int kPreCodeCount = 19;
inline constexpr int kMainCodeCount = 298;
inline constexpr int kDistanceCodeCount = 48;
inline constexpr int kRepeatLengthCodeCount = 28;
inline constexpr int kAudioCodeCount = 257;
inline constexpr int kTableLengthCount =
    kMainCodeCount + kDistanceCodeCount + kRepeatLengthCodeCount; // 374
inline constexpr int kMaxChannels = 4;
inline constexpr int kSavedLengthCount = kMaxChannels * kAudioCodeCount; // 1028
inline constexpr int kMaxCodeLength = 15;

// Main-code symbols with a meaning of their own.
inline constexpr int kSymbolRepeatLast = 256;  // repeat the last match
inline constexpr int kSymbolRecentFirst = 257; // 257-260: match with recent distance 1-4
inline constexpr int kSymbolNearFirst = 261;   // 261-268: near match of length 2
inline constexpr int kSymbolTableBlock = 269;  // a table block follows
inline constexpr int kSymbolMatchFirst = 270;  // 270-297: length code 0-27, then a distance code
inline constexpr int kAudioSymbolTableBlock = 256;

// The two header bits of a table block, first bit first; a multimedia block
// then sends its channel count minus one in two bits.
inline constexpr uint32_t kTableMultimediaBit = 0x2;
inline constexpr uint32_t kTableKeepLengthsBit = 0x1; // lengths are differences to the saved ones

// Pre-code symbols 0-15 are lengths (added to the saved length modulo 16);
// these three are runs, each with its extra bits and its shortest run.
inline constexpr int kPreRepeatPrev = 16; // the previous length, 3-6 times
inline constexpr uint32_t kPreRepeatPrevBits = 2;
inline constexpr uint32_t kPreRepeatPrevMin = 3;
inline constexpr int kPreZerosShort = 17; // 3-10 zero lengths
inline constexpr uint32_t kPreZerosShortBits = 3;
inline constexpr uint32_t kPreZerosShortMin = 3;
inline constexpr int kPreZerosLong = 18; // 11-138 zero lengths
inline constexpr uint32_t kPreZerosLongBits = 7;
inline constexpr uint32_t kPreZerosLongMin = 11;

inline constexpr uint8_t LengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                           12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                           64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t DistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t DistanceExtraBits[48] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr uint8_t NearDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t NearDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// A match is one byte longer than its length code says from the first
// distance on, and one more from the second; a match with a recent distance
// is one byte longer from kRecentLongDistance on as well.
inline constexpr uint32_t kLongDistance1 = 0x2000;
inline constexpr uint32_t kLongDistance2 = 0x40000;
inline constexpr uint32_t kRecentLongDistance = 0x101;

// The longest match a step can write; the decoder flushes before fewer bytes
// than a step can write are free.
inline constexpr int kMaxMatchLength = 260;

// ---------------------------------------------------------------------------
// Method 1.5
// ---------------------------------------------------------------------------

// A fixed code read by DecodePlace: the value field starts StartBits wide and
// widens by one bit for every limit the 16-bit lookahead (low 4 bits cleared)
// reaches. Starts[n] is the first value of the codes that are n bits long.
// Lists shorter than 12 limits are padded with 0xFFFF, which no lookahead
// (at most 0xFFF0) reaches.
struct PlaceCodeTable {
    uint32_t StartBits;
    uint32_t Limits[12];
    uint32_t Starts[13];
};

inline constexpr PlaceCodeTable LengthCodeA = {2,
                                               {0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xEA00,
                                                0xEE00, 0xF000, 0xF200, 0xF200, 0xFFFF, 0xFFFF},
                                               {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
inline constexpr PlaceCodeTable LengthCodeB = {3,
                                               {0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00,
                                                0xF000, 0xF200, 0xF240, 0xFFFF, 0xFFFF, 0xFFFF},
                                               {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
inline constexpr PlaceCodeTable PlaceCode0 = {4,
                                              {0x8000, 0xC000, 0xE000, 0xF200, 0xF200, 0xF200,
                                               0xF200, 0xF200, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                              {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
inline constexpr PlaceCodeTable PlaceCode1 = {5,
                                              {0x2000, 0xC000, 0xE000, 0xF000, 0xF200, 0xF200,
                                               0xF7E0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                              {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
inline constexpr PlaceCodeTable PlaceCode2 = {5,
                                              {0x1000, 0x2400, 0x8000, 0xC000, 0xFA00, 0xFFFF,
                                               0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                              {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
inline constexpr PlaceCodeTable PlaceCode3 = {6,
                                              {0x0800, 0x2400, 0xEE00, 0xFE80, 0xFFFF, 0xFFFF,
                                               0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                              {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
inline constexpr PlaceCodeTable PlaceCode4 = {8,
                                              {0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                               0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

// Short code tables: 15 codes, each a bit count and an 8-bit pattern whose top
// bits are the code; the code index is the first entry, in table order, whose
// pattern agrees with the next 8 input bits. A bit count of 0 marks the one
// code whose width is 3 + ShortLenAdjust.
struct ShortCodeEntry {
    uint8_t Bits;
    uint8_t Pattern;
};
inline constexpr int kShortCodeCount = 15;
inline constexpr ShortCodeEntry ShortCodeTable1[kShortCodeCount] = {
    {1, 0x00}, {0, 0xA0}, {4, 0xD0}, {4, 0xE0}, {5, 0xF0}, {6, 0xF8}, {7, 0xFC}, {8, 0xFE},
    {8, 0xFF}, {4, 0xC0}, {4, 0x80}, {5, 0x90}, {6, 0x98}, {6, 0x9C}, {4, 0xB0}};
inline constexpr ShortCodeEntry ShortCodeTable2[kShortCodeCount] = {
    {2, 0x00}, {3, 0x40}, {3, 0x60}, {0, 0xA0}, {4, 0xD0}, {4, 0xE0}, {5, 0xF0}, {6, 0xF8},
    {6, 0xFC}, {4, 0xC0}, {4, 0x80}, {5, 0x90}, {6, 0x98}, {6, 0x9C}, {4, 0xB0}};

// Meaning of a short code index: 0-8 a short match of length index + 2.
inline constexpr uint32_t kShortRepeatLast = 9;   // repeat the last match
inline constexpr uint32_t kShortRecentFirst = 10; // 10-13: recent distance 1-4
inline constexpr uint32_t kShortExplicit = 14;    // explicit 15-bit distance

// ShortLenAverage from which ShortCodeTable2 is read instead of ShortCodeTable1.
inline constexpr uint32_t kShortLenAverageTable2 = 37;

// Initial adaptive values of a non-solid entry, and the raised distance
// threshold.
inline constexpr uint32_t kInitialLiteralPlaceAverage = 0x3500;
inline constexpr uint32_t kInitialLongDistanceThreshold = 0x2001;
inline constexpr uint32_t kRaisedLongDistanceThreshold = 0x7F00;
inline constexpr uint32_t kInitialPriority = 0x80;
