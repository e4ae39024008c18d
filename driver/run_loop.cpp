/*
 * Runs the signal-free engine until its chronologies are final, then writes the result files.
 * prepare_call rebuilds the input from in.xsave and run.nretry, the engine is called on it, and
 * apply_outcome turns the outcome into the next step, storing what the next call needs in in.opt
 * and st.run. Retries loop inside run_engine_passes; a request for the regional-curve menu goes
 * back to run_and_write_results, which runs the menu and starts the passes again. One
 * RunLoopStorage must serve all passes, because the engine relies on its arrays and working
 * storage from one call to the next.
 */
#include "driver/run_loop.h"

#include <memory>

#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "stats/rcurve.h"

namespace driver {

using console::Format;

namespace {

const Format f_power_applied =
    Format::parse("(/1x,'THE SERIES HAVE HAD ADAPTIVE POWER TRANSFORMATIONS APPLIED')");
const Format f_constant_first =
    Format::parse("(/1x,'CONSTANT ADDED TO ALL MEASUREMENTS TO AID CONVERGENCE(?): ',t63,f8.3)");
const Format f_constant_retry =
    Format::parse("(1x,'CONSTANT ADDED TO ALL MEASUREMENTS TO AID CONVERGENCE(?): ',t63,f8.3)");
const Format f_mean_power =
    Format::parse("(1x,'THE MEAN ADAPTIVE POWER TRANSFORM POWER APPLIED IS: ',t63,f8.3)");
const Format f_begin = Format::parse("(/1x,'OKAY, LET US BEGIN:')");

class SignalFreeEngine final : public EngineCaller {
public:
    engine::Outcome call(engine::Series& set, engine::Arrays& arr, const engine::Options& opt,
                         const engine::PassState& run, engine::Work& work) override {
        return engine::varnoch(set, arr, opt, run, work);
    }
};

// Steps before a call: the series with the constant, the curve floors, the
// power transformation, the report of the constant and the last years to use.
void prepare_call(RunLoopInput& in, RunLoopStorage& st) {
    const engine::Options& o = in.opt;
    engine::PassState& run = st.run;
    series::SeriesSet& s = in.set;
    const int NS = s.NS;
    run.addconst = static_cast<float>(run.nretry) * retry_constant;
    for (int j = 1; j <= NS; ++j) {
        const int n = console::years_of(s.iyrs, j);
        // Starting from xsave keeps the constants and power transformations of earlier passes from
        // piling up: with nretry 3 a value of 1.20 goes in as 1.50, not as 1.20 + 0.1 + 0.2 + 0.3.
        for (int i = 1; i <= n; ++i) s.xdata(i, j) = in.xsave(i, j) + run.addconst;
        st.curvemin(j) = stats::curve_floor;
    }

    // nretry is 0 on the very first call and again after a new regional-curve choice, so the
    // opening lines are written anew for each such start.
    const bool first_pass = run.nretry == 0;
    if (o.ipower != 0) {
        if (first_pass) console::write(iolog, f_power_applied);
        // Has to follow the loop that adds the constant, since it works on s.xdata, and precede
        // the report below, which prints st.meanpow.
        series::slpt1(s.xdata, s.iyrs, NS, st.meanpow, run.nretry, st.power,
                      st.level_spread_chart);
    }

    const Format& constant = first_pass ? f_constant_first : f_constant_retry;
    console::write(constant, {run.addconst});
    console::write(iolog, constant, {run.addconst});
    if (o.ipower != 0) console::write(iolog, f_mean_power, {st.meanpow});
    if (first_pass) console::write(f_begin);

    for (int j = 1; j <= NS; ++j) st.lastuse(j) = s.iyrs(j, 2);
    st.arrays.fit(console::years_of(s.iyrs, NS + 1));
}

}  // namespace

EngineCaller& signal_free_engine() {
    static SignalFreeEngine e;  // stateless: only forwards to varnoch
    return e;
}

RunLoopStorage::RunLoopStorage() = default;

LoopEnd apply_outcome(const engine::Outcome& out, engine::Options& opt, engine::PassState& run) {
    opt.splstab = out.splstab;
    opt.rbarwin = out.rbarwin;
    opt.rcsflag = out.new_regional_choice ? 1 : 0;
    if (out.new_regional_choice) {
        run.nretry = 0;
        opt.iopt = engine::CurveChoice::regional(stats::RcsCode::age_spline);
        return LoopEnd::regional_menu;
    }
    run.nretry = out.nretry;
    if (out.nretry >= 1 && out.nretry <= max_retries) {
        opt.iopt = out.iopt;
        return LoopEnd::retry;
    }
    return LoopEnd::final;
}

LoopEnd run_engine_passes(RunLoopInput& in, RunLoopStorage& st, EngineCaller& engine) {
    series::SeriesSet& s = in.set;
    // No counter here bounds the loop: it ends because apply_outcome stops answering retry once
    // nretry leaves 1..max_retries, which relies on the engine raising the count it is given in
    // st.run.
    for (;;) {
        prepare_call(in, st);
        engine::Series set{.xdata = s.xdata,
                           .NS = s.NS,
                           .iyrs = s.iyrs,
                           .lastuse = st.lastuse,
                           .ids = s.ids,
                           .hdr = s.hdr,
                           .pith = s.pith,
                           .usepith = s.usepith,
                           .curvemin = st.curvemin,
                           .fname = in.fname};
        const engine::Outcome out = engine.call(set, st.arrays, in.opt, st.run, st.work);
        const LoopEnd end = apply_outcome(out, in.opt, st.run);
        if (end != LoopEnd::retry) return end;
    }
}

void run_and_write_results(RunLoopInput& in, RunLoopStorage& st, EngineCaller& engine) {
    const int NS = in.set.NS;
    const OptionContext ctx{in.fname, {NS, in.origin, in.set.iyrs.col(3)}, in.set.pith.span(),
                            in.set.usepith, in.median_segment};
    while (run_engine_passes(in, st, engine) == LoopEnd::regional_menu)
        (void)regional_curve_menu(in.opt, ctx);

    series::SeriesSet& s = in.set;
    engine::Arrays& a = st.arrays;
    // Row NS + 1 of iyrs holds the span of the whole set, after one row per series: with 40 series
    // it is row 41.
    const int ify = s.iyrs(NS + 1, 1);
    const int nyr = console::years_of(s.iyrs, NS + 1);
    // Built only after the loop, so iopt is the code that went into the last call: apply_outcome
    // leaves it alone on a final outcome even if the engine ended with another curve.
    ChronologyResults r{.crnstd0 = a.crnstd0,
                        .crnstd = a.crnstd,
                        .crnssf = a.crnssf,
                        .crnstab = a.crnstab,
                        .nsamp = a.nsamp,
                        .ify = ify,
                        .nyr = nyr,
                        .hdr = s.hdr,
                        .iopt = in.opt.iopt.code(),
                        .fname = in.fname,
                        .outname = st.outname,
                        .specin = st.specin,
                        .wvec = st.chron};
    write_result_files(r, st.spec, st.spectra_chart);
}

int standardize(ProgramState& program, DialogueState& dialogue) {
    auto st = std::make_unique<RunLoopStorage>();
    RunLoopInput in{program.set, dialogue.xsave, dialogue.opt, program.fname,
                    dialogue.origin.span(), dialogue.segstat(3)};
    run_and_write_results(in, *st, signal_free_engine());
    normal_termination(program.vertag);
    return console::kExitNormal;
}

}  // namespace driver
