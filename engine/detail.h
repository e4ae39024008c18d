// Internals of varnoch shared by its phases: the call's context, the work's
// private storage, the series loop over threads, and small helpers for
// names, files, labels and means.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "console/units.h"
#include "console/year_table.h"
#include "engine/varnoch.h"

namespace engine::detail {

using console::Mat;
using console::Span;
using console::Text;
using console::Vec;
using console::rmiss;

inline constexpr int iolog = 9;
inline constexpr int iomeas = 30;
inline constexpr int iocurv = 31;
inline constexpr int ioindx = 32;
inline constexpr int iorbar = 33;
inline constexpr int iorcs = 70;

inline constexpr float noref = charts::noref;
inline constexpr float epsref = charts::epsref;

// Everything one call works with.
struct Ctx {
    Series& s;
    Arrays& a;
    const Options& o;
    Work& w;
    Charts& ch;
    float addconst = 0.0f;  // the constant the caller added
    // The call's outcome as it forms: nretry from the caller's, the curve,
    // splstab and rbarwin from the options, each changed where the call
    // changes it.
    Outcome r;
    int overlap = 0;  // the running RBAR's window overlap, as runbar left it
    int IFY = 0, ILY = 0, NYR = 0, NS = 0;

    int first(int i) const { return s.iyrs(i, 1); }
    int last(int i) const { return s.iyrs(i, 2); }
    int len(int i) const { return console::years_of(s.iyrs, i); }
    int offset(int i) const { return s.iyrs(i, 1) - IFY; }  // calendar row of ring 0
};

// What a phase leaves the call to do.
enum class Next { go_on, return_to_caller };

// ---------------------------------------------------------------------------
// The phases, in the order of a call, with what each reads and leaves (all
// of them read the set and the options).

// Out: IFY, ILY, NYR; w.ncurve 0.
void entry(Ctx& c);
// Out: w.serlen, w.segmean, w.agemean, nsamp (w.segwork and w.biwsum as
// robsum's input and summary). Charted on a first pass.
void segment_means(Ctx& c);
// Out: w.base.
void base_name(Ctx& c);
// Out: units 30-32 open, each with its header line.
void open_first_pass_files(Ctx& c);
// Out: w.RC, w.fRC, w.nbio, w.rcshift, w.cpar, the first pair of
// w.rcstore, w.rctrunc, w.iplot, r.curve after a fall-back of the fit,
// r.new_regional_choice (return_to_caller: another choice
// asked for).
Next regional_pass(Ctx& c);
// Builds and fits the regional curve of x (column j series j in ring order:
// the measurements, or the signal-free series) with the regional-curve code
// `code`; returns the code the fit used (a fall-back's). Out: w.RC, w.fRC,
// w.nbio, w.rcshift.
int fit_regional_curve(Ctx& c, const Mat<float>& x, int code);
// In: xdata (ring order), w.fRC (regional runs). Out: w.xwork (indices, ring
// order), w.sermean, w.optser and w.floorhit columns 1-2, w.rawfirst,
// w.crvfirst, w.indfirst, w.indsd and the first-pass series files.
void first_pass_series(Ctx& c);
// In: w.xwork. Out: w.xwork in calendar rows, crnstd (and crnstd0,
// w.hist(.., 0), w.crnzero, w.mean0, w.mean1 on a first pass), nsamp,
// w.biwsum, w.nsingle, w.nlowrep (w.ntest, w.nafter on a first pass),
// w.sermean of the series that start the set, crnssf, w.crnprev; with the
// RBAR on, the RBAR table, w.crnrbar, w.rbseg, w.rbyear, w.eps1/w.eps2 and crnstab
// column 1 (and r.splstab as the dialogue leaves it, r.rbarwin and overlap as
// runbar leaves them); r.curve 6 after the raw-data average.
void first_chronology(Ctx& c);
// In: xdata (ring order), crnssf, w.crnprev, w.sermean, w.indsd. Out:
// per iteration the signal-free series files, w.xwork, w.indfinal,
// w.rawlast/w.crvlast/w.indlast (w.sfmat, w.rcstore pairs in regional
// runs), w.optser, w.floorhit, crnssf, w.hist(.., k), w.diffhist,
// w.stathist, w.statmin, r.curve after fall-backs of the regional fit; at its
// end r.niter, r.nretry, w.nretryend, w.convstat
// (return_to_caller: a retry).
Next iterate(Ctx& c);
// In: w.indfinal and everything above. Out: crnssf, crnstd and crnstab in
// their final scaling, the signal-free RBAR table (w.crnrbar, w.rbseg,
// w.rbyear), the regional-curve table, w.hist rescaled after retries, and
// the summary charts.
void finish(Ctx& c);

// ---------------------------------------------------------------------------
// Per-thread scratch of the series loop: one series' values, curve, the
// index inputs and outputs, and curvefits' storage.
}  // namespace engine::detail

namespace engine {

struct Work::Scratch {
    explicit Scratch(int n);  // for series of up to n values
    console::Vec<float> y, curve, raw, crv, ind, sig;
    stats::CurvefitsWork fit;
    console::Text id{8}, title{100};  // the decadal writer's identifier and title
};

struct Work::Impl {
    explicit Impl(int threads);
    console::WorkerPool pool;  // the run's worker threads, lent to robsum and runbar
    std::vector<std::unique_ptr<Scratch>> scratch;  // one per thread a loop has run on
    std::vector<console::CapturedOutput> output;    // console lines, one per series
    std::vector<console::RecordBlock> unit_output[3];    // units 30-32, one per series
    std::vector<std::exception_ptr> failure;        // one per series
    std::unique_ptr<std::atomic<char>[]> done;      // series computed, 0..ns
    stats::RobsumWork robsum;
    stats::RcurveWork rcurve;
    stats::SplineWork spline;
    stats::StabitWork stabit;
    stats::RbarWork rbar;
    console::Vec<float> scale;  // robsum's scale where no caller reads it
    console::Vec<float> absd;   // absolute differences for sftest
    console::Vec<float> sfwork; // sftest's work
    // Scratch the phases borrow: the segment-length input of robsum, its
    // weight summary, the reference line of the chart being drawn, a
    // chronology a chart shows beside what is made of it, a stabilization's
    // absolute deviations, their spline and the chronology stabilized by it,
    // the EPS pair and the final detrending spline.
    console::Mat<float> segwork, biwsum;
    console::Vec<float> refline, chartbuf, absdev, varcurve, stabout, eps1, eps2, detrcurve;
    std::string base;  // the result files' base name (series::file_base)
    int nyr_cap = 0, ns_cap = 0, len_cap = 0, age_cap = 0;
    bool store_full_noted = false;
};

}  // namespace engine

namespace engine::detail {

// Runs body(i, scratch) for every series i = 1..ns, spread over the work's
// pool when `cells` (the values involved) make it worth it. Each series'
// console lines are kept aside and its records on the series-file units 30,
// 31 and 32 formatted into a block of its own (reused from pass to pass);
// both are handed on in series order, so the transcript, every file
// and every result are those of running the series one after another; a
// stop (or any exception) of series i ends the loop after the output of
// series 1..i, as it would one by one.
void for_each_series(Work& w, int ns, long long cells,
                     const std::function<void(int, Work::Scratch&)>& body);

// Every cell of x set to v, its columns shared out over the work's pool
// when there are enough of them to gain from it.
void fill_columns(Work& w, Mat<float>& x, float v);

// ---------------------------------------------------------------------------
// Names and files.

// outname := the data file's base name followed by suffix.
void build_name(Ctx& c, std::string_view suffix);
// Opens unit on outname so that the file starts empty (open, close with
// deletion, open again); a file that cannot be opened ends the run.
void open_empty(Ctx& c, int unit);
// Opens unit on outname for writing from its start.
void open_rewrite(Ctx& c, int unit);
// Line 1 of hdr as one record.
void write_header_line(Ctx& c, int unit);
// One series to a series file through the decadal writer ("mw"); s lends
// the writer's texts.
void write_series(Ctx& c, int unit, int i, Span<float> values, int n, std::string_view tag,
                  Work::Scratch& s);

// ---------------------------------------------------------------------------
// Statistics.

// Mean of x(from .. from+n-1) (mnsd); an empty range gives 0 without the
// library's message.
float mean_of(Span<const float> x, int from, int n);
// Mean and standard deviation of x(from .. from+n-1) (mnsd).
void mean_sd_of(Span<const float> x, int from, int n, float& m, float& sd);
// (x - m) / sd x target + add, single precision in that order; with an sd
// that is 0 or not a number the value is only moved: x - m + add.
float rescaled(float x, float m, float sd, float target, float add);

// ---------------------------------------------------------------------------
// Charts.

// The texts of one chart: title, axis labels and legends, each
// blank-padded to its length.
struct ChartText {
    Text title{60}, xlab{20}, ylab{20}, lega{36}, legb{36};
};
ChartText chart_text(std::string_view title, std::string_view xlab, std::string_view ylab,
                     std::string_view lega, std::string_view legb);
// Writes v right-justified under "(iW)" into t at columns col .. col+width-1.
void put_int(Text& t, int col, int width, int v);
// plot1 of ya and yb over the set's years under the texts t with the
// reference ref.
void plot_years(Ctx& c, const ChartText& t, Span<const float> ya, Span<const float> yb,
                Span<const float> ref, int wida, int widb, int widc);
// The same over n points from x = first.
void plot_points(Ctx& c, const ChartText& t, Span<const float> ya, Span<const float> yb, int n,
                 int first, Span<const float> ref, int wida, int widb, int widc);
// spaghetti of columns 1..nser of x over the set's years under the texts t.
void plot_columns(Ctx& c, const ChartText& t, const Mat<float>& x, Span<const float> ref,
                  int nser);
// The running RBAR legend: "Running RBAR (" and the window in columns 15-16
// (15-17 for 100 or more) followed by " Yrs)".
void rbar_legend(Text& t, int rbarwin);

// ---------------------------------------------------------------------------
// Stabilization steps of both chronologies.

// runbar over the indices in w.xwork, its table on unit 33 in the file named
// by suffix (quiet on retries).
void rbar_table(Ctx& c, std::string_view suffix);
// eps1 and eps2 of every year from its depth and the two RBARs of w.rbyear
// (runbar's "no RBAR" marker where the RBAR is that marker) and the 0.85
// line in ref. Returns the EPS chart's texts: those of the RBAR chart
// `rbar` with the EPS axis and legends.
ChartText eps_series(Ctx& c, const ChartText& rbar, Span<float> eps1, Span<float> eps2,
                     Span<float> ref);

// What one spline stabilization leaves for its chart and the log.
struct SplineStabilization {
    ChartText text;  // the texts of the chart of the spline
    int years = 0;   // the spline's stiffness in years (a percentage resolved)
};
// One spline stabilization of the chronology chron by splstab: absdev its
// absolute deviations, curve their spline, out the stabilized chronology
// (chron itself when splstab is 0), ref 0; the chart of the spline goes
// under the given title.
SplineStabilization spline_stabilize(Ctx& c, Span<const float> chron, std::string_view title,
                                     Span<float> absdev, Span<float> curve, Span<float> out,
                                     Span<float> ref);
// out moved to a mean of 1 over the years after nsingle (0 where it falls
// below 0); shown := chron; ref 1.
void recentre_stabilized(Ctx& c, Span<const float> chron, Span<float> out, Span<float> shown,
                         Span<float> ref);

// The test years nlowrep+1 .. nlowrep+ntest, and the years after nsingle.
inline int test_from(const Ctx& c) { return c.w.years.nlowrep + 1; }
inline int after_from(const Ctx& c) { return c.w.years.nsingle + 1; }

}  // namespace engine::detail
