// Encoder output decoded straight through the decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "packer/encode_method20.h"
#include "tests/packer/corpus.h"
#include "tests/support/decode_entry.h"

namespace {

using testing_decode::DecodeEntry;
using testing_decode::DecodeEntryRef;
using testing_decode::Method;

using corpus::Mixed;
using corpus::Noise;
using corpus::Pcm;
using corpus::Text;

// Encodes `entries` as one stream (solid) or each on its own, decodes them in
// order through both decoders and compares.
void RoundTrip(const std::vector<std::vector<uint8_t>>& entries, const packer::Encode20Options& o,
               bool solid, packer::Encode20Stats* stats = nullptr) {
    packer::Encoder20 enc(o);
    std::vector<std::vector<uint8_t>> packed;
    for (size_t i = 0; i < entries.size(); ++i) {
        enc.BeginEntry(entries[i].size(), solid && i > 0);
        // Uneven pieces: the encoder must not depend on how input arrives.
        size_t at = 0, piece = 1;
        while (at < entries[i].size()) {
            size_t n = std::min(piece, entries[i].size() - at);
            enc.Write(entries[i].data() + at, n);
            at += n;
            piece = piece * 3 + 7;
        }
        enc.EndEntry();
        std::vector<uint8_t> p;
        while (enc.PopFinished(&p)) packed.push_back(std::move(p));
    }
    enc.Finish();
    std::vector<uint8_t> p;
    while (enc.PopFinished(&p)) packed.push_back(std::move(p));
    ASSERT_EQ(packed.size(), entries.size());
    testing_decode::ResetEverything();
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        bool s = solid && i > 0;
        auto out = DecodeEntry(Method::M20, packed[i], int64_t(entries[i].size()), s);
        ASSERT_EQ(out.size(), entries[i].size());
        ASSERT_TRUE(out == entries[i]);
        bool finished = false;
        auto ref = DecodeEntryRef(Method::M20, packed[i], int64_t(entries[i].size()), s, &finished);
        ASSERT_TRUE(finished);
        ASSERT_TRUE(ref == entries[i]);
    }
    if (stats) *stats = enc.Stats();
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
            testing_decode::ResetEverything();
            auto out = DecodeEntry(Method::M20, packed, int64_t(c.data.size()), false);
            ASSERT_EQ(out.size(), c.data.size());
            EXPECT_TRUE(out == c.data);
        }
    }
}

} // namespace

namespace {

TEST(Stream20, SolidSetsCarryStateAcrossEntries) {
    std::vector<std::vector<uint8_t>> entries = {
        Text(5000, 3),       {}, Text(70000, 4),  {0x10},          Noise(3000, 5),
        Pcm(20000, 2, 2, 6), {}, Text(200000, 7), Mixed(150000, 8)};
    for (int level : {1, 3, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        packer::Encode20Options o;
        o.level = level;
        packer::Encode20Stats st;
        RoundTrip(entries, o, true, &st);
        EXPECT_GT(st.trailingTables, 0u);
    }
}

TEST(Stream20, MultimediaChannels) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int channels;
    };
    const Case cases[] = {
        {"8-bit mono", Pcm(60000, 1, 1, 1), 1},
        {"16-bit mono", Pcm(40000, 1, 2, 2), 2},
        {"24-bit mono", Pcm(30000, 1, 3, 3), 3},
        {"16-bit stereo", Pcm(30000, 2, 2, 4), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto mode : {packer::MultimediaChoice::kAuto, packer::MultimediaChoice::kOn}) {
            packer::Encode20Options o;
            o.multimedia = mode;
            packer::Encode20Stats st;
            RoundTrip({c.data}, o, false, &st);
            EXPECT_GT(st.multimediaBlocks[c.channels], 0u);
            EXPECT_EQ(st.multimediaBytes, c.data.size());
        }
        packer::Encode20Options off;
        off.multimedia = packer::MultimediaChoice::kOff;
        auto plain = packer::EncodeMethod20(c.data.data(), c.data.size(), off);
        auto mm = packer::EncodeMethod20(c.data.data(), c.data.size(), {});
        EXPECT_LT(mm.size() * 10, plain.size() * 9) << "multimedia should win clearly";
    }
}

TEST(Stream20, WindowWrapsOverLongInput) {
    // Over 1 MiB, with matches reaching back almost a whole window.
    auto base = Mixed(700000, 9);
    std::vector<uint8_t> data = base;
    data.insert(data.end(), base.begin(), base.end());
    auto tail = Text(400000, 10);
    data.insert(data.end(), tail.begin(), tail.end());
    packer::Encode20Options o;
    o.level = 2;
    RoundTrip({data}, o, false);
}

// After a stretch that does not compress the encoder searches sparsely; it
// must still find what follows: text, and a second copy of the incompressible
// stretch (found wherever its sparse searches fall), and it must not search
// sparsely in data that compresses.
TEST(Stream20, SparseSearchAfterIncompressibleData) {
    const std::vector<uint8_t> noise = Noise(300000, 21), text = Text(200000, 22);
    std::vector<uint8_t> noiseThenText = noise, noiseTwice = noise;
    noiseThenText.insert(noiseThenText.end(), text.begin(), text.end());
    // The copy is of bytes that were themselves searched sparsely.
    noiseTwice.insert(noiseTwice.end(), noise.begin() + 150007, noise.end());
    for (int level : {1, 3, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        packer::Encode20Options o;
        o.level = level;
        o.multimedia = packer::MultimediaChoice::kOff;
        packer::Encode20Stats st;
        RoundTrip({noiseThenText}, o, false, &st);
        EXPECT_GT(st.sparseBytes, noise.size() / 2);
        EXPECT_LT(st.sparseBytes, noise.size() + 40000) << "the text is searched in full";
        const size_t textAlone = packer::EncodeMethod20(text.data(), text.size(), o).size();
        const size_t both =
            packer::EncodeMethod20(noiseThenText.data(), noiseThenText.size(), o).size();
        EXPECT_LT(both, noise.size() + textAlone + textAlone / 20);

        const size_t twice = packer::EncodeMethod20(noiseTwice.data(), noiseTwice.size(), o).size();
        EXPECT_LT(twice, noise.size() + noise.size() / 100) << "the copy is found";

        packer::Encode20Stats textStats;
        RoundTrip({text}, o, false, &textStats);
        EXPECT_EQ(textStats.sparseBytes, 0u);
    }
}

// A size hint below what comes: the finder starts with tables and a buffer
// for a few bytes and must grow its buffer, keeping what it holds, in a solid
// set and in entries each on its own, at a bucket level and at the tree level.
TEST(Stream20, MoreInputThanTheSizeHint) {
    const std::vector<std::vector<uint8_t>> entries = {Text(300, 11), Mixed(600000, 12),
                                                       Text(500000, 13)};
    for (int level : {3, 5}) {
        for (bool solid : {true, false}) {
            SCOPED_TRACE("level " + std::to_string(level) + (solid ? ", solid" : ""));
            packer::Encode20Options o;
            o.level = level;
            o.sizeHint = 100;
            RoundTrip(entries, o, solid);
        }
    }
}

// Random valid choices everywhere the format allows several: block splits,
// absolute or difference tables, symbol forms, match lengths, multimedia
// blocks with any channel count, and random segment sizes.
TEST(Stream20, RandomChoicesOverManySeeds) {
    packer::Encode20Stats total;
    // PACKER_SEEDS=N runs more seeds for a longer search.
    const char* env = std::getenv("PACKER_SEEDS");
    const uint64_t seeds = env ? std::strtoull(env, nullptr, 10) : 60;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{uint32_t(seed)};
        std::vector<std::vector<uint8_t>> entries;
        int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            size_t size = rng() % 3 == 0 ? rng() % 40 : rng() % 60000;
            switch (rng() % 4) {
            case 0: entries.push_back(Text(size, rng())); break;
            case 1: entries.push_back(Mixed(size, rng())); break;
            case 2:
                entries.push_back(Pcm(size / 2 + 1, 1 + rng() % 2, 1 + rng() % 2, rng()));
                break;
            default: entries.push_back(Noise(size, rng())); break;
            }
        }
        packer::Encode20Options o;
        o.level = 1 + int(rng() % 5);
        o.randomSeed = seed;
        o.multimedia = packer::MultimediaChoice(rng() % 3);
        packer::Encode20Stats st;
        RoundTrip(entries, o, rng() % 2 == 0, &st);
        if (HasFatalFailure()) return;
        total.literals += st.literals;
        total.repeatLast += st.repeatLast;
        for (int k = 0; k < 4; ++k) total.recent[k] += st.recent[k];
        total.nearMatches += st.nearMatches;
        total.matches += st.matches;
        total.deltaTables += st.deltaTables;
        total.trailingTables += st.trailingTables;
        for (int c = 1; c <= 4; ++c) total.multimediaBlocks[c] += st.multimediaBlocks[c];
    }
    // Every kind of step was exercised somewhere.
    EXPECT_GT(total.literals, 0u);
    EXPECT_GT(total.repeatLast, 0u);
    for (int k = 0; k < 4; ++k) EXPECT_GT(total.recent[k], 0u) << "recent " << k + 1;
    EXPECT_GT(total.nearMatches, 0u);
    EXPECT_GT(total.matches, 0u);
    EXPECT_GT(total.deltaTables, 0u);
    EXPECT_GT(total.trailingTables, 0u);
    for (int c = 1; c <= 4; ++c) EXPECT_GT(total.multimediaBlocks[c], 0u) << c << " channels";
}

// Packed bytes taken while the input still comes in are the bytes the whole
// entries would have had, entry by entry, in every kind of set.
TEST(Stream20, PackedBytesTakenAsTheyComeAreTheWholeEntries) {
    size_t partial = 0; // pieces that did not end an entry
    for (uint32_t seed = 0; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{seed};
        std::vector<std::vector<uint8_t>> entries;
        // Seed 0: one entry long enough to close several blocks.
        if (seed == 0) entries.push_back(Mixed(5000000, 1));
        int n = seed == 0 ? 0 : 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            size_t size = rng() % 3 == 0 ? rng() % 40 : rng() % 400000;
            entries.push_back(rng() % 2 ? Mixed(size, rng())
                                        : Pcm(size / 2 + 1, 1 + rng() % 2, 1, rng()));
        }
        packer::Encode20Options o;
        o.level = seed == 0 ? 1 : 1 + int(rng() % 5);
        o.randomSeed = rng() % 2 ? seed : 0;
        const bool solid = rng() % 2 == 0;
        std::vector<std::vector<uint8_t>> whole, taken(1);
        for (int pass = 0; pass < 2; ++pass) {
            packer::Encoder20 enc(o);
            auto take = [&] {
                std::vector<uint8_t> p;
                if (pass == 0) {
                    while (enc.PopFinished(&p)) whole.push_back(std::move(p));
                    return;
                }
                bool done = false;
                while (enc.TakePacked(&p, &done)) {
                    taken.back().insert(taken.back().end(), p.begin(), p.end());
                    if (done)
                        taken.emplace_back();
                    else
                        ++partial;
                }
            };
            for (size_t i = 0; i < entries.size(); ++i) {
                enc.BeginEntry(entries[i].size(), solid && i > 0);
                for (size_t at = 0; at < entries[i].size(); at += 100000) {
                    enc.Write(entries[i].data() + at,
                              std::min<size_t>(100000, entries[i].size() - at));
                    take();
                }
                enc.EndEntry();
                if (!solid) enc.Finish();
                take();
            }
            enc.Finish();
            take();
        }
        taken.pop_back();
        ASSERT_EQ(taken.size(), entries.size());
        EXPECT_TRUE(taken == whole);
    }
    EXPECT_GT(partial, 0u) << "no bytes came before their entry ended";
}

} // namespace

namespace {

// Streams that end just where the decoder refills its 8 KiB input buffer:
// the last refill finds no more packed bytes, or only a few.
TEST(Stream20, StreamsEndingAtRefillPoints) {
    const size_t targets[] = {8164, 8180, 8192, 8192 + 8160 + 3, 8192 + 8160 + 31};
    for (size_t target : targets) {
        SCOPED_TRACE("packed size near " + std::to_string(target));
        // Incompressible bytes: the packed size follows the input size.
        size_t size = target;
        std::vector<uint8_t> packed;
        std::vector<uint8_t> data;
        for (int tries = 0; tries < 200; ++tries) {
            data = Noise(size, uint32_t(target));
            packed = packer::EncodeMethod20(data.data(), data.size(), {});
            if (packed.size() == target) break;
            size += target > packed.size() ? target - packed.size() : 0;
            size -= packed.size() > target ? std::min(size, packed.size() - target) : 0;
        }
        ASSERT_EQ(packed.size(), target);
        RoundTrip({data}, {}, false);
    }
}

} // namespace

namespace {

// In automatic mode the encoder codes each stretch the smaller way: never
// clearly worse than forcing multimedia on or off.
TEST(Stream20, AutomaticMultimediaPicksTheSmaller) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> mixed = Text(200000, 1);
    auto pcm = Pcm(100000, 2, 2, 2);
    mixed.insert(mixed.end(), pcm.begin(), pcm.end());
    // Sampled data too short for the quick test to see much: a ramp of
    // letters, whose second differences are all 0 and whose multimedia table
    // is tiny, and a few hundred bytes of sound.
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 46; ++i) ramp.push_back(uint8_t('A' + i));
    const Case cases[] = {
        {"text", Text(300000, 3)},
        {"16-bit stereo", Pcm(80000, 2, 2, 4)},
        {"8-bit mono", Pcm(200000, 1, 1, 5)},
        {"picture", corpus::Picture(400, 300, 6)},
        {"text then audio", mixed},
        {"noise", Noise(100000, 7)},
        {"46-byte ramp", ramp},
        {"8-bit mono, 300 bytes", Pcm(300, 1, 1, 8)},
        {"16-bit stereo, 600 bytes", Pcm(150, 2, 2, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t sizes[3];
        for (int m = 0; m < 3; ++m) {
            packer::Encode20Options o;
            o.multimedia = packer::MultimediaChoice(m);
            sizes[m] = packer::EncodeMethod20(c.data.data(), c.data.size(), o).size();
        }
        size_t best = std::min(sizes[1], sizes[2]);
        EXPECT_LE(sizes[0], best + best / 33)
            << "auto " << sizes[0] << ", on " << sizes[1] << ", off " << sizes[2];
    }
}

} // namespace
