#include "driver/level_spread_chart.h"

#include <gtest/gtest.h>

namespace {

// Every table of the working storage holds values of its own, so a table
// handed to the wrong argument shows.
TEST(LevelSpreadChart, EachTableReachesItsArgument) {
    series::PowerWork w;
    w.prepare(3, 2, 5);
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 3; ++i) {
            w.level(i, j) = 10.0f * j + i;
            w.spread(i, j) = -10.0f * j - i;
        }
        w.npair(j) = j + 1;
        w.slope(j) = 0.25f * j;
        w.icept(j) = -0.5f * j;
    }

    const charts::ScatpltArgs s = driver::level_spread_args(w, 2, 0.75f, 1.5f, -2.5f);
    EXPECT_EQ(&s.xs, &w.level);
    EXPECT_EQ(&s.ys, &w.spread);
    EXPECT_EQ(s.ngrp, 2);
    ASSERT_GE(s.npt.size(), 2);
    EXPECT_EQ(s.npt(1), 2);
    EXPECT_EQ(s.npt(2), 3);
    EXPECT_EQ(s.slope(2), 0.5f);
    EXPECT_EQ(s.icept(2), -1.0f);
    EXPECT_EQ(s.rho, 0.75f);
    EXPECT_EQ(s.a, 1.5f);
    EXPECT_EQ(s.b, -2.5f);
}

}  // namespace
