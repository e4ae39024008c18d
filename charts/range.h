// An axis range of a chart, in the values drawn.
#pragma once

namespace charts {

struct Range {
    double lo;
    double hi;
    friend bool operator==(const Range&, const Range&) = default;
};

// The window of a chart panel: its x and y ranges.
struct Window {
    Range x;
    Range y;
    friend bool operator==(const Window&, const Window&) = default;
};

}  // namespace charts
