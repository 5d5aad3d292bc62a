// The progress percentage that WriteUnpackedBytes reports.
#include <gtest/gtest.h>

#include "installer/extract/packed_io.h"

TEST(Progress, PercentDone) {
    EXPECT_EQ(PercentDone(2500, 5000), 50);
    EXPECT_EQ(PercentDone(999999, 1000000), 99);
    EXPECT_EQ(PercentDone(10000, 40000), 25);
    EXPECT_EQ(PercentDone(0, 0), 0);
    EXPECT_EQ(PercentDone(700, 500), 100);
    // Entries of 2 GiB and more.
    EXPECT_EQ(PercentDone(3000000000LL, 4000000000LL), 75);
    EXPECT_EQ(PercentDone(4294967295LL, 4294967295LL), 100);
}
