// The signal-free standardization engine, varnoch.
//
// One call takes the prepared series set and the chosen options through a
// whole standardization pass:
//   1. mean segment length and mean tree age of every year (chart);
//   2. the first-pass ("_STD_") series, curve and index files, on first
//      passes (nretry 0) only;
//   3. regional-curve runs: the regional curve, its chart and questions
//      ("Different RCS detrending?" may end the call with a new
//      regional-curve choice asked for);
//   4. the first-pass curve and indices of every series;
//   5. the move of the indices to calendar rows, the first chronology, its
//      depth counts and its variance stabilization (running RBAR,
//      "_Std_RBAR.txt" or "_Raw_RBAR.txt", the spline-stabilization
//      dialogue);
//   6. the signal-free iteration: new curves fitted to the signal-free
//      series, the "_SSF_" files rewritten and one convergence line logged
//      per iteration, until the chosen statistic is no larger than convtest,
//      after the 100th iteration or on a statistic that is not a number;
//      from iteration 7 on a rising statistic ends the call with nretry
//      raised (the main program calls again with a larger constant), the
//      eleventh time the engine gives up and finishes;
//   7. the final chronology, the regional-curve table "_RCScurves.txt", the
//      outcome lines, the final scaling, the signal-free running RBAR
//      ("_Ssf_RBAR.txt") and stabilization, the final spline detrending
//      question, and the summary charts.
// The options are read as they are; what a call changes comes back in its
// Outcome: the caller reads new_regional_choice first (repeat with a new
// regional-curve choice), then nretry (1 to 10: repeat with addconst =
// 0.1 nretry and the outcome's curve choice iopt; 0 or 11: the chronologies
// are final).
//
// Files are named after the data file: fname up to its first "." (or the
// whole name) followed by a fixed suffix, in the current folder, on the
// units 30, 31, 32 (series files), 33 (RBAR tables) and 70 (regional-curve
// table). The convergence table and the outcome lines go to the log, unit 9,
// which the caller keeps open. A file that cannot be opened or written ends
// the run (console::stop) with a message naming it.
//
// Arrays are 1-based; rows of year-indexed arrays are years of the set from
// IFY = iyrs(NS+1, 1); series columns follow the set's order. Measurements,
// curves, indices and chronologies are single precision.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "charts/generic.h"
#include "charts/index_power_scatter.h"
#include "charts/regional.h"
#include "console/arrays.h"
#include "console/capacity.h"
#include "console/console.h"
#include "console/text.h"
#include "engine/options.h"
#include "stats/curvefits.h"
#include "stats/rbar.h"
#include "stats/rcurve.h"
#include "stats/robust.h"
#include "stats/spline.h"
#include "stats/stabilize.h"

namespace engine {

// ---------------------------------------------------------------------------
// What a call works on: the series set, the arrays whose results the caller
// reads, the options (engine/options.h), the retry state and the working
// storage.

// The series set as the main program hands it over.
struct Series {
    const console::Mat<float>& xdata;           // column j series j from row 1 (ring
                                                // order, addconst included)
    int NS;                                     // number of series
    const console::Mat<int>& iyrs;              // first, last year, number of values;
                                                // row NS+1: IFY, ILY, span
                                                // (console/year_table.h)
    const console::Vec<int>& lastuse;           // last year of each series its
                                                // iteration curves are fitted to
    const console::Vec<console::Text>& ids;     // identifiers (8)
    console::Vec<console::Text>& hdr;           // header lines (100); line 1 heads the
                                                // series files
    const console::Vec<int>& pith;              // pith offsets (regional curve)
    int usepith;                                // 1: the offsets were read from a file
    const console::Vec<float>& curvemin;        // lower bound of each series' curve
    const console::Text& fname;                 // the typed data-file name
};

// The arrays the main program owns, the engine fills and the main program
// reads after the last call (the result files are made of them). Default-
// built they are empty, and a call sizes them to its set (one row per year
// of the span) when they are smaller; arrays the caller sized larger are
// used as they are.
struct Arrays {
    Arrays() = default;
    // Rows for maxyrs years.
    explicit Arrays(int maxyrs);
    // Makes every array hold nyr years: an array that is smaller is sized
    // afresh (0 in every cell).
    void fit(int nyr);

    console::Mat<float> crnstd;   // first chronology (mean, scale), rows 1..NYR
    console::Mat<float> crnstd0;  // crnstd as computed on the last first pass
    console::Mat<float> crnssf;   // signal-free chronology (mean, scale)
    console::Mat<float> crnstab;  // stabilized first (1) and signal-free (2)
    console::Vec<int> nsamp;      // sample depth of every year
};

// Retries that may follow one first pass: the eleventh rejected iteration
// gives up (nretry 11) and the call finishes with what it has.
inline constexpr int max_retries = 10;

// The state of the retry loop around the engine, as the caller hands it to
// a call.
struct PassState {
    int nretry = 0;          // 0 a first pass; 1..10 the retry after as many rejected
                             // iterations
    float addconst = 0.0f;   // constant the caller added to every value
};

// What a call reports besides its arrays and files: what the caller needs to
// decide on the next call and the options the call's own dialogue changed.
struct Outcome {
    // "Different RCS detrending?" answered true: the call ended there, and
    // the caller asks for a new regional-curve choice.
    bool new_regional_choice = false;
    // 0 the chronologies are final; 1..10 a rejected iteration, call again
    // with addconst 0.1 nretry; 11 given up after ten retries, final.
    int nretry = 0;
    int niter = 0;  // iterations of the call
    // The curve the call ended with: the raw-data average (0) replaced by
    // the mean line (6) of its signal-free curves, a regional-curve code as
    // its fall-backs left it. A retry call goes on with it.
    CurveChoice iopt;
    int splstab = 0;  // the spline stabilization as the stabilization dialogue left it
    int rbarwin = 0;  // the running-RBAR window (an even one raised by 1)
};

// ---------------------------------------------------------------------------
// The charts the engine draws. The default draws them through PLplot
// (charts/); tests put a recorder in its place.
class Charts {
public:
    virtual ~Charts() = default;
    virtual void plot1(const charts::Plot1Args& a) = 0;
    virtual void spaghetti(const charts::SpaghettiArgs& a) = 0;
    virtual void linguine2(const charts::Linguine2Args& a) = 0;
    virtual void plt1(console::Span<const float> ya, console::Span<const float> yb, int i1,
                      int i2, float rmiss, const console::Text& ctitle, int ioff) = 0;
    virtual void plt2(const console::Mat<float>& xwork, int ns, const console::Mat<int>& iyrs,
                      float rmiss, const console::Text& ctitle) = 0;
    virtual void plt3(const charts::Plt3Args& a) = 0;
    virtual void plt4(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift,
                      float rmiss) = 0;
    virtual void plt5(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift,
                      float rmiss) = 0;
};

// The charts on the screen, with the plot options menu.
Charts& plplot_charts();

// ---------------------------------------------------------------------------
// Working storage, owned by the caller for the whole run and handed to every
// call, in parts by how long what they hold lives. Vectors of one value per
// year are sized at construction; the matrices of one value per year, series
// or biological age are sized at a call for its set (span, count, longest
// series, oldest ring) and reused while later sets fit them.
struct Work {
    // threads 0: as many as the machine offers (at most 16); 1: one thread.
    // Results and console output do not depend on it.
    explicit Work(int threads = 0);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    static constexpr int maxpairs = 100;  // regional-curve pairs the store holds
    static constexpr int maxiter = 100;   // iterations of one call

    // What one call leaves for the next: a first pass's values for the
    // retry calls after it, and mean0 as the last iteration left it.
    struct Kept {
        bool first_pass_done = false;  // a call with nretry 0 formed its first chronology
        int ntest = 0;    // the years after the low-replication start
        int nafter = 0;   // the years after the single-series start
        float mean0 = 0.0f;  // the first chronology's mean, then that of each iteration's
        float mean1 = 0.0f;  // the first chronology's mean after the single-series start
        // The first chronology as the first pass left it: iteration 0 of the
        // history of every call after it.
        console::Vec<float> crnzero;
        console::Vec<float> indsd;    // sd of each series' first-pass indices
    } kept;

    // The series tables of a call: column j series j.
    struct SeriesTables {
        console::Vec<float> sermean;    // mean of each series' values
        console::Mat<int> optser;       // (series, 102) curve code per series and pass
        console::Mat<int> floorhit;     // (series, 102) series number when the floor hit
        console::Mat<float> rawfirst, crvfirst, indfirst;  // first pass, ring order
        console::Mat<float> rawlast, crvlast, indlast;     // last iteration, ring order
        console::Mat<float> xwork;      // (years, series) indices (ring order, then calendar
                                        // rows); rmiss outside each series' years
        console::Mat<float> indfinal;   // indices of the iteration, calendar rows
    } series;

    // The year tables of a call's chronologies.
    struct YearTables {
        console::Vec<float> segmean, agemean;  // mean segment length, mean tree age per year
        int nsingle = 0;  // leading years of one series
        int nlowrep = 0;  // leading years of low replication
        console::Mat<float> crnrbar;    // runbar's chronology table (years, 3)
        console::Mat<float> rbseg;      // runbar's per-window table (years, 7)
        console::Mat<float> rbyear;     // runbar's per-year table (years, 5)
    } years;

    // The regional-curve store of a call.
    struct RegionalStore {
        console::Vec<float> RC;         // the regional curve by biological age
        console::Vec<float> fRC;        // its fitted curve, by biological age
        int nbio = 0;
        int rcshift = 0;
        int rctrunc = 0;
        int iplot = 0;                  // 1: chart every iteration's curves and series
        console::Mat<float> rcstore;    // (ages, 2 x 100): pair c in columns 2c-1, 2c
        int ncurve = 0;                 // pairs stored
        bool full_noted = false;        // the store's full note was written
        console::Mat<float> sfmat;      // signal-free series, ring order
    } regional;

    // The iteration history of a call.
    struct History {
        // (years, 100) the chronology of iteration k = 1..100 in column k
        // (iteration 0 is the first pass's, Kept::crnzero).
        console::Mat<float> crnhist;
        float& hist(int i, int k) { return crnhist(i, k); }
        float hist(int i, int k) const { return crnhist(i, k); }
        console::Vec<float> crnprev;    // the chronology before this iteration's
        console::Mat<float> diffhist;   // (years, 101) difference of iteration k
        console::Mat<float> stathist;   // (100, 4) the four statistics per iteration
        console::Mat<float> histsmooth; // (years, 101) the splined chronology of iteration k-1
        int nretryend = 0;              // nretry as the loop ended
        bool converged = false;         // the loop ended with its statistic at the threshold
    } history;

    // Library storage, per-thread series scratch and the scratch vectors
    // the phases borrow.
    struct Scratch;
    struct Impl;
    std::unique_ptr<Impl> impl;

    // Sizes the matrices for nyr years, ns series, a longest series of
    // maxlen values and biological ages up to maxage (0: a call without the
    // regional curve, which needs neither the age store nor sfmat); no
    // allocation when they fit.
    void prepare(int nyr, int ns, int maxlen, int maxage);
    int threads() const;
};

// One pass of the engine (see the top of this file).
Outcome varnoch(Series& set, Arrays& arr, const Options& opt, const PassState& run, Work& work,
                Charts& charts = plplot_charts());

}  // namespace engine
