// The regional-curve pass of a call: the curve of the whole set by
// biological age, its chart, the warning for a fit that drops to zero or
// below, and the three questions (another regional-curve detrending, a
// truncation age, the per-iteration charts).
#include <cmath>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "engine/detail.h"
#include "engine/questions.h"
#include "series/answers.h"
#include "stats/comint.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_warn_stars = Format::parse("(/3x,'**************** WARNING ****************')");
const Format fmt_warn_south = Format::parse("(3x,'    Regional Curve goes south (negative) ')");
const Format fmt_warn_suggest =
    Format::parse("(3x,' Suggest choosing another RCS configuration.')");
const Format fmt_q_different =
    Format::parse("(/1x,'Different RCS detrending? [T]rue or <[F]>alse',t50,'==> ',$)");
const Format fmt_q_truncate =
    Format::parse("(/1x,'Truncate Regional Curve?  [T]rue or <[F]>alse',t50,'==> ',$)");
const Format fmt_q_plots =
    Format::parse("(/1x,'Plot lots of tree rings?  [T]rue or <[F]>alse',t50,'==> ',$)");
const Format fmt_trunc_prompt =
    Format::parse("(//3x,'Enter Biological Year beyond which not to use'"
                  "/3x,'in the estimation of the Regional model',t50,'==> ',$)");
// A biological age (0 for none) is at most the year capacity; the fit
// refuses one beyond the curve itself.
constexpr series::IntRange age_range{0, console::maxyrs};

// Only F and f (and a blank) are false; any other character is true.
bool is_true(char a) { return !(a == ' ' || a == 'F' || a == 'f'); }

}  // namespace

int fit_regional_curve(Ctx& c, const Mat<float>& x, int code) {
    Work& w = c.w;
    stats::RcsCode rc = stats::rcs_code(code);
    stats::Cpar cpar;  // the fit record, which nothing here reads
    stats::rcurve(c.NS, x, w.regional.RC, w.regional.fRC, c.s.iyrs, c.s.pith, w.regional.nbio, cpar, rc, c.o.alpha,
                  c.o.rcswin, c.s.usepith, w.regional.rctrunc, w.regional.rcshift, c.o.stiff, w.impl->rcurve);
    return stats::value(rc);
}

Next regional_pass(Ctx& c) {
    Work& w = c.w;
    Span<float> fRC = w.regional.fRC;
    w.regional.rctrunc = 0;
    for (;;) {
        c.r.curve = CurveChoice::regional(fit_regional_curve(c, c.s.xdata, c.r.curve.code()));
        const Text title(35, "Initial RC and MVF fit");
        c.ch.plt1(w.regional.RC, fRC, 1, w.regional.nbio, rmiss, title, w.regional.rcshift);

        w.regional.ncurve = 1;
        for (int k = 1; k <= w.regional.nbio; ++k) {
            w.regional.rcstore(k, charts::rc_column(1, 1)) = w.regional.RC(k);
            w.regional.rcstore(k, charts::rc_column(2, 1)) = fRC(k);
        }

        for (int k = w.regional.rcshift + 1; k <= w.regional.nbio; ++k) {
            const float v = fRC(k);
            if (v <= 0.0f && v != rmiss) {  // a value that is not a number fails v <= 0
                console::write(fmt_warn_stars);
                console::write(fmt_warn_south);
                console::write(fmt_warn_suggest);
                console::write(fmt_warn_stars);
                console::pause("                   Hit RETURN to Continue");
                break;
            }
        }

        if (is_true(ask_char(fmt_q_different))) {
            c.r.new_regional_choice = true;
            return Next::return_to_caller;
        }

        if (!is_true(ask_char(fmt_q_truncate))) break;
        Vec<int> first(c.NS);
        for (int i = 1; i <= c.NS; ++i) first(i) = c.first(i);
        stats::comint(first, c.s.ids.span(), w.series.serlen.span(), c.NS);
        series::ask_int(fmt_trunc_prompt, w.regional.rctrunc, age_range);
    }
    w.regional.iplot = is_true(ask_char(fmt_q_plots)) ? 1 : 0;
    return Next::go_on;
}

}  // namespace engine::detail
