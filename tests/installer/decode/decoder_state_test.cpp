// How an entry ends when its packed data runs out: the decoders stop at the
// first step that starts past the last packed byte, however large the entry
// claims to be, and say so through DecodeReadPastInput. The input bookkeeping
// behind that test: a refill that brings nothing moves InputEnd down with
// InPos.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "installer/decode/decode.h"
#include "installer/decode/decoder_state.h"
#include "tests/installer/decode/bit_streams.h"
#include "tests/support/decode_entry.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/reference_decoder.h"

using namespace testing_decode;
using decode::Decoder;

namespace {

// Far more than a decoder may write once its input has run out: less than
// one window.
constexpr int64_t kWrittenBound = 1 << 20;

int64_t Written() {
    const std::vector<int32_t>& sizes = memory_io::WriteSizes();
    return std::accumulate(sizes.begin(), sizes.end(), int64_t(0));
}

// A valid one-channel multimedia entry of 4 bytes: every delta symbol has 9
// bits (its own number as code word), then four deltas.
std::vector<uint8_t> MultimediaEntry() {
    BitWriter w;
    w.Put(0b10, 2).Put(0, 2);
    for (int i = 0; i < 19; ++i) w.Put(5, 4);
    for (int i = 0; i < 257; ++i) w.Put(9, 5);
    for (uint32_t d : {1u, 2u, 3u, 4u}) w.Put(d, 9);
    return w.Bytes();
}

enum class Row { M20, Multimedia, M15 };

struct ExhaustionCase {
    const char* name;
    Row row;
    std::vector<uint8_t> packed;
};

TEST(ReadPastInput, EntryOfFourGiBEndsWhereItsInputEnds) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> inputs = {
        {"no packed bytes", {}},
        {"16 bytes of 0x00", std::vector<uint8_t>(16, 0x00)},
        {"16 bytes of 0xFF", std::vector<uint8_t>(16, 0xFF)},
    };
    const std::pair<const char*, Row> rows[] = {
        {"method 2.0", Row::M20}, {"multimedia", Row::Multimedia}, {"method 1.5", Row::M15}};
    const int64_t size = 0xFFFFFFFF; // 4 GiB - 1
    for (const auto& [rowName, row] : rows) {
        for (const auto& [inputName, packed] : inputs) {
            SCOPED_TRACE(std::string(rowName) + ", " + inputName);
            ResetEverything();
            // Multimedia: a solid entry continuing a multimedia one, so that
            // the junk is decoded in that mode with that entry's codes.
            bool solid = row == Row::Multimedia;
            if (solid) {
                ASSERT_EQ(DecodeEntry(Method::M20, MultimediaEntry(), 4, false).size(), 4u);
                ASSERT_TRUE(Decoder.MultimediaMode);
                ASSERT_FALSE(DecodeReadPastInput());
            }
            Method method = row == Row::M15 ? Method::M15 : Method::M20;
            SkipWrite = true; // count the bytes, keep none
            memory_io::WriteSizes().clear();
            DecodeEntry(method, packed, size, solid);
            EXPECT_TRUE(DecodeReadPastInput());
            int64_t written = Written();
            EXPECT_LE(written, kWrittenBound);

            // The reference stops at the same point.
            ref::ResetAll();
            if (solid) DecodeEntryRef(Method::M20, MultimediaEntry(), 4, false);
            memory_io::WriteSizes().clear();
            DecodeEntryRef(method, packed, size, solid);
            EXPECT_TRUE(ref::ReadPastInput());
            EXPECT_EQ(Written(), written);
            SkipWrite = false;
        }
    }
}

TEST(ReadPastInput, IsSetPerEntry) {
    ResetEverything();
    DecodeEntry(Method::M20, {}, 1000, false);
    EXPECT_TRUE(DecodeReadPastInput());
    // The next entry, solid or not, starts afresh and stays within its data.
    EXPECT_EQ(DecodeEntry(Method::M20, MultimediaEntry(), 4, false).size(), 4u);
    EXPECT_FALSE(DecodeReadPastInput());
    DecodeEntry(Method::M15, {}, 1000, false);
    EXPECT_TRUE(DecodeReadPastInput());
    DecodeEntry(Method::M15, {0x08, 0xC0}, 1, false); // flag byte 0xFF, then a literal
    EXPECT_FALSE(DecodeReadPastInput());
}

struct RefillCase {
    const char* name;
    uint32_t inputEnd, inPos; // before the refill
    size_t arriving;          // bytes the read delivers
    uint32_t inputEndAfter, inPosAfter;
};

TEST(ReadPastInput, RefillMovesInputEndWithInPos) {
    const RefillCase cases[] = {
        {"bytes arrive", 8192, 8170, 100, 132, 10},
        {"nothing arrives after a full buffer", 8192, 8170, 0, 32, 10},
        {"nothing arrives, one byte was left", 8163, 8163, 0, 3, 3},
        {"nothing arrives, already past the end", 8161, 8163, 0, 1, 3},
        {"nothing arrives, a short buffer long passed", 8100, 8190, 0, 0, 30},
        {"nothing arrives again", 32, 8163, 0, 0, 3},
    };
    for (const RefillCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEverything();
        std::vector<uint8_t> arriving(c.arriving, 0x55);
        memory_io::SetInput(arriving);
        Decoder.InputEnd = c.inputEnd;
        Decoder.InPos = c.inPos;
        decode::FillInput(false);
        EXPECT_EQ(Decoder.InPos, c.inPosAfter);
        EXPECT_EQ(Decoder.InputEnd, c.inputEndAfter);
        // A refill never changes whether the decoder is past the end.
        EXPECT_EQ(decode::PastInputEnd(Decoder.InPos), c.inPos > c.inputEnd);
    }
}

// A window the decoders did not clear themselves (the driver's, for a new
// archive) is cleared whole by the next non-solid entry, whatever it holds;
// a solid entry keeps it.
TEST(WindowClear, OtherWindowIsClearedWhole) {
    ResetEverything();
    decode::Decoder.UnpackWindow = Window();
    decode::ResetDecoderState(false);
    std::vector<uint8_t> other(kWindowSize, 0x5A);
    decode::Decoder.UnpackWindow = other.data();
    decode::ResetDecoderState(true);
    EXPECT_EQ(std::count(other.begin(), other.end(), 0x5A), std::ptrdiff_t(kWindowSize));
    decode::ResetDecoderState(false);
    EXPECT_EQ(std::count(other.begin(), other.end(), 0), std::ptrdiff_t(kWindowSize));
}

} // namespace
