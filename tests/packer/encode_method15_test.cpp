// Method 1.5 encoder: every stream must decode back to exactly its input,
// whatever bytes follow it, without the last step passing the entry's size,
// and solid sets must continue the decoder's state from entry to entry.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "packer/encode_method15.h"
#include "packer/encode_method15_core.h"
#include "tests/packer/corpus.h"
#include "tests/support/decode_entry.h"
#include "tests/support/reference_decoder.h"

using corpus::Bytes;
using testing_decode::DecodeEntry;
using testing_decode::DecodeEntryRef;
using testing_decode::Method;

namespace {

struct Coded {
    Bytes packed;
    Bytes unpacked; // by the reference, with zeros behind the stream
    ref::Trace trace;
};

// The reference decoder over a set of streams, as the installer decodes them,
// with `fill` behind the end of each stream in the input buffer.
std::vector<Bytes> ReferenceDecode(const std::vector<Coded>& coded,
                                   const std::vector<Bytes>& entries, bool solid, int fill,
                                   std::vector<ref::Trace>* traces) {
    testing_decode::ResetEverything();
    ref::SetInputFill(fill);
    std::vector<Bytes> out;
    for (size_t i = 0; i < coded.size(); ++i) {
        ref::Trace trace;
        ref::SetTrace(&trace);
        out.push_back(DecodeEntryRef(Method::M15, coded[i].packed, int64_t(entries[i].size()),
                                     solid && i > 0));
        ref::SetTrace(nullptr);
        if (traces) traces->push_back(trace);
    }
    ref::SetInputFill(-1);
    return out;
}

// Encodes `entries` as one stream (solid) or as separate streams, decodes each
// entry with the installer's decoder, and with the reference decoder once with
// zeros and once with ones behind the stream, checking everything a correct
// stream must satisfy.
std::vector<Coded> RoundTrip(const std::vector<Bytes>& entries, int level, bool solid,
                             uint64_t seed = 0, enc15::Stats* stats = nullptr) {
    Encode15State state;
    state.impl->options.randomSeed = seed;
    std::vector<Coded> result;
    for (size_t i = 0; i < entries.size(); ++i) {
        Coded c;
        c.packed =
            EncodeMethod15(state, entries[i].data(), entries[i].size(), level, solid && i > 0);
        result.push_back(std::move(c));
    }
    if (stats) *stats = state.impl->stats;

    testing_decode::ResetEverything();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Bytes installed =
            DecodeEntry(Method::M15, result[i].packed, int64_t(entries[i].size()), solid && i > 0);
        EXPECT_TRUE(installed == entries[i])
            << "entry " << i << " differs from the input: " << installed.size() << " bytes for "
            << entries[i].size();
    }
    std::vector<ref::Trace> traces;
    const std::vector<Bytes> zeros = ReferenceDecode(result, entries, solid, 0x00, &traces);
    const std::vector<Bytes> ones = ReferenceDecode(result, entries, solid, 0xFF, nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        Coded& c = result[i];
        c.unpacked = zeros[i];
        c.trace = traces[i];
        EXPECT_TRUE(c.unpacked == entries[i]) << "entry " << i << " differs in the reference";
        EXPECT_TRUE(ones[i] == entries[i])
            << "entry " << i << " depends on the bytes after the stream";
        EXPECT_FALSE(c.trace.Overran) << "entry " << i;
        // The steps use the stream up to its last byte and no further.
        EXPECT_EQ((c.trace.BitsUsed + 7) / 8, c.packed.size()) << "entry " << i;
    }
    return result;
}

Bytes Repeat(const std::string& s, size_t n) {
    Bytes b;
    while (b.size() < n) b.insert(b.end(), s.begin(), s.end());
    b.resize(n);
    return b;
}

struct NamedInput {
    const char* name;
    Bytes data;
};

std::vector<NamedInput> Inputs() {
    std::vector<NamedInput> in;
    in.push_back({"empty", {}});
    in.push_back({"one byte", {0x41}});
    in.push_back({"one zero", {0x00}});
    in.push_back({"two bytes", {0xFF, 0xFF}});
    in.push_back({"seventeen", Repeat("abcdefghijklmnopq", 17)});
    in.push_back({"zeros", Bytes(100000, 0)});
    in.push_back({"ones", Bytes(70000, 0xFF)});
    in.push_back({"period 3", Repeat("xyz", 50000)});
    in.push_back({"random", corpus::Noise(60000, 7)});
    in.push_back({"mixed", corpus::MixedSteps(300000, 3)});
    in.push_back({"text", corpus::DocText(200000)});
    for (auto& b : corpus::Binaries(3, 120000)) in.push_back({"binary", std::move(b)});
    return in;
}

} // namespace

TEST(Encode15RoundTrip, EveryInputAtEveryLevel) {
    for (const NamedInput& input : Inputs()) {
        for (int level = 1; level <= 5; ++level) {
            SCOPED_TRACE(std::string(input.name) + " level " + std::to_string(level));
            const auto coded = RoundTrip({input.data}, level, false);
            if (input.data.empty()) {
                EXPECT_TRUE(coded[0].packed.empty());
            }
        }
    }
}

TEST(Encode15RoundTrip, RepetitiveDataShrinks) {
    const struct {
        const char* name;
        Bytes data;
        double ratio; // packed / unpacked at most
    } cases[] = {
        {"zeros", Bytes(200000, 0), 0.01},
        {"period 3", Repeat("xyz", 200000), 0.01},
        {"text", corpus::DocText(300000), 0.5},
        {"random", corpus::Noise(100000, 1), 1.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto coded = RoundTrip({c.data}, 3, false);
        EXPECT_LE(coded[0].packed.size(), c.data.size() * c.ratio + 16);
    }
}

// Over 1 MiB the decoder's window wraps and the encoder's history slides.
TEST(Encode15RoundTrip, LargeInputsWrapTheWindow) {
    Bytes text = corpus::DocText(1300000);
    const Bytes mixed = corpus::MixedSteps(2500000, 11);
    text.insert(text.end(), mixed.begin(), mixed.end());
    RoundTrip({text}, 2, false);
}

TEST(Encode15Solid, StateCarriesAcrossEntries) {
    const Bytes text = corpus::DocText(400000);
    std::vector<Bytes> entries;
    // Entries of many sizes, empty ones included, cut from one text, so later
    // entries find their matches in earlier ones.
    const size_t cuts[] = {0, 1, 5000, 5000, 0, 17, 100000, 3, 40000, 2};
    size_t at = 0;
    for (size_t n : cuts) {
        entries.emplace_back(text.begin() + at, text.begin() + at + n);
        at += n;
    }
    entries.push_back(corpus::MixedSteps(1200000, 5));
    entries.push_back(entries[8]); // within reach once the mixed entry is left out
    std::swap(entries[entries.size() - 1], entries[entries.size() - 2]);
    const auto solid = RoundTrip(entries, 3, true);
    const auto separate = RoundTrip(entries, 3, false);
    // The repeated text is found in the earlier entry only when solid.
    EXPECT_LT(solid[10].packed.size() * 4, separate[10].packed.size());
}

TEST(Encode15Solid, FirstEntryCannotContinue) {
    Encode15State state;
    const uint8_t b = 1;
    EXPECT_THROW(EncodeMethod15(state, &b, 1, 3, true), std::runtime_error);
}

// The same state restarts cleanly when a new non-solid stream begins.
TEST(Encode15Solid, FreshStreamAfterSolidSet) {
    Encode15State state;
    const Bytes a = corpus::MixedSteps(50000, 1), b = corpus::MixedSteps(50000, 2);
    const Bytes pa = EncodeMethod15(state, a.data(), a.size(), 3, false);
    const Bytes pb = EncodeMethod15(state, b.data(), b.size(), 3, true);
    const Bytes pc = EncodeMethod15(state, a.data(), a.size(), 3, false);
    EXPECT_EQ(pa, pc);
    testing_decode::ResetEverything();
    EXPECT_EQ(DecodeEntry(Method::M15, pa, int64_t(a.size()), false), a);
    EXPECT_EQ(DecodeEntry(Method::M15, pb, int64_t(b.size()), true), b);
    EXPECT_EQ(DecodeEntry(Method::M15, pc, int64_t(a.size()), false), a);
}

// Random data of random kinds, random solid splits and random coding choices.
TEST(Encode15Property, RandomInputsAndChoices) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<Bytes> entries;
        const int count = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < count; ++i) {
            const size_t n = rng() % 4 == 0 ? rng() % 40 : rng() % 60000;
            entries.push_back(rng() % 5 == 0 ? corpus::Noise(n, rng())
                                             : corpus::MixedSteps(n, rng()));
        }
        const int level = 1 + static_cast<int>(rng() % 5);
        const bool solid = rng() % 2 == 0;
        const uint64_t choices = rng() % 3 ? seed * 7919u : 0;
        RoundTrip(entries, level, solid, choices);
    }
}

// Every step kind and mode of the decoder occurs in the encoder's streams.
TEST(Encode15Coverage, StreamsReachEveryStepKind) {
    std::vector<Bytes> entries = {corpus::DocText(300000), corpus::MixedSteps(600000, 9),
                                  corpus::Noise(40000, 4), Bytes(80000, 0)};
    for (auto& b : corpus::Binaries(2, 100000)) entries.push_back(std::move(b));
    uint64_t steps[ref::kStepKinds] = {};
    enc15::Stats total;
    const auto add = [&](const std::vector<Coded>& coded, const enc15::Stats& s) {
        for (const Coded& c : coded)
            for (int k = 0; k < ref::kStepKinds; ++k) steps[k] += c.trace.Steps[k];
        total.longLenWide += s.longLenWide;
        total.longNear += s.longNear;
        total.longFar += s.longFar;
        total.longLenZero += s.longLenZero;
        total.literalRescales += s.literalRescales;
        total.distanceRescales += s.distanceRescales;
        total.flagRescales += s.flagRescales;
        total.highThreshold += s.highThreshold;
        total.repeatBitDeclined += s.repeatBitDeclined;
        for (int i = 0; i < 3; ++i) total.longLenByClass[i] += s.longLenByClass[i];
        for (int i = 0; i < 3; ++i) total.distanceByCode[i] += s.distanceByCode[i];
        for (int i = 0; i < 5; ++i) total.literalByCode[i] += s.literalByCode[i];
        for (int i = 0; i < 2; ++i) total.shortByTable[i] += s.shortByTable[i];
        for (int i = 0; i < 4; ++i) total.recentMatches[i] += s.recentMatches[i];
    };
    enc15::Stats s;
    add(RoundTrip(entries, 4, true, 0, &s), s);
    add(RoundTrip(entries, 2, false, 12345, &s), s);

    const char* names[] = {"literal", "run literal", "run end", "run match", "long",   "short",
                           "repeat",  "repeat bit",  "recent",  "far",       "toggle", "flag byte"};
    for (int k = 0; k < ref::kStepKinds; ++k) EXPECT_GT(steps[k], 0u) << names[k];
    EXPECT_GT(total.longLenWide, 0u);
    EXPECT_GT(total.longNear, 0u);
    EXPECT_GT(total.longFar, 0u);
    EXPECT_GT(total.longLenZero, 0u);
    EXPECT_GT(total.literalRescales, 0u);
    EXPECT_GT(total.distanceRescales, 0u);
    EXPECT_GT(total.flagRescales, 0u);
    EXPECT_GT(total.highThreshold, 0u);
    EXPECT_GT(total.repeatBitDeclined, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_GT(total.longLenByClass[i], 0u) << "length coding " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(total.distanceByCode[i], 0u) << "distance place code " << i;
    for (int i = 0; i < 5; ++i) EXPECT_GT(total.literalByCode[i], 0u) << "literal place code " << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(total.shortByTable[i], 0u) << "short code table " << i + 1;
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(total.recentMatches[i], 0u) << "recent distance " << i + 1;
}
