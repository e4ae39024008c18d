// Internals of varnoch shared by its phases: the phases with what each
// reads and leaves, the work's private storage, the series loop over
// threads, and small helpers for names, files, labels and means.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/units.h"
#include "console/year_table.h"
#include "engine/unit_numbers.h"
#include "engine/varnoch.h"

namespace engine::detail {

using console::Mat;
using console::Span;
using console::Text;
using console::Vec;
using console::rmiss;

inline constexpr float noref = charts::noref;
inline constexpr float epsref = charts::epsref;

// The set as one call sees it: the series and the span of their years.
struct CallSet {
    Series& s;
    int IFY = 0, ILY = 0, NYR = 0, NS = 0;

    int first(int i) const { return s.iyrs(i, 1); }
    int last(int i) const { return s.iyrs(i, 2); }
    int len(int i) const { return console::years_of(s.iyrs, i); }
    int offset(int i) const { return s.iyrs(i, 1) - IFY; }  // calendar row of ring 0
};

// The years a chronology's means and tests run over: nsingle leading years
// of one series and nlowrep of low replication (this call's), ntest and
// nafter the years after them (the first pass's, kept for its retries).
struct Replication {
    int nsingle = 0, nlowrep = 0, ntest = 0, nafter = 0;
    int test_from() const { return nlowrep + 1; }
    int after_from() const { return nsingle + 1; }
};

// The running RBAR's window: runbar raises an even length by one and sets
// the overlap, which the signal-free RBAR takes over from the first one.
struct RbarWindow {
    int winlen = 0;
    int overlap = 0;
};

// What the call's results go out through: the charts and the result
// files' base name (series::file_base of the data file's name).
struct Output {
    Charts& ch;
    std::string base;
};

// ---------------------------------------------------------------------------
// The phases, in the order of a call. Each takes what it reads and fills or
// returns what it leaves; `m` lends the library storage and the worker pool.

// The set's span; a set with a year no series covers ends the run.
CallSet entry(Series& s);
// The mean segment length and mean tree age of every year (and nsamp, the
// depth robsum counts). Charted when `chart`.
void segment_means(const CallSet& set, bool chart, Work::YearTables& years, Vec<int>& nsamp,
                   Work::Impl& m, Charts& ch);
// Units 30-32 opened empty on the series files of a pass ("STD" the first,
// "SSF" the signal-free), each with the set's header line (unit 32 only
// with_index).
void open_series_files(std::string_view base, std::string_view pass, const Text& header,
                       int iresid, int ipower, bool with_index);

// The regional-curve pass: the curve of the measurements with the code of
// `curve` (a fall-back's code left in it), its chart and warning, and the
// questions. True when another regional-curve detrending is asked for.
// Fills rc (the curve, the first pair of the store, rctrunc, iplot).
bool regional_pass(const CallSet& set, const Options& o, CurveChoice& curve,
                   Work::RegionalStore& rc, Work::Impl& m, Charts& ch);
// Builds and fits the regional curve of x (column j series j in ring order:
// the measurements, or the signal-free series) with the regional-curve code
// `code` into rc.RC, rc.fRC, rc.nbio, rc.rcshift (rc.rctrunc read); returns
// the code the fit used (a fall-back's).
int fit_regional_curve(const CallSet& set, const Options& o, const Mat<float>& x, int code,
                       Work::RegionalStore& rc, Work::Impl& m);

// The first pass's curve and indices of every series, from the measurements
// in ring order (the fitted regional curve rc.fRC in regional runs): t.xwork
// (indices, ring order), t.sermean, t.optser and t.floorhit columns 1-2,
// t.rawfirst, t.crvfirst, t.indfirst; on a first pass the series files
// (units open) and kept.indsd.
void first_pass_series(const CallSet& set, const Options& o, CurveChoice curve,
                       const PassState& pass, const Work::RegionalStore& rc,
                       Work::SeriesTables& t, Work::Kept& kept, Work::Impl& m, Charts& ch);

// What the first chronology leaves for the iteration and the final phase.
struct FirstChronology {
    Replication rep;
    RbarWindow rbar;
    int splstab = 0;     // the spline stabilization as its dialogue left it
    CurveChoice curve;   // the raw-data average (0) replaced by the mean line (6)
};
// The first chronology: t.xwork moved to calendar rows, crnstd
// (and on a first pass crnstd0 and the kept first-pass values, crnzero the
// chronology), nsamp, crnssf, history.crnprev, the replication counts in
// years, t.sermean of the series that start the set; with the RBAR on
// (o.rbarwin) the RBAR table and years' runbar tables, crnstab column 1
// and the stabilization dialogue.
FirstChronology first_chronology(const CallSet& set, const Options& o, CurveChoice curve,
                                 const PassState& pass, Arrays& a, Work::SeriesTables& t,
                                 Work::YearTables& years, Work::Kept& kept,
                                 Work::History& history, const Output& out, Work::Impl& m);

// How the iteration ended.
struct IterationEnd {
    bool retry = false;  // a rejected iteration: the call ends for a retry
    int niter = 0;
    int nretry = 0;      // 0 ended normally; raised by a rejected iteration
    CurveChoice curve;   // the regional curve's code after its fall-backs
};
// The signal-free iteration, from the measurements (ring order), crnssf,
// history.crnprev, t.sermean and kept.indsd: per iteration the signal-free
// series files, t.xwork, t.indfinal, t.rawlast/crvlast/indlast, t.optser,
// t.floorhit (rc's curve, store and sfmat in regional runs), crnssf, the
// history (chronologies, differences, statistics, nretryend, converged),
// kept.mean0 and years.crnrbar column 1.
IterationEnd iterate(const CallSet& set, const Options& o, const Replication& rep,
                     CurveChoice curve, const PassState& pass, Arrays& a,
                     Work::SeriesTables& t, Work::YearTables& years, Work::Kept& kept,
                     Work::RegionalStore& rc, Work::History& history, const Output& out,
                     Work::Impl& m);

// The final phase: crnssf from t.indfinal, the regional-curve table or the
// comparison charts, the outcome lines, the final scaling of crnstd and
// crnssf, with the RBAR on the signal-free RBAR table, its stabilization
// and dialogue (splstab changed there), the final detrending and the
// stabilized chronologies' scaling; the summary charts (history rescaled
// after retries).
void finish(const CallSet& set, const Options& o, const Replication& rep, const IterationEnd& it,
            RbarWindow& rbar, int& splstab, Arrays& a, Work::SeriesTables& t,
            Work::YearTables& years, const Work::Kept& kept, Work::RegionalStore& rc,
            Work::History& history, const Output& out, Work::Impl& m);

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
    // The set-sized scratch the phases borrow: robsum's input for the
    // segment means and its weight summary.
    console::Mat<float> segwork, biwsum;
    int nyr_cap = 0, ns_cap = 0, len_cap = 0, age_cap = 0;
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
void for_each_series(Work::Impl& m, int ns, long long cells,
                     const std::function<void(int, Work::Scratch&)>& body);

// Every cell of x set to v, its columns shared out over the work's pool
// when there are enough of them to gain from it.
void fill_columns(Work::Impl& m, Mat<float>& x, float v);

// ---------------------------------------------------------------------------
// Names and files.

// The result file's name: the base name and suffix (at most 80 characters).
std::string result_name(std::string_view base, std::string_view suffix);
// Opens unit on the named file so that it starts empty (open, close with
// deletion, open again); a file that cannot be opened ends the run.
void open_empty(int unit, const std::string& name);
// Opens unit on the named file for writing from its start.
void open_rewrite(int unit, const std::string& name);
// The set's header line (hdr(1)) as one record.
void write_header_line(int unit, const Text& header);
// Series i of the set to a series file through the decadal writer (as ring widths);
// s lends the writer's texts.
void write_series(const CallSet& set, int unit, int i, Span<float> values, int n,
                  std::string_view tag, Work::Scratch& s);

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
void plot_years(Charts& ch, const CallSet& set, const ChartText& t, Span<const float> ya,
                Span<const float> yb, Span<const float> ref, int wida, int widb, int widc);
// The same over n points from x = first.
void plot_points(Charts& ch, const ChartText& t, Span<const float> ya, Span<const float> yb,
                 int n, int first, Span<const float> ref, int wida, int widb, int widc);
// spaghetti of columns 1..nser of x over the set's years under the texts t.
void plot_columns(Charts& ch, const CallSet& set, const ChartText& t, const Mat<float>& x,
                  Span<const float> ref, int nser);
// The running RBAR legend: "Running RBAR (" and the window in columns 15-16
// (15-17 for 100 or more) followed by " Yrs)".
void rbar_legend(Text& t, int rbarwin);

// ---------------------------------------------------------------------------
// Stabilization steps of both chronologies.

// The per-year scratch of one stabilization: the EPS pair, the absolute
// deviations, their spline, the stabilized chronology, a chronology shown
// beside it and the reference line.
struct StabilizationScratch {
    Vec<float> eps1{console::maxyrs, 0.0f}, eps2{console::maxyrs, 0.0f};
    Vec<float> absdev{console::maxyrs, 0.0f}, varcurve{console::maxyrs, 0.0f};
    Vec<float> stabout{console::maxyrs, 0.0f}, shown{console::maxyrs, 0.0f};
    Vec<float> ref{console::maxyrs, 0.0f};
};

// The running RBAR of one chronology: runbar over the indices x (calendar
// rows) with years.rbyear column 1 the depth and years.crnrbar column 1
// the chronology, its table on unit 33 in the file named by suffix;
// runbar's own lines unless quiet; when shown, the line `perform` first and
// the RBAR chart under `rbar` (its legend a gets the window) and the EPS
// chart after it (a retry repeats neither); stabilized := years.crnrbar
// column 3.
struct RunningRbar {
    const console::Format& perform;
    std::string_view suffix;
    ChartText rbar;
    int quiet = 0;
    bool shown = true;
};
void running_rbar(const CallSet& set, const RunningRbar& step, const Mat<float>& x,
                  RbarWindow& win, Work::YearTables& years, Span<float> stabilized,
                  StabilizationScratch& sc, const Output& out, Work::Impl& m);

// The spline stabilization of chron (a crnstab column) by splstab, its
// chart under `title` and recentred over the years after rep.nsingle. With
// `interactive` and splstab nonzero: the chart of the spline, the chart
// `compare` (RBAR only vs. detrended) and "Happy with this spline
// stabilization?", chron := the stabilized chronology, or another code
// asked for and the step again. With `log` the stabilization applied and
// a changed code go to the log. Returns the splstab the dialogue left.
struct SplineStabilizationStep {
    std::string_view title;
    ChartText compare;
    bool interactive = true;
    bool log = false;
};
int spline_stabilization(const CallSet& set, const SplineStabilizationStep& step,
                         Span<float> chron, const Vec<int>& nsamp, int splstab,
                         const Replication& rep, StabilizationScratch& sc, Charts& ch,
                         Work::Impl& m);

}  // namespace engine::detail
