// The power transformation's level-spread chart drawn with the plotting
// library: the driver hands this to slpt1, which knows nothing of charts.
#pragma once

#include "charts/index_power_scatter.h"
#include "series/power.h"

namespace driver {

// scatplt's arguments for series 1..NS of the transformation's working
// storage: each series' pairs (level, spread), its line (slope, icept) and
// pair count, and the pooled rho, a and b of the title.
// The result refers to work's tables.
charts::ScatpltArgs level_spread_args(const series::PowerWork& work, int NS, float rho, float a,
                                      float b);

// Draws that chart (charts::scatplt).
void draw_level_spread(const series::PowerWork& work, int NS, float rho, float a, float b);

}  // namespace driver
