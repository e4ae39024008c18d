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

void eps_series(Ctx& c) {
    Work& w = c.w;
    const Arrays& a = c.a;
    for (int j = 1; j <= c.NYR; ++j) {
        const float n = a.rbyear(j, 1), r1 = a.rbyear(j, 2), r2 = a.rbyear(j, 4);
        w.eps1(j) = n * r1 / (1.0f - r1 + n * r1);
        w.eps2(j) = n * r2 / (1.0f - r2 + n * r2);
        w.refline(j) = epsref;
    }
    w.ylab = "EPS";
    w.lega.put(1, " Running EPS (");
    w.legb = "  Constant Sample EPS";
}

void spline_stabilize(Ctx& c, int k, std::string_view title) {
    Work& w = c.w;
    Arrays& a = c.a;
    for (int j = 1; j <= c.NYR; ++j) {
        w.chartbuf(j) = a.crnstab(j, k);
        w.stabout(j) = a.crnstab(j, k);
    }
    w.refline.span().sub(1, c.NYR).fill(0.0f);
    const int splstab = c.o.splstab;
    if (splstab == 1) {
        (void)stats::stabit(w.chartbuf, a.seglen, w.stabout, a.nsamp, c.NYR, w.impl->stabit);
    } else if (splstab != 0) {
        a.istiff.fill(splstab);
        (void)stats::stabit1(w.chartbuf, a.seglen, w.stabout, a.nsamp, c.NYR, a.istiff(1),
                             w.impl->stabit);
    }
    labels(c, title, "Years", "Indices", "  Absolute Differences",
           splstab == 1 ? "Age-Dependent Spline" : "");
    if (splstab >= 10 || splstab <= -10) {
        w.legb = "Spline in Yrs:";
        put_int(w.legb, 16, 5, a.istiff(1));
    }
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
