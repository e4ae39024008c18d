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
    Options& o;
    RunState& r;
    Work& w;
    Charts& ch;
    int IFY = 0, ILY = 0, NYR = 0, NS = 0;

    int first(int i) const { return s.iyrs(i, 1); }
    int last(int i) const { return s.iyrs(i, 2); }
    int len(int i) const { return s.iyrs(i, 2) - s.iyrs(i, 1) + 1; }
    int offset(int i) const { return s.iyrs(i, 1) - IFY; }  // calendar row of ring 0
};

// What a phase leaves the call to do.
enum class Next { go_on, return_to_caller };

// ---------------------------------------------------------------------------
// The phases, in the order of a call.
void entry(Ctx& c);
void segment_means(Ctx& c);
void base_name(Ctx& c);
void open_first_pass_files(Ctx& c);
Next regional_pass(Ctx& c);
// Builds and fits the regional curve of x (column j series j in ring order:
// the measurements, or the signal-free series) with the regional-curve code
// `code` (rewritten by a fall-back of the fit): RC, fRC into seglen, nbio,
// rcshift.
void fit_regional_curve(Ctx& c, const Mat<float>& x, int& code);
void first_pass_series(Ctx& c);
void first_chronology(Ctx& c);
Next iterate(Ctx& c);
void finish(Ctx& c);

// ---------------------------------------------------------------------------
// Per-thread scratch of the series loop: one series' values, curve, the
// index inputs and outputs, and curvefits' storage.
}  // namespace engine::detail

namespace engine {

struct Work::Scratch {
    Scratch();
    console::Vec<float> y, curve, raw, crv, ind, sig;
    stats::CurvefitsWork fit;
    console::Text id{8}, title{100};  // the decadal writer's identifier and title
};

struct Work::Impl {
    explicit Impl(int threads);
    console::WorkerPool pool;  // the run's worker threads, lent to robsum and runbar
    int nthreads = 1;
    std::vector<std::unique_ptr<Scratch>> scratch;  // one per thread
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
    int nyr_cap = 0, ns_cap = 0, len_cap = 0;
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

// Sets title, axis labels and legends (each blank-padded to its length).
void labels(Ctx& c, std::string_view title, std::string_view xlab, std::string_view ylab,
            std::string_view lega, std::string_view legb);
// Writes v right-justified under "(iW)" into t at columns col .. col+width-1.
void put_int(Text& t, int col, int width, int v);
// plot1 of ya and yb over the set's years with the labels set and the
// reference ref.
void plot_years(Ctx& c, Span<const float> ya, Span<const float> yb, Span<const float> ref,
                int wida, int widb, int widc);
// The same over n points from x = first.
void plot_points(Ctx& c, Span<const float> ya, Span<const float> yb, int n, int first,
                 Span<const float> ref, int wida, int widb, int widc);
// The running RBAR legend: "Running RBAR (" and the window in columns 15-16
// (15-17 for 100 or more) followed by " Yrs)".
void rbar_legend(Text& t, int rbarwin);

// ---------------------------------------------------------------------------
// Stabilization steps of both chronologies.

// runbar over the indices in xwork, its table on unit 33 in the file named
// by suffix (quiet on retries).
void rbar_table(Ctx& c, std::string_view suffix);
// EPS1 and EPS2 of every year from its depth and the two RBARs (runbar's
// "no RBAR" marker where the RBAR is that marker), the 0.85 line in
// refline, and the EPS chart's labels over the RBAR chart's.
void eps_series(Ctx& c);
// One spline stabilization of crnstab column k by splstab: chartbuf the
// absolute deviations, seglen their spline, stabout the stabilized
// chronology (the column itself when splstab is 0), refline 0, and the
// labels of the chart of the spline under the given title.
void spline_stabilize(Ctx& c, int k, std::string_view title);
// stabout moved to a mean of 1 over the years after nsingle (0 where it
// falls below 0); chartbuf := crnstab column k; refline 1.
void recentre_stabilized(Ctx& c, int k);

// The test years nlowrep+1 .. nlowrep+ntest, and the years after nsingle.
inline int test_from(const Ctx& c) { return c.w.nlowrep + 1; }
inline int after_from(const Ctx& c) { return c.w.nsingle + 1; }

}  // namespace engine::detail
