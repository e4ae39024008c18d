/*
 * Hands the power transformation's working tables and pooled figures to the scatter plot as one
 * argument set; the tables are only referred to, so the storage must outlive the drawing.
 */
#include "driver/level_spread_chart.h"

namespace driver {

charts::ScatpltArgs level_spread_args(const series::PowerWork& w, int NS, float rho, float a,
                                      float b) {
    return {.xs = w.level,
            .ys = w.spread,
            .slope = w.slope.span(),
            .icept = w.icept.span(),
            .npt = w.npair.span(),
            .ngrp = NS,
            .rho = rho,
            .a = a,
            .b = b};
}

void draw_level_spread(const series::PowerWork& w, int NS, float rho, float a, float b) {
    charts::scatplt(level_spread_args(w, NS, rho, a, b));
}

}  // namespace driver
