// A pith-offset file for ca533 as the regional-curve runs of the tests read
// it: a title line, then one offset per series as (i4), spread over 5..64
// years so that the biological ages differ from the ring counts.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string ca533_pith_offsets() {
    std::string s = "offsets\n";
    char buf[8];
    for (int i = 1; i <= 34; ++i) {
        std::snprintf(buf, sizeof buf, "%4d\n", (i * 37) % 60 + 5);
        s += buf;
    }
    return s;
}

}  // namespace test_support
