// Encoder output decoded straight through the decoders.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "packer/encode20.h"
#include "tests/decode/test_support.h"

namespace {

using testing_decode::DecodeEntry;
using testing_decode::DecodeEntryRef;
using testing_decode::Method;

// Appends randomly picked words until the text has at least `size` bytes, then cuts it there, so
// the last word may be broken off. The small vocabulary makes the same strings return at many
// distances.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
    static const char* words[] = {"the ", "window ", "of ", "codes ", "and ", "table ", "block ",
                                  "match ", "distance ", "length ", "\n", "literal ", "a ", "is "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) s += words[rng() % 14];
    s.resize(size);
    return {s.begin(), s.end()};
}

// One generator draw gives one byte, its low eight bits, so there is next to nothing to match.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST(Stream20, SingleEntries) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"zeros", std::vector<uint8_t>(100000, 0)},
        {"text", Text(300000, 1)},
        {"noise", Noise(70000, 2)},
    };
    for (int level = 1; level <= 5; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            packer::Encode20Options o;
            o.level = level;
            auto packed = packer::EncodeMethod20(c.data.data(), c.data.size(), o);
            // The decoder is reset before each entry, so nothing left by the previous case or
            // level can affect this one.
            testing_decode::ResetEverything();
            auto out = DecodeEntry(Method::M20, packed, int64_t(c.data.size()), false);
            // A wrong size ends the test here. The contents are compared as one bool, so a
            // mismatch does not print whole buffers.
            ASSERT_EQ(out.size(), c.data.size());
            EXPECT_TRUE(out == c.data);
        }
    }
}

} // namespace
