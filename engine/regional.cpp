// The regional-curve pass of a call: the curve of the whole set by
// biological age, its chart, the warning for a fit that drops to zero or
// below, and the three questions (another regional-curve detrending, a
// truncation age, the per-iteration charts).
#include <cmath>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "engine/detail.h"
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

int fit_regional_curve(const CallSet& c, const Options& o, const Mat<float>& x, int code,
                       Work::RegionalStore& rc, Work::Impl& m) {
    stats::RcsCode fit = stats::rcs_code(code);
    stats::Cpar cpar;  // the fit record, which nothing here reads
    stats::rcurve(c.NS, x, rc.RC, rc.fRC, c.s.iyrs, c.s.pith, rc.nbio, cpar, fit, o.alpha,
                  o.rcswin, c.s.usepith, rc.rctrunc, rc.rcshift, o.stiff, m.rcurve);
    return stats::value(fit);
}

bool regional_pass(const CallSet& c, const Options& o, CurveChoice& curve, Work::RegionalStore& rc, Work::Impl& m, Charts& ch) {
    Span<float> fRC = rc.fRC;
    rc.rctrunc = 0;
    for (;;) {
        curve = CurveChoice::regional(fit_regional_curve(c, o, c.s.xdata, curve.code(), rc, m));
        const Text title(35, "Initial RC and MVF fit");
        ch.plt1(rc.RC, fRC, 1, rc.nbio, rmiss, title, rc.rcshift);

        rc.ncurve = 1;
        for (int k = 1; k <= rc.nbio; ++k) {
            rc.rcstore(k, charts::rc_column(1, 1)) = rc.RC(k);
            rc.rcstore(k, charts::rc_column(2, 1)) = fRC(k);
        }

        for (int k = rc.rcshift + 1; k <= rc.nbio; ++k) {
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

        if (is_true(series::ask_letter(fmt_q_different))) return true;

        if (!is_true(series::ask_letter(fmt_q_truncate))) break;
        Vec<int> first(c.NS), length(c.NS);
        for (int i = 1; i <= c.NS; ++i) {
            first(i) = c.first(i);
            length(i) = c.len(i);
        }
        stats::comint(first, c.s.ids.span(), length, c.NS);
        series::ask_int(fmt_trunc_prompt, rc.rctrunc, age_range);
    }
    rc.iplot = is_true(series::ask_letter(fmt_q_plots)) ? 1 : 0;
    return false;
}

}  // namespace engine::detail
