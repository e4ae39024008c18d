// The power transformation's level-spread chart drawn with the plotting
// library: the driver hands this to slpt1, which knows nothing of charts.
#pragma once

#include "series/power.h"

namespace driver {

// Draws series 1..NS of the transformation's pairs and lines (charts::scatplt),
// titled by the pooled rho, a and b.
void draw_level_spread(const series::PowerWork& work, int NS, float rho, float a, float b);

}  // namespace driver
