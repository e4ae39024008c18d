// The steps the first and the signal-free chronology share on their way to
// a variance-stabilized chronology: the running-RBAR table, the EPS of every
// year, and one spline stabilization of a crnstab column.
#include "console/units.h"
#include "engine/detail.h"

namespace engine::detail {

void rbar_table(Ctx& c, std::string_view suffix) {
    Work& w = c.w;
    Arrays& a = c.a;
    build_name(c, suffix);
    open_rewrite(c, iorbar);
    const stats::RunbarArgs rb{a.xwork, a.crnrbar,   c.s.iyrs,  c.NS,   a.rbseg,   a.rbyear,
                               w.nseg,  c.o.rbarwin, w.overlap, iorbar, c.r.nretry};
    stats::runbar(rb, w.impl->rbar);
    console::unit(iorbar).close(true);
}

namespace {
// The EPS of depth n and RBAR r; a year without an RBAR (runbar's marker)
// has none either, rather than a number made from the marker.
float eps_of(float n, float r) {
    if (r == stats::rbar_none) return stats::rbar_none;
    return n * r / (1.0f - r + n * r);
}
}  // namespace

ChartText eps_series(Ctx& c, const ChartText& rbar) {
    Work& w = c.w;
    const Arrays& a = c.a;
    for (int j = 1; j <= c.NYR; ++j) {
        const float n = a.rbyear(j, 1);
        w.eps1(j) = eps_of(n, a.rbyear(j, 2));
        w.eps2(j) = eps_of(n, a.rbyear(j, 4));
        w.refline(j) = epsref;
    }
    ChartText t = rbar;
    t.ylab = "EPS";
    t.lega.put(1, " Running EPS (");
    t.legb = "  Constant Sample EPS";
    return t;
}

SplineStabilization spline_stabilize(Ctx& c, int k, std::string_view title) {
    Work& w = c.w;
    Arrays& a = c.a;
    for (int j = 1; j <= c.NYR; ++j) {
        w.chartbuf(j) = a.crnstab(j, k);
        w.stabout(j) = a.crnstab(j, k);
    }
    w.refline.span().sub(1, c.NYR).fill(0.0f);
    const int splstab = c.o.splstab;
    SplineStabilization r;
    r.years = splstab;
    if (splstab == 1) {
        (void)stats::stabit(w.chartbuf, w.varcurve, w.stabout, a.nsamp, c.NYR, w.impl->stabit);
    } else if (splstab != 0) {
        (void)stats::stabit1(w.chartbuf, w.varcurve, w.stabout, a.nsamp, c.NYR, r.years,
                             w.impl->stabit);
    }
    r.text = chart_text(title, "Years", "Indices", "  Absolute Differences",
                        splstab == 1 ? "Age-Dependent Spline" : "");
    if (splstab >= 10 || splstab <= -10) {
        r.text.legb = "Spline in Yrs:";
        put_int(r.text.legb, 16, 5, r.years);
    }
    return r;
}

void recentre_stabilized(Ctx& c, int k) {
    Work& w = c.w;
    for (int j = 1; j <= c.NYR; ++j) {
        w.refline(j) = 1.0f;
        w.chartbuf(j) = c.a.crnstab(j, k);
    }
    const float m = mean_of(w.stabout, after_from(c), w.nafter);
    for (int j = 1; j <= c.NYR; ++j) w.stabout(j) = std::max(w.stabout(j) - m + 1.0f, 0.0f);
}

}  // namespace engine::detail
