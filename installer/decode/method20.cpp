#include "installer/decode/method20.h"

#include "installer/decode/decode.h"
#include "installer/decode/stall_guard.h"
#include "installer/extract/packed_io.h"

namespace decode {
namespace {

// Fills the direct lookup of a freshly built table. A slot is usable when every
// peek with those top bits has the same code length and that length is at most
// kFastBits; the symbol then depends on the top bits alone (the limit below a
// chosen length is a multiple of the code's step, since a limit capped at 65535
// lies above every peek).
void BuildFastLookup(HuffmanTable& table) {
    constexpr uint32_t kSpan = 1u << (16 - kFastBits);
    uint32_t lowLength = 1, highLength = 1;
    for (uint32_t top = 0; top < (1u << kFastBits); ++top) {
        uint32_t low = top * kSpan;
        uint32_t high = (low + kSpan - 1) & 0xFFFE;
        // The limits never decrease, so the lengths move forward only.
        while (lowLength < 15 && low >= table.LengthLimit[lowLength]) ++lowLength;
        while (highLength < 15 && high >= table.LengthLimit[highLength]) ++highLength;
        if (lowLength == highLength && lowLength <= uint32_t(kFastBits))
            table.Fast[top] = uint16_t(SymbolAt(table, low, lowLength) | (lowLength << 12));
        else
            table.Fast[top] = 0;
    }
}

// Reads `bits` bits (0-16) as a number.
inline uint32_t ReadExtraBits(uint32_t bits) {
    if (bits == 0) return 0;
    uint32_t v = PeekBits() >> (16 - bits);
    SkipBits(bits);
    return v;
}

} // namespace

void BuildHuffmanTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; ++i) ++lengthCount[lengths[i] & 15];
    lengthCount[0] = 0;

    uint32_t next[16];
    uint32_t n = 0;
    table.LengthLimit[0] = 0;
    table.FirstPosition[0] = 0;
    for (uint32_t length = 1; length < 16; ++length) {
        n = 2 * (n + lengthCount[length]);
        uint32_t limit = n << (15 - length);
        table.LengthLimit[length] = limit > 65535 ? 65535 : limit;
        table.FirstPosition[length] = table.FirstPosition[length - 1] + lengthCount[length - 1];
        next[length] = table.FirstPosition[length];
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = lengths[i] & 15;
        if (length != 0) table.SymbolList[next[length]++] = uint16_t(i);
    }
    table.SymbolCount = count;
    BuildFastLookup(table);
}

void ReadTableBlock() {
    if (Decoder.InPos > kTableBlockRefill) FillInput(false);

    uint32_t b = PeekBits();
    Decoder.MultimediaMode = (b & 0x8000) != 0;
    if ((b & 0x4000) == 0) std::memset(Decoder.SavedLengths, 0, sizeof Decoder.SavedLengths);
    SkipBits(2);

    uint32_t lengthCount;
    if (Decoder.MultimediaMode) {
        Decoder.ChannelCount = ((b >> 12) & 3) + 1;
        if (Decoder.CurrentChannel >= Decoder.ChannelCount) Decoder.CurrentChannel = 0;
        SkipBits(2);
        lengthCount = kAudioCodeCount * Decoder.ChannelCount;
    } else {
        lengthCount = kTableLengthCount;
    }

    uint8_t preLengths[kPreCodeCount];
    for (uint8_t& length : preLengths) {
        length = uint8_t(PeekBits() >> 12);
        SkipBits(4);
    }
    BuildHuffmanTable(preLengths, kPreCodeCount, Decoder.PreCodes);

    uint8_t newLengths[kSavedLengthCount] = {};
    for (uint32_t i = 0; i < lengthCount;) {
        if (Decoder.InPos > kPreCodeSymbolRefill) FillInput(false);
        uint32_t p = DecodeSymbol(Decoder.PreCodes);
        if (p < 16) {
            newLengths[i] = uint8_t((p + Decoder.SavedLengths[i]) & 15);
            ++i;
            continue;
        }
        uint32_t run;
        uint8_t value = 0;
        if (p == 16) {
            run = (PeekBits() >> 14) + 3;
            SkipBits(2);
            // At position 0 there is no previous length: the run repeats 0.
            if (i > 0) value = newLengths[i - 1];
        } else if (p == 17) {
            run = (PeekBits() >> 13) + 3;
            SkipBits(3);
        } else {
            run = (PeekBits() >> 9) + 11;
            SkipBits(7);
        }
        for (; run > 0 && i < lengthCount; --run) newLengths[i++] = value;
    }

    // A block that ran past the valid input is dropped.
    if (Decoder.InPos > Decoder.InputEnd) return;

    if (Decoder.MultimediaMode) {
        for (uint32_t ch = 0; ch < Decoder.ChannelCount; ++ch)
            BuildHuffmanTable(newLengths + kAudioCodeCount * ch, kAudioCodeCount, Decoder.AudioCodes[ch]);
    } else {
        BuildHuffmanTable(newLengths, kMainCodeCount, Decoder.MainCodes);
        BuildHuffmanTable(newLengths + kMainCodeCount, kDistanceCodeCount, Decoder.DistanceCodes);
        BuildHuffmanTable(newLengths + kMainCodeCount + kDistanceCodeCount, kRepeatLengthCodeCount,
                          Decoder.RepeatLengthCodes);
    }
    std::memcpy(Decoder.SavedLengths, newLengths, sizeof newLengths);
}

void ReadTrailingTables() {
    if (Decoder.InputEnd < Decoder.InPos + 5) return;
    if (Decoder.MultimediaMode) {
        if (DecodeSymbol(Decoder.AudioCodes[Decoder.CurrentChannel]) == kAudioSymbolTableBlock)
            ReadTableBlock();
    } else {
        if (DecodeSymbol(Decoder.MainCodes) == kSymbolTableBlock) ReadTableBlock();
    }
}

void EmitMatch20(uint32_t length, uint32_t distance) {
    Decoder.RecentDistances[Decoder.RecentIndex & 3] = distance;
    Decoder.RecentIndex += 1;
    Decoder.PrevMatchDistance = distance;
    Decoder.PrevMatchLength = length;
    CopyFromWindow(distance, length);
}

namespace {

// One step in multimedia mode. False: the step produced nothing.
inline bool AudioStep(uint8_t* window) {
    uint32_t d = DecodeSymbol(Decoder.AudioCodes[Decoder.CurrentChannel]);
    if (d == kAudioSymbolTableBlock) {
        ReadTableBlock();
        return false;
    }
    window[Decoder.OutPos] = DecodeAudioByte(d);
    Decoder.OutPos += 1;
    if (++Decoder.CurrentChannel == Decoder.ChannelCount) Decoder.CurrentChannel = 0;
    RemainingUnpackedSize -= 1;
    return true;
}

// A main-code symbol above 255. False: the step produced nothing.
bool MatchStep(uint32_t s) {
    if (s >= kSymbolMatchFirst) {
        uint32_t k = s - kSymbolMatchFirst;
        uint32_t length = LengthBase[k] + 3 + ReadExtraBits(LengthExtraBits[k]);
        uint32_t d = DecodeSymbol(Decoder.DistanceCodes);
        uint32_t distance = DistanceBase[d] + 1 + ReadExtraBits(DistanceExtraBits[d]);
        if (distance >= 0x2000) {
            ++length;
            if (distance >= 0x40000) ++length;
        }
        EmitMatch20(length, distance);
        return true;
    }
    if (s == kSymbolTableBlock) {
        ReadTableBlock();
        return false;
    }
    if (s == kSymbolRepeatLast) {
        uint32_t length = Decoder.PrevMatchLength;
        EmitMatch20(length, Decoder.PrevMatchDistance);
        return length != 0;
    }
    if (s < kSymbolNearFirst) {
        uint32_t distance = Decoder.RecentDistances[(Decoder.RecentIndex - (s - 256)) & 3];
        uint32_t k = DecodeSymbol(Decoder.RepeatLengthCodes);
        uint32_t length = LengthBase[k] + 2 + ReadExtraBits(LengthExtraBits[k]);
        if (distance >= 0x101) {
            ++length;
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) ++length;
            }
        }
        EmitMatch20(length, distance);
        return true;
    }
    uint32_t n = s - kSymbolNearFirst;
    uint32_t distance = NearDistanceBase[n] + 1 + ReadExtraBits(NearDistanceExtraBits[n]);
    EmitMatch20(2, distance);
    return true;
}

} // namespace
} // namespace decode

void DecodeMethod20(uint8_t* window, bool solid) {
    using namespace decode;
    Decoder.UnpackWindow = window;
    ResetDecoderState(solid);
    FillInput(true);
    if (!solid) ReadTableBlock();
    RemainingUnpackedSize -= 1;

    while (RemainingUnpackedSize >= 0) {
        Decoder.OutPos &= kWindowMask;
        if (Decoder.InPos > kMainLoopRefill) FillInput(false);
        if (FlushDue()) FlushWindow();

        bool produced;
        if (Decoder.MultimediaMode) {
            produced = AudioStep(window);
        } else {
            uint32_t s = DecodeSymbol(Decoder.MainCodes);
            if (s < 256) {
                window[Decoder.OutPos] = uint8_t(s);
                Decoder.OutPos += 1;
                RemainingUnpackedSize -= 1;
                continue;
            }
            produced = MatchStep(s);
        }
        if (!produced && StallDetected()) {
            RemainingUnpackedSize = -1;
            break;
        }
    }

    ReadTrailingTables();
    FlushWindow();
}
