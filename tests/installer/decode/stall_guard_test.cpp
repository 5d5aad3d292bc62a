// The stall guard on its own, for each step kind that produces nothing: method
// 2.0 main symbols 256 (repeat of a zero-length last match) and 269 (table
// block), multimedia symbol 256 (table block), and method 1.5 short codes 9
// (repeat of a zero-length match), 10 with length 257 (toggle of
// ShortLenAdjust) and the repeat bit after two repeats.
//
// In a whole decode these streams now end through the read-past test: once
// the packed data has run out, InputEnd lies at most 32 bytes into the
// buffer, every step takes at least one bit, and so a step starts past the
// end long before the state could come round again. The guard is still the
// one proof that a decode ends which rests on the decoder state alone, not on
// the input bookkeeping; here the steps are taken by hand, with the main
// loop's refill but without its read-past test, so that only the guard can
// end them.
#include <gtest/gtest.h>

#include "installer/decode/decode.h"
#include "installer/decode/method15.h"
#include "installer/decode/method20.h"
#include "installer/decode/stall_guard.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"
#include "tests/support/memory_packed_io.h"

using namespace testing_decode;
using decode::Decoder;

namespace {

// Far more steps than any of these cycles needs to be found.
constexpr uint64_t kStepLimit = 20000000;

// One step; false when it met something that produces bytes.
using Step = bool (*)();

// Steps with the main loop's refill, asking the guard after each; every step
// must produce nothing. The number of steps after which the guard reported
// a stall, or 0 when it did not within kStepLimit.
uint64_t StepsUntilStall(Step step) {
    for (uint64_t n = 1; n <= kStepLimit; ++n) {
        if (Decoder.InPos > decode::kMainLoopRefill) decode::FillInput(false);
        const int64_t before = RemainingUnpackedSize;
        if (!step() || RemainingUnpackedSize != before) {
            ADD_FAILURE() << "step " << n << " produces bytes";
            return 0;
        }
        if (decode::StallDetected()) return n;
    }
    return 0;
}

// One step of the method 2.0 main loop, for the unproductive symbols only.
bool Step20() {
    if (Decoder.MultimediaMode) {
        if (decode::DecodeSymbol(Decoder.AudioCodes[Decoder.CurrentChannel]) !=
            kAudioSymbolTableBlock)
            return false;
        decode::ReadTableBlock();
        return true;
    }
    uint32_t s = decode::DecodeSymbol(Decoder.MainCodes);
    if (s == kSymbolTableBlock)
        decode::ReadTableBlock();
    else if (s == kSymbolRepeatLast)
        decode::EmitMatch20(Decoder.PrevMatchLength, Decoder.PrevMatchDistance);
    else
        return false;
    return true;
}

// A table block in which only `symbol` has a code (one bit, code word 0):
// normal, or multimedia with one channel. Each pre-code symbol p is the
// 5-bit code word p.
void PutOneSymbolBlock(BitWriter& w, bool multimedia, uint32_t symbol) {
    if (multimedia)
        w.Put(0b10, 2).Put(0, 2);
    else
        w.Put(0b00, 2);
    for (int i = 0; i < 19; ++i) w.Put(5, 4);
    uint32_t count = multimedia ? 257 : 374;
    for (uint32_t i = 0; i < count; ++i) w.Put(i == symbol ? 1 : 0, 5);
}

struct Case20 {
    const char* name;
    bool multimedia;
    uint32_t symbol;
    // What follows the block, up to two buffers full, so that the buffer
    // holds nothing else once the data has run out. Zero bits keep
    // repeating 256 and read table blocks that give every symbol length 0
    // (the empty code still decodes to the symbol its slot 0 held); one bits
    // read multimedia blocks that keep the lengths.
    uint8_t padding;
};

TEST(StallGuard, UnproductiveSymbolsOfMethod20) {
    const Case20 cases[] = {
        {"main symbol 256", false, 256, 0x00},
        {"main symbol 269", false, 269, 0x00},
        {"multimedia symbol 256", true, 256, 0xFF},
    };
    for (const Case20& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        PutOneSymbolBlock(w, c.multimedia, c.symbol);
        while (w.BitCount() % 8 != 0) w.Put(c.padding & 1, 1);
        std::vector<uint8_t> packed = w.Bytes();
        packed.resize(8192 + 8160, c.padding);

        // The whole decode ends where the input ends.
        ResetEverything();
        EXPECT_TRUE(DecodeEntry(Method::M20, packed, 1, false).empty());
        EXPECT_TRUE(DecodeReadPastInput());
        EXPECT_LT(Decoder.RecentIndex, 4u);

        // The guard alone: the start of DecodeMethod20, then the steps.
        ResetEverything();
        Decoder.UnpackWindow = Window();
        memory_io::SetInput(packed);
        RemainingUnpackedSize = 1;
        decode::ResetDecoderState(false);
        decode::FillInput(true);
        decode::ReadTableBlock();
        RemainingUnpackedSize -= 1;
        ASSERT_EQ(Decoder.MultimediaMode, c.multimedia);
        EXPECT_GT(StepsUntilStall(Step20), 0u);
        EXPECT_GT(decode::LastStallRunLength(), 0u);
        // Found after the packed data ran out, where the read-past test
        // would have ended the entry before.
        EXPECT_TRUE(Decoder.InputExhausted);
        EXPECT_TRUE(decode::PastInputEnd(Decoder.InPos));
        EXPECT_LT(Decoder.RecentIndex, 4u);
    }
}

struct Case15 {
    const char* name;
    std::vector<uint8_t> packed;
    Step step;
    bool flags; // steps take flags, and the entry starts with a flag byte
};

bool Step15() {
    decode::DecodeStep15();
    return true;
}
bool ShortMatch15() {
    decode::DecodeShortMatch();
    return true;
}

std::vector<uint8_t> Repeated(std::vector<uint8_t> head, std::vector<uint8_t> unit, size_t size) {
    while (head.size() < size) head.insert(head.end(), unit.begin(), unit.end());
    return head;
}

TEST(StallGuard, UnproductiveCodesOfMethod15) {
    const Case15 cases[] = {
        // Flag byte 0, then codes 10 of length 257 and codes 9, as the main
        // loop takes them.
        {"flags, short codes 10 of length 257 and 9", Unproductive15(171), Step15, true},
        // Short matches alone: 1000 111111111111 is code 10 of length 257.
        {"short code 10 of length 257", Repeated({}, {0x8F, 0xFF}, 8192 + 8160), ShortMatch15,
         false},
        // Two codes 9 (1100), then the repeat bit 1 again and again.
        {"short code 9, then the repeat bit", Repeated({0xCC}, {0xFF}, 8192 + 8160), ShortMatch15,
         false},
    };
    for (const Case15& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flags) {
            // As a whole decode, ended where the input ends.
            ResetEverything();
            EXPECT_TRUE(DecodeEntry(Method::M15, c.packed, 100, false).empty());
            EXPECT_TRUE(DecodeReadPastInput());
        }

        // The start of DecodeMethod15 (the flag byte only where flags are
        // taken), then the steps.
        ResetEverything();
        Decoder.UnpackWindow = Window();
        memory_io::SetInput(c.packed);
        RemainingUnpackedSize = 100 - 1;
        decode::ResetDecoderState(false);
        decode::ResetAdaptiveState(false);
        decode::FillInput(true);
        decode::InitUsageTables();
        if (c.flags) {
            decode::ReadFlagByte();
            Decoder.FlagBitsLeft = 8;
        }
        EXPECT_GT(StepsUntilStall(c.step), 0u);
        EXPECT_TRUE(Decoder.InputExhausted);
        EXPECT_TRUE(decode::PastInputEnd(Decoder.InPos));
    }
}

} // namespace
