// varnoch: the order of a call's phases, its working storage and the
// helpers its phases share.
#include "engine/varnoch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <string>
#include <thread>

#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "engine/detail.h"
#include "series/file_names.h"
#include "series/trrw.h"

namespace engine {

using namespace detail;

namespace {

// Below this many values a series loop runs on the calling thread alone:
// starting threads would cost more than it saves.
constexpr long long kSerialCells = 20000;

const console::Format fmt_a = console::Format::parse("(a)");
const console::Format fmt_i2 = console::Format::parse("(i2)");
const console::Format fmt_i3 = console::Format::parse("(i3)");
const console::Format fmt_i4 = console::Format::parse("(i4)");
const console::Format fmt_i5 = console::Format::parse("(i5)");

// A width other than 2, 3 or 4 falls through to the five-column format, so put_int fills five
// columns for any such width.
const console::Format& int_format(int width) {
    switch (width) {
        case 2: return fmt_i2;
        case 3: return fmt_i3;
        case 4: return fmt_i4;
        default: return fmt_i5;
    }
}

// Checks that the set and the arrays fit what the engine indexes; these
// are the caller's promises, so a breach names itself and ends the run.
[[noreturn]] void fail_call(const std::string& what) {
    console::stop("Error in sbr varnoch: " + what, true, console::kExitFatal);
}

// This runs before entry builds the CallSet, so the count is known to fit first. The table of
// years needs one row more than there are series, because row NS+1 holds the span of the set: 40
// series need 41 rows in iyrs but only 40 columns in xdata.
void check_series_count(const Series& s) {
    const int NS = s.NS;
    if (NS < 1 || NS + 1 > s.iyrs.rows() || NS > s.xdata.cols())
        fail_call("the number of series (" + std::to_string(NS) + ") is outside the arrays.");
}

// The size of segmean stands for every per-year vector that Work sizes once at maxyrs, so a longer
// span is refused here and not met as an index out of range in a later phase.
void check_call(const CallSet& c, const PassState& pass, const Work& w) {
    const int NS = c.NS;
    auto fail = fail_call;
    if (c.NYR < 1 || c.NYR > c.s.xdata.rows() || c.NYR > w.years.segmean.size())
        fail("the span of the set (" + std::to_string(c.NYR) + " years) is outside the arrays.");
    // A retry goes on from values that only a first pass leaves in Work::Kept, such as the
    // standard deviations of the indices and the first chronology. The caller must therefore hand
    // over the same Work for all calls on a set.
    if (pass.nretry > 0 && !w.kept.first_pass_done)
        fail("a retry call (nretry " + std::to_string(pass.nretry) +
             ") needs a first pass of the set before it.");
    if (c.s.pith.size() < NS || c.s.curvemin.size() < NS || c.s.ids.size() < NS ||
        c.s.lastuse.size() < NS)
        fail("the per-series arrays hold fewer than NS values.");
    // Each series must satisfy IFY <= first <= lastuse <= last <= ILY, so it has at least one
    // year. In a span of 1800 to 1990, a series from 1850 to 1950 may have a lastuse from 1850 to
    // 1950.
    for (int i = 1; i <= NS; ++i) {
        const int f = c.first(i), l = c.last(i), u = c.s.lastuse(i);
        if (f < c.IFY || l > c.ILY || l < f || u < f || u > l)
            fail("the years of series " + std::to_string(i) + " (" + std::to_string(f) + " to " +
                 std::to_string(l) + ", last used " + std::to_string(u) +
                 ") do not lie in the set's span.");
    }
}

class PlplotCharts final : public Charts {
public:
    void plot1(const charts::Plot1Args& a) override { charts::plot1(a); }
    void spaghetti(const charts::SpaghettiArgs& a) override { charts::spaghetti(a); }
    void linguine2(const charts::Linguine2Args& a) override { charts::linguine2(a); }
    void plt1(console::Span<const float> ya, console::Span<const float> yb, int i1, int i2,
              float rmiss, const console::Text& ctitle, int ioff) override {
        charts::plt1(ya, yb, i1, i2, rmiss, ctitle, ioff);
    }
    // The title is dropped here because the chart routine takes none; it stays in the interface
    // for other implementations of Charts.
    void plt2(const console::Mat<float>& xwork, int ns, const console::Mat<int>& iyrs,
              float rmiss, const console::Text& /*ctitle*/) override {
        charts::plt2(xwork, ns, iyrs, rmiss);
    }
    void plt3(const charts::Plt3Args& a) override { charts::plt3(a); }
    void plt4(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift,
              float rmiss) override {
        charts::plt4(rcstore, nbio, ncurve, rcshift, rmiss);
    }
    void plt5(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift,
              float rmiss) override {
        charts::plt5(rcstore, nbio, ncurve, rcshift, rmiss);
    }
};

}  // namespace

// ---------------------------------------------------------------------------

void Arrays::fit(int nyr) {
    // Only the rows are compared, and an array that is large enough keeps its contents. A retry on
    // the same set therefore still finds crnstd0 as the first pass left it, whereas a set with a
    // longer span starts from zeros.
    for (console::Mat<float>* m : {&crnstd, &crnstd0, &crnssf, &crnstab})
        if (m->rows() < nyr) m->resize(nyr, 2, 0.0f);
    if (nsamp.size() < nyr) nsamp.resize(nyr, 0);
}

Arrays::Arrays(int maxyrs) { fit(maxyrs); }

Charts& plplot_charts() {
    static PlplotCharts charts;  // stateless: only forwards to the chart routines
    return charts;
}

Work::Scratch::Scratch(int n)
    : y(n, 0.0f), curve(n, 0.0f), raw(n, 0.0f), crv(n, 0.0f), ind(n, 0.0f), sig(n, 0.0f),
      fit(n) {}

// robsum and rbar are built on the pool, so pool has to be declared before them in Impl: members
// are initialised in the order of their declaration, not in the order of this list.
Work::Impl::Impl(int threads)
    : pool(console::thread_count(threads)),
      robsum(pool),
      rbar(pool),
      scale(console::maxyrs, 0.0f),
      absd(console::maxyrs, 0.0f),
      sfwork(console::maxyrs, 0.0f) {
    // Scratch is made for the set's longest series when a loop first runs
    // on a thread (Work::prepare).
}

Work::Work(int threads) : impl(std::make_unique<Impl>(threads)) {
    kept.crnzero.resize(console::maxyrs, 0.0f);
    years.segmean.resize(console::maxyrs, 0.0f);
    years.agemean.resize(console::maxyrs, 0.0f);
    regional.RC.resize(console::maxyrs, console::rmiss);
    regional.fRC.resize(console::maxyrs, 0.0f);
    history.crnprev.resize(console::maxyrs, 0.0f);
    history.stathist.resize(maxiter, 4, 0.0f);
}

// The destructor is defined here and not in the header because unique_ptr can delete an Impl only
// where that type is complete.
Work::~Work() = default;

int Work::threads() const { return impl->pool.size(); }

namespace {

// The matrices of one value per year, series or ring, and what the series
// loop keeps per series.
void size_for_set(Work& w, int nyr, int ns, int maxlen) {
    Work::Impl& m = *w.impl;
    // Capacities only grow, each on its own, and all tables are then sized to the combined maxima.
    // After a set of 500 years and 40 series, one of 300 years and 60 series gives 500 by 60. The
    // resizing also touches kept.indsd, but a retry has the dimensions of its first pass and so
    // does not come here.
    m.nyr_cap = std::max(nyr, m.nyr_cap);
    m.ns_cap = std::max(ns, m.ns_cap);
    m.len_cap = std::max(maxlen, m.len_cap);
    const int R = m.len_cap, Y = m.nyr_cap, S = m.ns_cap;
    // The old scratch vectors may be too short for the new len_cap, so all are dropped. Only the
    // calling thread's is made again at once, since for_each_series relies on scratch[0] being
    // there; the others follow when a loop needs them.
    m.scratch.clear();
    m.scratch.push_back(std::make_unique<Work::Scratch>(R));
    w.series.sermean.resize(S, 0.0f);
    w.kept.indsd.resize(S, 0.0f);
    w.series.optser.resize(S, Work::maxiter + 2, 0);
    w.series.floorhit.resize(S, Work::maxiter + 2, 0);
    // The large matrices are allocated and filled each on a worker of its
    // own: touching their pages is most of this setup, and on one thread it
    // would hold up the run for as long as several series passes.
    const struct {
        Mat<float>* mat;
        int rows;
    } large[] = {{&w.series.rawfirst, R}, {&w.series.crvfirst, R}, {&w.series.indfirst, R}, {&w.series.rawlast, R},
                 {&w.series.crvlast, R},  {&w.series.indlast, R},  {&w.series.indfinal, Y}, {&w.series.xwork, Y},
                 {&w.impl->segwork, Y}};
    constexpr int nlarge = static_cast<int>(std::size(large));
    // The shared counter gives each matrix to exactly one task, so no two threads resize the same
    // one, and the work is finished however many of the tasks really run side by side.
    std::atomic<int> next{0};
    m.pool.run(nlarge, [&](int) {
        for (int k = next.fetch_add(1); k < nlarge; k = next.fetch_add(1))
            large[k].mat->resize(large[k].rows, S, console::rmiss);
    });
    w.years.crnrbar.resize(Y, 3, 0.0f);
    w.years.rbseg.resize(Y, 7, 0.0f);
    w.years.rbyear.resize(Y, 5, 0.0f);
    w.history.crnhist.resize(Y, Work::maxiter, 0.0f);
    w.impl->biwsum.resize(Y, 4, console::rmiss);
    w.history.diffhist.resize(Y, Work::maxiter + 1, 0.0f);
    w.history.histsmooth.resize(Y, Work::maxiter + 1, 0.0f);
    // The per-series slots are all made here, before any loop runs, so that threads can fill
    // different slots at the same time without a vector being reallocated under them.
    m.output.resize(static_cast<std::size_t>(S));
    for (auto& u : m.unit_output) u.resize(static_cast<std::size_t>(S));
    m.failure.resize(static_cast<std::size_t>(S));
    // One flag more than there are series, so that the flags can be indexed from 1 like the
    // series; slot 0 is never waited for.
    m.done = std::make_unique<std::atomic<char>[]>(static_cast<std::size_t>(S) + 1);
}

}  // namespace

void Work::prepare(int nyr, int ns, int maxlen, int maxage) {
    Impl& m = *impl;
    if (nyr > m.nyr_cap || ns > m.ns_cap || maxlen > m.len_cap) size_for_set(*this, nyr, ns, maxlen);
    // The age capacity is kept apart from the others because only regional calls pass a maxage
    // above 0. The store can thus be enlarged without touching the series tables.
    if (maxage > m.age_cap) {
        m.age_cap = maxage;
        regional.rcstore.resize(m.age_cap, 2 * maxpairs, console::rmiss);
    }
    // Only the regional curve keeps every signal-free series whole.
    Mat<float>& sfmat = regional.sfmat;
    // The test looks at sfmat's own size, because calls without a regional curve may have raised
    // len_cap and ns_cap while sfmat stayed empty or small.
    if (maxage > 0 && (sfmat.rows() < m.len_cap || sfmat.cols() < m.ns_cap))
        sfmat.resize(m.len_cap, m.ns_cap, console::rmiss);
}


// ---------------------------------------------------------------------------

Outcome varnoch(Series& series, Arrays& arr, const Options& opt, const PassState& run,
                Work& work, Charts& charts) {
    check_series_count(series);
    const CallSet set = entry(series);
    check_call(set, run, work);
    int maxlen = 1, maxage = 0;
    for (int i = 1; i <= set.NS; ++i) maxlen = std::max(maxlen, set.len(i));
    // The regional curve's store has a row per biological age (pith offset
    // and rings); the curve itself refuses ages beyond the capacity.
    if (opt.iopt.is_regional())
        for (int i = 1; i <= set.NS; ++i)
            maxage = std::max(maxage, std::clamp(series.pith(i) + set.len(i), 1, console::maxyrs));
    arr.fit(set.NYR);
    work.prepare(set.NYR, set.NS, maxlen, maxage);
    // The store is reused from call to call, so the curve pairs of the call before are wiped and
    // the count restarted, or they would mix with this call's.
    work.regional.rcstore.fill(rmiss);
    work.regional.ncurve = 0;
    Work::Impl& m = *work.impl;

    // The outcome starts as a copy of what came in, so a call that ends early still reports usable
    // options. The phases below then overwrite what they change.
    Outcome result{.nretry = run.nretry,
                   .iopt = opt.iopt,
                   .splstab = opt.splstab,
                   .rbarwin = opt.rbarwin};
    segment_means(set, opt.rcsflag == 0 && run.nretry == 0, work.years, arr.nsamp, m, charts);
    const Output out{.ch = charts, .base = series::file_base(series.fname)};
    // The index file exists only when the call began with a curve (the
    // raw-data average has no indices of its own).
    if (run.nretry == 0)
        open_series_files(out.base, "STD", series.hdr(1), opt.iresid, opt.ipower,
                          !opt.iopt.is_raw_average());
    // When this pass asks for a new choice, the call ends before any series is fitted.
    // result.nretry is then still the incoming value and says nothing about convergence.
    if (opt.iopt.is_regional() &&
        regional_pass(set, opt, result.iopt, work.regional, m, charts)) {
        result.new_regional_choice = true;
        return result;
    }
    first_pass_series(set, opt, result.iopt, run, work.regional, work.series, work.kept, m,
                      charts);
    const FirstChronology first =
        first_chronology(set, opt, result.iopt, run, arr, work.series, work.years, work.kept,
                         work.history, out, m);
    result.splstab = first.splstab;
    result.rbarwin = first.rbar.winlen;
    const IterationEnd it = iterate(set, opt, first.rep, first.curve, run, arr, work.series,
                                    work.years, work.kept, work.regional, work.history, out, m);
    result.niter = it.niter;
    result.nretry = it.nretry;
    result.iopt = it.curve;
    // A rejected iteration skips the final phase. splstab and rbarwin already hold what the first
    // chronology's dialogue left, so the caller can carry them into the next call.
    if (it.retry) return result;
    // A copy, because first is const while the final phase may change the window; the window
    // reported is read from this copy afterwards.
    RbarWindow rbar = first.rbar;
    finish(set, opt, first.rep, it, rbar, result.splstab, arr, work.series, work.years,
           work.kept, work.regional, work.history, out, m);
    result.rbarwin = rbar.winlen;
    return result;
}

// ---------------------------------------------------------------------------

namespace detail {

// Runs body once for each series, on one thread or several, with console lines and file records
// coming out in series order either way. Bodies for different series may run at the same time, so
// a body may write only to its own series' data and to the Scratch it is given. cells is an
// estimate of the work and only decides whether threads are used.
void for_each_series(Work::Impl& m, int ns, long long cells,
                     const std::function<void(int, Work::Scratch&)>& body) {
    // 40 series of 150 values make 6000 cells and stay on the calling thread; 200 such series make
    // 30000 and use the pool, with never more threads than series.
    const int nthreads = cells < kSerialCells ? 1 : std::min(m.pool.size(), ns);
    // Missing scratch is made before the tasks start, because the vector must not grow while the
    // threads index it.
    while (static_cast<int>(m.scratch.size()) < nthreads)
        m.scratch.push_back(std::make_unique<Work::Scratch>(m.len_cap));
    // With one thread nothing is captured: output goes straight to the console and the units, and
    // an exception leaves the loop directly.
    if (nthreads <= 1) {
        Work::Scratch& s = *m.scratch[0];
        for (int i = 1; i <= ns; ++i) {
            body(i, s);
            console::yield();
        }
        return;
    }

    // Series are handed out in order; the calling thread hands their
    // console lines and records on in order, computing the next series
    // itself while the one it waits for is still being computed elsewhere.
    std::atomic<int> next{1};
    std::atomic<bool> abandon{false};
    std::atomic<char>* done = m.done.get();
    for (int i = 0; i <= ns; ++i) done[i].store(0, std::memory_order_relaxed);
    auto store = [&](auto& v, int i) -> auto& { return v[static_cast<std::size_t>(i - 1)]; };

    auto run_one = [&](int i, Work::Scratch& s) {
        console::CapturedOutput& out = store(m.output, i);
        out.clear();
        for (auto& u : m.unit_output) store(u, i).clear();
        m.failure[static_cast<std::size_t>(i - 1)] = nullptr;
        {
            console::ThreadCapture capture(out);
            console::UnitCapture c30(iomeas, store(m.unit_output[0], i));
            console::UnitCapture c31(iocurv, store(m.unit_output[1], i));
            console::UnitCapture c32(ioindx, store(m.unit_output[2], i));
            try {
                body(i, s);
            } catch (...) {
                // The exception is kept, not thrown on the worker, and is raised again on the
                // calling thread when this series' turn comes. Output of the earlier series, and
                // this one's up to the failure, is therefore still handed on first.
                m.failure[static_cast<std::size_t>(i - 1)] = std::current_exception();
                abandon.store(true, std::memory_order_relaxed);
            }
        }
        // The release store pairs with the acquire load in in_order: once the flag is seen, the
        // series' results, captured output and failure slot are visible too.
        done[i].store(1, std::memory_order_release);
    };
    auto worker = [&](int t) {
        Work::Scratch& s = *m.scratch[static_cast<std::size_t>(t)];
        for (;;) {
            // The flag is tested only before a number is claimed, and a claimed series is always
            // run. As numbers are claimed in order, every series before a failed one gets its done
            // flag, and in_order cannot wait for one that nobody computes.
            if (abandon.load(std::memory_order_relaxed)) return;
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i > ns) return;
            run_one(i, s);
        }
    };

    // Task 0, the calling thread, hands the output on in series order; the
    // others compute series until none is left (or a failure abandons the
    // loop).
    auto in_order = [&] {
        Work::Scratch& mine = *m.scratch[0];
        const int units[3] = {iomeas, iocurv, ioindx};
        for (int i = 1; i <= ns; ++i) {
            // While series 5 is still being computed elsewhere and the next free number is 9, the
            // calling thread computes 9 and then looks at 5 again. Once no number is left it only
            // yields.
            while (done[i].load(std::memory_order_acquire) == 0) {
                const int k = next.fetch_add(1, std::memory_order_relaxed);
                if (k <= ns)
                    run_one(k, mine);
                else
                    std::this_thread::yield();
            }
            store(m.output, i).replay();
            for (int u = 0; u < 3; ++u) {
                console::RecordBlock& b = store(m.unit_output[static_cast<std::size_t>(u)], i);
                console::unit(units[u]).put_block(b);
                b.clear();
            }
            if (auto e = m.failure[static_cast<std::size_t>(i - 1)]) std::rethrow_exception(e);
            console::yield();
        }
    };
    m.pool.run(nthreads, [&](int t) {
        if (t > 0) return worker(t);
        struct Abandon {
            std::atomic<bool>& flag;
            ~Abandon() { flag.store(true); }  // however the loop ends, the others stop
        } abandon_on_exit{abandon};
        in_order();
    });
}

void fill_columns(Work::Impl& m, Mat<float>& x, float v) {
    const long long cells = static_cast<long long>(x.rows()) * x.cols();
    // Tasks of a quarter million cells or more, a column at the least.
    const int workers =
        static_cast<int>(std::min<long long>({m.pool.size(), x.cols(), cells >> 18}));
    if (workers <= 1) {
        x.fill(v);
        return;
    }
    // Columns taken in runs from a counter, so that any task can finish them.
    const int run = (x.cols() + 4 * workers - 1) / (4 * workers);
    std::atomic<int> next{0};
    m.pool.run(workers, [&](int) {
        for (int k = next.fetch_add(1); k * run < x.cols(); k = next.fetch_add(1))
            for (int j = k * run + 1; j <= std::min(x.cols(), (k + 1) * run); ++j) x.col(j).fill(v);
    });
}

std::string result_name(std::string_view base, std::string_view suffix) {
    // Built in a text of 80 characters, as long as a result file's name gets.
    const Text name(80, std::string(base) + std::string(suffix));
    return std::string(name.trimmed());
}

void open_empty(int unit, const std::string& name) {
    console::open_result_file(unit, name);
    console::unit(unit).close(false);
    console::open_result_file(unit, name);
}

void open_rewrite(int unit, const std::string& name) { console::open_result_file(unit, name); }

void write_header_line(int unit, const Text& header) {
    (void)console::write(unit, fmt_a, {header});
}

// The identifier and title texts are borrowed from s, so s must be the running thread's own
// scratch. The year and count are copied to locals, which leaves the set's values out of trrw's
// reach.
void write_series(const CallSet& set, int unit, int i, Span<float> values, int n,
                  std::string_view tag, Work::Scratch& s) {
    s.id = set.s.ids(i).str();
    int fyr = set.first(i);
    int count = n;
    int nsread = 0;
    series::TrrwArgs t{.id = s.id,
                       .fyr = fyr,
                       .n = count,
                       .x = values,
                       .nsamp = {},
                       .nsread = nsread,
                       .iunit = unit,
                       .iolog = 0,
                       .rwmode = series::TrrwMode::write_widths,
                       .title = s.title,
                       .rwtag = tag,
                       .hdr = set.s.hdr};
    (void)series::trrw(t);
}

// Averages the n values starting at position from (1-based). An empty range gives 0 without
// calling mnsd.
float mean_of(Span<const float> x, int from, int n) {
    if (n < 1) return 0.0f;
    float m = 0.0f, sd = 0.0f;
    stats::mnsd(x.sub(from, n), n, m, sd);
    return m;
}

void mean_sd_of(Span<const float> x, int from, int n, float& m, float& sd) {
    if (n < 1) {
        m = 0.0f;
        sd = 0.0f;
        return;
    }
    stats::mnsd(x.sub(from, n), n, m, sd);
}

// Moves x from mean m and deviation sd to mean add and deviation target: x 1.3 with m 1.0, sd 0.2,
// target 0.3 and add 1.0 gives 1.45. The negated test also catches a NaN; with a zero, negative or
// non-finite sd the value is only shifted, here to 1.3, so nothing is divided by it.
float rescaled(float x, float m, float sd, float target, float add) {
    if (!(sd > 0.0f) || !std::isfinite(sd)) return x - m + add;
    return (x - m) / sd * target + add;
}

ChartText chart_text(std::string_view title, std::string_view xlab, std::string_view ylab,
                     std::string_view lega, std::string_view legb) {
    ChartText t;
    t.title = title;
    t.xlab = xlab;
    t.ylab = ylab;
    t.lega = lega;
    t.legb = legb;
    return t;
}

void put_int(Text& t, int col, int width, int v) {
    std::string field;
    (void)console::write_string(field, int_format(width), {v});
    t.put(col, field);
}

void plot_points(Charts& ch, const ChartText& t, Span<const float> ya, Span<const float> yb,
                 int n, int first, Span<const float> ref, int wida, int widb, int widc) {
    const charts::Plot1Args p{.ya = ya,
                              .yb = yb,
                              .n = n,
                              .iyr1 = first,
                              .xlab = t.xlab,
                              .ylab = t.ylab,
                              .ctitle = t.title,
                              .yc = ref,
                              .lega = t.lega,
                              .legb = t.legb,
                              .wida = wida,
                              .widb = widb,
                              .widc = widc};
    ch.plot1(p);
}

// The arrays must start at the set's first year, since row 1 is drawn at IFY and NYR values are
// taken.
void plot_years(Charts& ch, const CallSet& set, const ChartText& t, Span<const float> ya,
                Span<const float> yb, Span<const float> ref, int wida, int widb, int widc) {
    plot_points(ch, t, ya, yb, set.NYR, set.IFY, ref, wida, widb, widc);
}

void plot_columns(Charts& ch, const CallSet& set, const ChartText& t, const Mat<float>& x,
                  Span<const float> ref, int nser) {
    const charts::SpaghettiArgs sp{.x = x,
                                   .yref = ref,
                                   .n = set.NYR,
                                   .nser = nser,
                                   .iyr1 = set.IFY,
                                   .xlab = t.xlab,
                                   .ylab = t.ylab,
                                   .ctitle = t.title,
                                   .lega = t.lega,
                                   .legb = t.legb};
    ch.spaghetti(sp);
}

// The opening text is 14 characters long, so the number starts in column 15 and the closing text
// follows in column 17 or 18, by its digits. A window of 51 reads "Running RBAR (51 Yrs)"; using
// the three-digit width for it would leave a gap after the bracket.
void rbar_legend(Text& t, int rbarwin) {
    t = "Running RBAR (";
    if (rbarwin >= 100) {
        put_int(t, 15, 3, rbarwin);
        t.put(18, " Yrs)");
    } else {
        put_int(t, 15, 2, rbarwin);
        t.put(17, " Yrs)");
    }
}

}  // namespace detail
}  // namespace engine
