#include "driver/level_spread_chart.h"

#include "charts/index_power_scatter.h"
#include "console/capacity.h"

namespace driver {

void draw_level_spread(const series::PowerWork& w, int NS, float rho, float a, float b) {
    charts::scatplt({console::maxyrs, console::maxser, w.level, w.spread, w.slope.span(),
                     w.icept.span(), w.npair.span(), NS, w.npooled, w.pooled_level.span(), rho,
                     a, b});
}

}  // namespace driver
