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

} // namespace
