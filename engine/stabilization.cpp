// The steps the first and the signal-free chronology share on their way to
// a variance-stabilized chronology: the running-RBAR table, the EPS of every
// year, and one spline stabilization of a crnstab column.
#include "console/units.h"
#include "engine/detail.h"

namespace engine::detail {

void rbar_table(Ctx& c, std::string_view suffix) {
    Work& w = c.w;
    build_name(c, suffix);
    open_rewrite(c, iorbar);
    int nseg = 0;  // runbar's window count, which nothing here reads
    const stats::RunbarArgs rb{w.series.xwork, w.years.crnrbar,   c.s.iyrs,  c.NS,   w.years.rbseg,   w.years.rbyear,
                               nseg,    c.r.rbarwin, c.overlap, iorbar, c.r.nretry};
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

ChartText eps_series(Ctx& c, const ChartText& rbar, Span<float> eps1, Span<float> eps2,
                     Span<float> ref) {
    const Work& w = c.w;
    for (int j = 1; j <= c.NYR; ++j) {
        const float n = w.years.rbyear(j, 1);
        eps1(j) = eps_of(n, w.years.rbyear(j, 2));
        eps2(j) = eps_of(n, w.years.rbyear(j, 4));
        ref(j) = epsref;
    }
    ChartText t = rbar;
    t.ylab = "EPS";
    t.lega.put(1, " Running EPS (");
    t.legb = "  Constant Sample EPS";
    return t;
}

SplineStabilization spline_stabilize(Ctx& c, Span<const float> chron, std::string_view title,
                                     Span<float> absdev, Span<float> curve, Span<float> out,
                                     Span<float> ref) {
    Work& w = c.w;
    for (int j = 1; j <= c.NYR; ++j) {
        absdev(j) = chron(j);
        out(j) = chron(j);
    }
    ref.sub(1, c.NYR).fill(0.0f);
    const int splstab = c.r.splstab;
    SplineStabilization r;
    r.years = splstab;
    if (splstab == 1) {
        (void)stats::stabit(absdev, curve, out, c.a.nsamp, c.NYR, w.impl->stabit);
    } else if (splstab != 0) {
        (void)stats::stabit1(absdev, curve, out, c.a.nsamp, c.NYR, r.years, w.impl->stabit);
    }
    r.text = chart_text(title, "Years", "Indices", "  Absolute Differences",
                        splstab == 1 ? "Age-Dependent Spline" : "");
    if (splstab >= 10 || splstab <= -10) {
        r.text.legb = "Spline in Yrs:";
        put_int(r.text.legb, 16, 5, r.years);
    }
    return r;
}

void recentre_stabilized(Ctx& c, Span<const float> chron, Span<float> out, Span<float> shown,
                         Span<float> ref) {
    for (int j = 1; j <= c.NYR; ++j) {
        ref(j) = 1.0f;
        shown(j) = chron(j);
    }
    const float m = mean_of(out, after_from(c), c.w.kept.nafter);
    for (int j = 1; j <= c.NYR; ++j) out(j) = std::max(out(j) - m + 1.0f, 0.0f);
}

}  // namespace engine::detail
