/*
 * Hands the working storage of the power transformation to the scatter plot, with the year and
 * series capacities as table dimensions; it computes nothing and keeps nothing itself.
 */
#include "driver/level_spread_chart.h"

#include "console/capacity.h"

namespace driver {

charts::ScatpltArgs level_spread_args(const series::PowerWork& w, int NS, float rho, float a,
                                      float b) {
    return {console::maxyrs, console::maxser, w.level, w.spread, w.slope.span(), w.icept.span(),
            w.npair.span(), NS, w.npooled, w.pooled_level.span(), rho, a, b};
}

void draw_level_spread(const series::PowerWork& w, int NS, float rho, float a, float b) {
    charts::scatplt(level_spread_args(w, NS, rho, a, b));
}

}  // namespace driver
