/*
 * Checks the conversions from floating point to int: nint rounds, trunc_int cuts off the fraction,
 * and both report by their return value whether the result fits an int. nint_or_stop ends the run
 * with a message instead.
 */
#include <gtest/gtest.h>

#include <limits>

#include "console/convert.h"
#include "console/stop.h"

namespace {

TEST(Convert, RoundsHalvesAwayFromZeroAndRefusesWhatCannotBeAnInt) {
    const std::pair<double, int> rounded[] = {
        {2.5, 3}, {-2.5, -3}, {0.4999999999999999, 0}, {998.5, 999}, {-0.5, -1}, {2147483647.4, 2147483647},
        {-2147483648.0, -2147483647 - 1},
    };
    for (const auto& [x, want] : rounded) {
        int v = 0;
        EXPECT_TRUE(console::nint(x, v)) << x;
        EXPECT_EQ(v, want) << x;
    }
    // A float times 1000, as the decadal writer forms it: 0.999f * 1000 in
    // single precision is 999.0 exactly.
    int v = 0;
    EXPECT_TRUE(console::nint(0.999f * 1000.0f, v));
    EXPECT_EQ(v, 999);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       2147483647.5, -2147483648.6, 1e300}) {
        // The 7 shows that a refused value leaves the target untouched.
        int w = 7;
        EXPECT_FALSE(console::nint(bad, w)) << bad;
        EXPECT_EQ(w, 7);
    }
    int t = 0;
    EXPECT_TRUE(console::trunc_int(-2.7, t));
    EXPECT_EQ(t, -2);
    // Cutting off the fraction gives 2147483647, which still fits, while nint refuses 2147483647.5
    // because it would round up to 2147483648.
    EXPECT_TRUE(console::trunc_int(2147483647.9, t));
    EXPECT_FALSE(console::trunc_int(std::numeric_limits<double>::quiet_NaN(), t));
    try {
        (void)console::nint_or_stop(std::numeric_limits<double>::quiet_NaN(), "the index value");
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, "Run-time error: the index value (NaN) cannot be converted to an integer.");
    }
}

}  // namespace
