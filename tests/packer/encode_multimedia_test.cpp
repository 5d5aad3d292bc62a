// The difference probe that decides where the multimedia mode is tried.
#include "packer/encode_multimedia.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A ramp has constant first and zero second differences: one class only,
// which costs nothing, however many samples fall into it. Sizes pass the
// point where the probe's packed counters are emptied (127 samples), the
// one-stretch limit (512 bytes) and the whole probe (2048 bytes).
TEST(MultimediaProbe, RampsCostNothing) {
    for (size_t size : {40u, 127u + 8u, 300u, 512u, 600u, 5000u}) {
        for (int step : {0, 1, 3, -7, 100}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, step " << step);
            std::vector<uint8_t> data(size);
            for (size_t i = 0; i < size; ++i) data[i] = uint8_t(int(i) * step);
            EXPECT_EQ(packer::ProbeDifferenceBits(data.data(), size), 0.0);
        }
    }
}

// Random bytes give no channel count a gain: close to 8 bits a sample.
TEST(MultimediaProbe, RandomBytesCostAboutEightBits) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096);
    for (uint8_t& b : data) b = uint8_t(rng());
    EXPECT_GT(packer::ProbeDifferenceBits(data.data(), data.size()), 7.5);
    EXPECT_LE(packer::ProbeDifferenceBits(data.data(), data.size()), 8.0);
}

// The vector count against the sample-by-sample one, exactly: the probe's
// decisions follow from every count. Sizes cross the vector widths (15 and
// 16), the one-stretch limit (512 bytes) and the whole probe; offsets move
// the data against any alignment; the data mixes random bytes, which reach
// every class, with slow ramps, which keep to the low ones.
TEST(MultimediaProbe, VectorCountsMatchScalar) {
    std::mt19937 rng(11);
    std::vector<uint8_t> buffer(6000 + 16);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = (i / 300) % 2 ? uint8_t(rng()) : uint8_t(i / 3 + rng() % 3);
    for (size_t size : {0u, 8u, 9u, 23u, 24u, 25u, 38u, 39u, 40u, 100u, 511u, 512u, 513u,
                        527u, 1000u, 2048u, 2061u, 5999u}) {
        for (size_t offset : {0u, 1u, 7u, 13u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes at offset " << offset);
            packer::DifferenceCounts scalar, vector;
            packer::CountDifferencesScalar(buffer.data() + offset, size, &scalar);
            packer::CountDifferencesVector(buffer.data() + offset, size, &vector);
            for (int slot = 0; slot < packer::kProbeChannelSlots; ++slot)
                for (int c = 0; c < packer::kProbeSizeClasses; ++c) {
                    ASSERT_EQ(scalar.first[slot][c], vector.first[slot][c]) << slot << " " << c;
                    ASSERT_EQ(scalar.second[slot][c], vector.second[slot][c]) << slot << " " << c;
                }
        }
    }
}

} // namespace
