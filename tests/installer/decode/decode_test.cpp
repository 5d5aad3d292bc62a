// The decoders as the driver calls them (decode.h), on two kinds of input.
//
// The compressed package vectors: a minimal walk of the archive layout hands
// each entry's packed data (joined over volumes) to the decoder with the
// driver's solid rules. An entry whose decoder stays within its packed data
// must match the checksum stored with it, including entries that a mask
// leaves unselected: their exact bytes are the contract. An entry whose
// decoder reads past its packed data is damaged, and its case must show that:
// a checksum error and no such file. The reference decoder must give the same
// bytes on every entry, so that it is itself checked against packages made
// elsewhere before it judges anything else.
//
// Streams no encoder made: random bytes of several kinds and the vectors'
// packed data with flipped bits, cut short or with random sizes, in runs of
// solid and non-solid entries of both methods, with short reads. The
// production decoders must give the same bytes as the plain reference
// decoder, and both must agree on whether an entry read past its packed data.
// A stall the production decoder reports must be real: the reference, run
// several times longer, must not produce anything either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "installer/decode/decode.h"
#include "installer/decode/stall_guard.h"
#include "installer/format/layout.h"
#include "tests/support/decode_entry.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/vector_archive.h"

namespace fs = std::filesystem;
using namespace testing_decode;

namespace {

// ---------------------------------------------------------------------------
// The vectors
// ---------------------------------------------------------------------------

void RunCase(const fs::path& dir, const std::string& name) {
    Archive a = ReadArchive(dir, name);
    ASSERT_FALSE(a.entries.empty());
    ResetEverything();
    int decoded = 0;
    int readPast = 0;
    for (const Entry& e : a.entries) {
        if (IsFolder(e) || (e.attributes & kAttrVolumeLabel)) continue;
        ++decoded;
        std::vector<uint8_t> out;
        bool past = false;
        if (e.method == kMethodStored) {
            out.assign(e.packed.begin(),
                       e.packed.begin() + std::min<size_t>(e.packed.size(), e.unpackedSize));
        } else {
            Method m = e.version > kUnpackVersion15 ? Method::M20 : Method::M15;
            bool solid = m == Method::M20 ? (e.flags & kEntrySolid) != 0 : decoded > 1 && a.solid;
            out = DecodeEntry(m, e.packed, e.unpackedSize, solid);
            past = DecodeReadPastInput();
            std::vector<uint8_t> slow = DecodeEntryRef(m, e.packed, e.unpackedSize, solid);
            EXPECT_TRUE(slow == out)
                << dir.filename() << " entry " << e.name << ": the reference differs";
            EXPECT_EQ(ref::ReadPastInput(), past) << dir.filename() << " entry " << e.name;
        }
        if (past) {
            ++readPast;
            EXPECT_FALSE(ExpectedExtracted(dir, e.name))
                << dir.filename() << " entry " << e.name << " reads past its packed data after "
                << out.size() << " of " << e.unpackedSize << " bytes, but the case extracts it";
            continue;
        }
        EXPECT_EQ(EntryChecksum(a, out), e.checksum)
            << dir.filename() << " entry " << e.name << " (" << out.size() << " of "
            << e.unpackedSize << " bytes)";
    }
    // Every checksum error of these cases comes from a read past the input:
    // the stored checksums are those of reading on.
    EXPECT_EQ(readPast, ExpectedChecksumErrors(dir)) << dir.filename();
}

TEST(CompressedVectors, EntriesMatchTheirChecksumOrReadPastTheirInput) {
    auto cases = VectorCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& [dir, name] : cases) {
        SCOPED_TRACE(dir.filename().string());
        RunCase(dir, name);
    }
}

// ---------------------------------------------------------------------------
// Streams no encoder made, against the reference
// ---------------------------------------------------------------------------

struct Job {
    Method method;
    std::vector<uint8_t> packed;
    int64_t size;
    bool solid;
    int32_t chunk;
};

const std::vector<std::vector<uint8_t>>& Samples(Method m) {
    static std::vector<std::vector<uint8_t>> s15, s20;
    if (s15.empty()) {
        for (const auto& [dir, name] : VectorCases()) {
            Archive a = ReadArchive(dir, name);
            for (const Entry& e : a.entries) {
                if (e.method == kMethodStored || e.packed.empty()) continue;
                (e.version > 15 ? s20 : s15).push_back(e.packed);
            }
        }
    }
    return m == Method::M15 ? s15 : s20;
}

std::vector<uint8_t> RandomPacked(std::mt19937& rng, Method m) {
    std::vector<uint8_t> out;
    switch (rng() % 5) {
    case 0: { // uniform bytes
        out.resize(rng() % 3000);
        for (auto& b : out) b = uint8_t(rng());
        break;
    }
    case 1: { // few distinct bytes, often zero
        out.resize(rng() % 20000);
        uint8_t pick[4] = {0, uint8_t(rng()), uint8_t(rng()), 0xFF};
        for (auto& b : out) b = pick[rng() % 4];
        break;
    }
    case 2: { // a short stream: the stale buffer does the rest
        out.resize(rng() % 40);
        for (auto& b : out) b = uint8_t(rng());
        break;
    }
    default: { // an encoder's stream, damaged
        const auto& samples = Samples(m);
        out = samples[rng() % samples.size()];
        int flips = int(rng() % 4);
        for (int i = 0; i < flips && !out.empty(); ++i)
            out[rng() % out.size()] ^= uint8_t(1u << (rng() % 8));
        if (rng() % 3 == 0 && !out.empty()) out.resize(rng() % out.size());
        break;
    }
    }
    return out;
}

int64_t RandomSize(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: return 0;
    case 1: return rng() % 20;
    case 2: return 1000000 + rng() % 200000; // wraps the window
    default: return rng() % 60000;
    }
}

void RunTrial(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Job> jobs;
    int count = 1 + int(rng() % 4);
    for (int i = 0; i < count; ++i) {
        Job j;
        j.method = rng() % 2 ? Method::M20 : Method::M15;
        j.packed = RandomPacked(rng, j.method);
        j.size = RandomSize(rng);
        j.solid = i > 0 ? rng() % 3 != 0 : rng() % 8 == 0;
        j.chunk = rng() % 4 == 0 ? int32_t(1 + rng() % 3000) : 0;
        jobs.push_back(std::move(j));
    }

    ResetEverything();
    std::vector<std::vector<uint8_t>> fast;
    std::vector<bool> fastReadPast;
    uint64_t stallRun = 0;
    for (const Job& j : jobs) {
        fast.push_back(DecodeEntry(j.method, j.packed, j.size, j.solid, j.chunk));
        fastReadPast.push_back(DecodeReadPastInput());
        stallRun = decode::LastStallRunLength();
        if (stallRun) break;
    }

    ref::SetGiveUp(stallRun ? stallRun * 2 + 1000 : 50000000);
    for (size_t i = 0; i < fast.size(); ++i) {
        const Job& j = jobs[i];
        bool finished = true;
        std::vector<uint8_t> slow =
            DecodeEntryRef(j.method, j.packed, j.size, j.solid, &finished, j.chunk);
        bool last = i + 1 == fast.size();
        ASSERT_EQ(fast[i].size(), slow.size()) << "seed " << seed << " entry " << i;
        ASSERT_TRUE(fast[i] == slow) << "seed " << seed << " entry " << i;
        ASSERT_EQ(fastReadPast[i], ref::ReadPastInput()) << "seed " << seed << " entry " << i;
        if (last && stallRun) {
            ASSERT_FALSE(finished) << "seed " << seed << ": stall reported, but the decode ends";
        } else {
            ASSERT_TRUE(finished) << "seed " << seed << " entry " << i;
        }
    }
    ref::SetGiveUp(50000000);
}

// Eight slices of seeds, so that they run side by side; DECODE_DIFF_SEEDS
// sets the seeds per slice (default 60).
class Differential : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Differential, RandomAndDamagedStreamsDecodeAsTheReference) {
    uint32_t perSlice = 60;
    if (const char* n = std::getenv("DECODE_DIFF_SEEDS"))
        perSlice = uint32_t(std::strtoul(n, nullptr, 10));
    uint32_t first = GetParam() * perSlice + 1;
    for (uint32_t seed = first; seed < first + perSlice; ++seed) {
        RunTrial(seed);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, Differential, ::testing::Range(0u, 8u));

} // namespace
