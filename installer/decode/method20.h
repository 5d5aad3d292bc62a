// Method 2.0: LZ77 over the 1 MiB window with transmitted canonical prefix
// codes, and the multimedia mode whose bytes come from a per-channel predictor.
#pragma once

#include <cstdint>

#include "installer/decode/decoder_state.h"

namespace decode {

// Builds a canonical code from `count` code lengths (each taken modulo 16;
// 0: the symbol is not in the code). Slots of SymbolList that this build does
// not fill keep what an earlier build left there.
void BuildHuffmanTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table);

// The length of the code a 16-bit peek (lowest bit cleared) starts with:
// the smallest length 1-14 whose limit lies above it, else 15.
inline uint32_t CodeLength(const HuffmanTable& table, uint32_t v) {
    const uint32_t* lim = table.LengthLimit;
    // A balanced comparison tree; the limits never decrease, so it finds the
    // smallest length.
    if (v < lim[8]) {
        if (v < lim[4]) {
            if (v < lim[2]) return v < lim[1] ? 1 : 2;
            return v < lim[3] ? 3 : 4;
        }
        if (v < lim[6]) return v < lim[5] ? 5 : 6;
        return v < lim[7] ? 7 : 8;
    }
    if (v < lim[12]) {
        if (v < lim[10]) return v < lim[9] ? 9 : 10;
        return v < lim[11] ? 11 : 12;
    }
    if (v < lim[14]) return v < lim[13] ? 13 : 14;
    return 15;
}

// The symbol for a code of `length` bits at the start of v. A position past
// the symbol count becomes position 0.
inline uint32_t SymbolAt(const HuffmanTable& table, uint32_t v, uint32_t length) {
    uint32_t p =
        table.FirstPosition[length] + ((v - table.LengthLimit[length - 1]) >> (16 - length));
    if (p >= table.SymbolCount) p = 0;
    return table.SymbolList[p];
}

// Decoding by the comparison tree alone.
inline uint32_t DecodeSymbolByTree(const HuffmanTable& table) {
    uint32_t v = PeekBits() & 0xFFFE;
    uint32_t length = CodeLength(table, v);
    SkipBits(length);
    return SymbolAt(table, v, length);
}

// Reads one symbol: the direct lookup when the top bits settle the code, the
// comparison tree otherwise. Both give the same symbol and bit count.
inline uint32_t DecodeSymbol(const HuffmanTable& table) {
    uint32_t v = PeekBits();
    uint32_t e = table.Fast[v >> (16 - kFastBits)];
    if (e != 0) {
        SkipBits(e >> 12);
        return e & 0x1FF;
    }
    v &= 0xFFFE;
    uint32_t length = CodeLength(table, v);
    SkipBits(length);
    return SymbolAt(table, v, length);
}

// Reads a table block: the mode bits, the pre-code and the code lengths, then
// rebuilds the codes unless the block ran past the end of the valid input.
void ReadTableBlock();

// After the last symbol of an entry: a table block the encoder put at the end
// is read, so that the next solid entry starts with those codes.
void ReadTrailingTables();

// Records a match as the last one and copies it.
void EmitMatch20(uint32_t length, uint32_t distance);

// The main loop's fast run is compiled twice on x86: for any processor and
// for those with the BMI2 shifts. The decoder uses the one this processor
// can run; `anyProcessor` makes it use the first (the tests run both).
void SelectRun20(bool anyProcessor);

// The next output byte of the current channel for a decoded delta 0-255.
uint8_t DecodeAudioByte(uint32_t delta);

} // namespace decode
