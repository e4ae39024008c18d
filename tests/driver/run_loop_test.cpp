#include "driver/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/units.h"
#include "console/year_table.h"
#include "tests/series/series_fixture.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"

namespace {

using console::Mat;
using console::Text;

// One answer of the scripted engine: the outcome's new regional-curve
// choice (rcsflag 1), nretry and curve code (keep_iopt: the curve as it
// came, except 0, which becomes 6 as the engine does).
struct Reply {
    int rcsflag;
    int nretry;
    int iopt = keep_iopt;
    // Marks a reply that leaves the curve code alone. It lies far from the codes used here, which
    // include negative ones such as -2.
    static constexpr int keep_iopt = -9999;
};

// What one call was handed.
struct Seen {
    int rcsflag, nretry, iopt, splstab;
    float addconst;
    std::vector<float> series1;  // xdata column 1, its values
    std::vector<int> last_years; // lastuse
    std::vector<int> counts;     // iyrs column 3
    float curvemin1;
};

class ScriptedEngine final : public driver::EngineCaller {
public:
    // The replies are used in order, one per call.
    explicit ScriptedEngine(std::vector<Reply> replies) : replies_(std::move(replies)) {}
    // A reply computed from the call's nretry, for scripts of any length.
    explicit ScriptedEngine(int (*next_nretry)(int)) : next_(next_nretry) {}

    engine::Outcome call(engine::Series& set, engine::Arrays& arr, const engine::Options& opt,
                         const engine::PassState& run, engine::Work&) override {
        Seen s{opt.rcsflag, run.nretry, opt.iopt.code(), opt.splstab, run.addconst, {}, {}, {},
               set.curvemin(1)};
        const int n = console::years_of(set.iyrs, 1);
        for (int i = 1; i <= n; ++i) s.series1.push_back(set.xdata(i, 1));
        for (int j = 1; j <= set.NS; ++j) {
            s.last_years.push_back(set.lastuse(j));
            s.counts.push_back(set.iyrs(j, 3));
        }
        seen.push_back(s);
        engine::Outcome out;
        if (seen.size() >= 40u) {
            ADD_FAILURE() << "the loop does not end";
            return out;
        }

        out.iopt = opt.iopt.code() == 0 ? engine::CurveChoice::general(6) : opt.iopt;
        // The stabilization dialogue's choice: one more on every call.
        out.splstab = opt.splstab + 1;
        out.rbarwin = opt.rbarwin;
        if (next_) {
            out.nretry = next_(run.nretry);
        } else {
            if (seen.size() > replies_.size()) {
                ADD_FAILURE() << "more calls than the script holds";
                return out;
            }
            const Reply& r = replies_[seen.size() - 1];
            out.new_regional_choice = r.rcsflag != 0;
            out.nretry = r.nretry;
            if (r.iopt != Reply::keep_iopt) out.iopt = out.iopt.with_code(r.iopt);
        }
        // Chronologies of a run of the set's span, every year of depth 5.
        const int nyr = console::years_of(set.iyrs, set.NS + 1);
        for (int i = 1; i <= nyr; ++i) {
            arr.nsamp(i) = 5;
            arr.crnstd0(i, 1) = arr.crnssf(i, 1) = 1.0f;
            arr.crnstab(i, 1) = arr.crnstab(i, 2) = 1.0f + 0.01f * static_cast<float>(i % 7);
        }
        return out;
    }
    std::vector<Seen> seen;

private:
    std::vector<Reply> replies_;
    // Null while the list of replies is in use.
    int (*next_)(int) = nullptr;
};

int charts_drawn = 0;
void count_level_spread(const series::PowerWork&, int, float, float, float) { ++charts_drawn; }
void no_spectra_chart(int, int, const Mat<float>&, const Text&, const Text&) {}

// Two series of a set spanning 1801-1830.
struct LoopRun {
    series::SeriesSet set{40, 3};
    // The values before any constant or transformation, from which xdata is filled for a pass.
    Mat<float> xsave{40, 2, console::rmiss};
    engine::Options opt;
    Text fname{50, "oak.rwl"};
    console::Vec<int> origin{3, 0};
    std::unique_ptr<driver::RunLoopStorage> st = std::make_unique<driver::RunLoopStorage>();
    test_support::TempDir dir;
    std::string console_text;

    LoopRun(std::vector<float> a = {1, 2, 4, 8, 16}) {
        const int na = static_cast<int>(a.size());
        set.NS = 2;
        set.iyrs(1, 1) = 1801, set.iyrs(1, 2) = 1800 + na, set.iyrs(1, 3) = na;
        set.iyrs(2, 1) = 1811, set.iyrs(2, 2) = 1830, set.iyrs(2, 3) = 20;
        set.iyrs(3, 1) = 1801, set.iyrs(3, 2) = 1830, set.iyrs(3, 3) = 30;
        for (int i = 1; i <= na; ++i) xsave(i, 1) = a[static_cast<std::size_t>(i - 1)];
        for (int i = 1; i <= 20; ++i) xsave(i, 2) = 0.5f + 0.05f * static_cast<float>(i);
        origin(1) = 1, origin(2) = 2;
        opt.iopt = engine::CurveChoice::general(8);
        opt.rbarwin = 51;
        st->level_spread_chart = count_level_spread;
        st->spectra_chart = no_spectra_chart;
        charts_drawn = 0;
        EXPECT_TRUE(console::unit(driver::iolog).open_unknown("log.txt", true));
    }
    driver::RunLoopInput input() { return {set, xsave, opt, fname, origin.span(), 30}; }
    driver::LoopEnd passes(driver::EngineCaller& e, const std::string& answers = {}) {
        series_test::ScriptedConsole con(answers);
        driver::RunLoopInput in = input();
        const driver::LoopEnd end = driver::run_engine_passes(in, *st, e);
        console_text = con.text();
        return end;
    }
    std::string log() {
        console::unit(driver::iolog).close();
        return dir.read("log.txt");
    }
};

// The constant's report line: its text, then the value under f8.3 from column 63.
std::string constant_line(const std::string& value) {
    std::string l = " CONSTANT ADDED TO ALL MEASUREMENTS TO AID CONVERGENCE(?): ";
    l.resize(62, ' ');
    return l + value + "\n";
}

TEST(RunLoop, FirstPassThenRetriesWithALargerConstant) {
    LoopRun r;
    ScriptedEngine e({{0, 1}, {0, 2}, {0, 3}, {0, 0}});
    EXPECT_EQ(r.passes(e), driver::LoopEnd::final);
    ASSERT_EQ(e.seen.size(), 4u);
    const float constants[] = {0.0f, 0.1f, 0.2f, 0.3f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Seen& s = e.seen[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.nretry, k);
        EXPECT_EQ(s.addconst, static_cast<float>(k) * 0.1f);
        EXPECT_NEAR(s.addconst, constants[k], 1e-7f);
        EXPECT_EQ(s.series1, (std::vector<float>{1 + s.addconst, 2 + s.addconst, 4 + s.addconst,
                                                 8 + s.addconst, 16 + s.addconst}));
        EXPECT_EQ(s.last_years, (std::vector<int>{1805, 1830}));
        EXPECT_EQ(s.counts, (std::vector<int>{5, 20}));  // the year table keeps its counts
        EXPECT_EQ(s.curvemin1, 0.02f);
    }
    EXPECT_EQ(r.console_text, "\n" + constant_line("   0.000") + "\n OKAY, LET US BEGIN:\n" +
                                  constant_line("   0.100") + constant_line("   0.200") +
                                  constant_line("   0.300"));
    EXPECT_EQ(r.log(), "\n" + constant_line("   0.000") + constant_line("   0.100") +
                           constant_line("   0.200") + constant_line("   0.300"));
    EXPECT_EQ(charts_drawn, 0);
    // Rows after a series' values are the engine's.
    EXPECT_EQ(r.set.xdata(6, 1), console::rmiss);
}

// The stabilization code the engine's dialogue leaves reaches the next call
// and stays in the options, after a retry and after a new regional-curve
// choice alike.
TEST(RunLoop, StabilizationChoiceOfACallReachesTheNext) {
    LoopRun r;
    r.opt.iopt = engine::CurveChoice::regional(-2);
    r.opt.splstab = 20;
    ScriptedEngine e({{0, 1}, {1, 0}});
    EXPECT_EQ(r.passes(e), driver::LoopEnd::regional_menu);
    ASSERT_EQ(e.seen.size(), 2u);
    EXPECT_EQ(e.seen[0].splstab, 20);
    EXPECT_EQ(e.seen[1].splstab, 21);
    EXPECT_EQ(r.opt.splstab, 22);
    EXPECT_EQ(r.opt.rcsflag, 1);
    EXPECT_EQ(r.st->run.nretry, 0);
    EXPECT_EQ(r.opt.iopt, engine::CurveChoice::regional(-2));
}

// The one place the loop changes the options and the retry state after a
// call.
TEST(RunLoop, OutcomeAppliedToTheOptionsAndTheRetryState) {
    using engine::CurveChoice;
    struct Case {
        const char* what;
        bool new_choice;
        int nretry;
        driver::LoopEnd end;
        int rcsflag, next_nretry;
        CurveChoice curve;  // the options' curve afterwards
    };
    const CurveChoice before = CurveChoice::regional(4), after = CurveChoice::regional(6);
    const std::vector<Case> cases = {
        {"new regional-curve choice", true, 0, driver::LoopEnd::regional_menu, 1, 0,
         CurveChoice::regional(-2)},
        {"new choice on a retry call", true, 3, driver::LoopEnd::regional_menu, 1, 0,
         CurveChoice::regional(-2)},
        {"first retry", false, 1, driver::LoopEnd::retry, 0, 1, after},
        {"tenth retry", false, 10, driver::LoopEnd::retry, 0, 10, after},
        {"normal end", false, 0, driver::LoopEnd::final, 0, 0, before},
        {"given up", false, 11, driver::LoopEnd::final, 0, 11, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Options opt;
        opt.iopt = before;
        opt.rcsflag = 1;
        opt.splstab = 1;
        opt.rbarwin = 50;
        engine::PassState run{.nretry = 3, .addconst = 0.3f};
        const engine::Outcome out{.new_regional_choice = c.new_choice,
                                  .nretry = c.nretry,
                                  .niter = 12,
                                  .iopt = after,
                                  .splstab = -20,
                                  .rbarwin = 51};
        EXPECT_EQ(driver::apply_outcome(out, opt, run), c.end);
        EXPECT_EQ(opt.rcsflag, c.rcsflag);
        EXPECT_EQ(run.nretry, c.next_nretry);
        EXPECT_EQ(opt.iopt, c.curve);
        EXPECT_EQ(opt.splstab, -20);
        EXPECT_EQ(opt.rbarwin, 51);
    }
}

// Reply functions for the scripted engine: the first keeps asking for another retry, the second
// asks for none.
int raise_by_one(int nretry) { return nretry + 1; }
int clear(int) { return 0; }

TEST(RunLoop, TenRetriesAtMostAndTheCurveCodeOfTheLastCall) {
    struct Case {
        const char* what;
        int (*engine)(int);
        int iopt;
        std::size_t calls;
        float last_constant;
        int final_iopt;
    };
    const std::vector<Case> cases = {
        {"given up after ten retries, option 0 named as 6", raise_by_one, 0, 11, 1.0f, 6},
        {"no retry: option 0 stays 0", clear, 0, 1, 0.0f, 0},
        {"ten retries of option 10", raise_by_one, 10, 11, 1.0f, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRun r;
        r.opt.iopt = engine::CurveChoice::general(c.iopt);
        ScriptedEngine e(c.engine);
        EXPECT_EQ(r.passes(e), driver::LoopEnd::final);
        ASSERT_EQ(e.seen.size(), c.calls);
        EXPECT_NEAR(e.seen.back().addconst, c.last_constant, 1e-6f);
        EXPECT_EQ(r.opt.iopt, engine::CurveChoice::general(c.final_iopt));
        if (c.calls == 11) {
            EXPECT_NE(r.console_text.find(constant_line("   1.000")), std::string::npos);
        }
    }
}

TEST(RunLoop, PowerTransformationOnEveryPassChartOnTheFirst) {
    LoopRun r;
    r.opt.ipower = 1;
    r.opt.iresid = 1;
    ScriptedEngine e({{0, 1}, {0, 0}});
    r.passes(e);
    ASSERT_EQ(e.seen.size(), 2u);
    EXPECT_EQ(charts_drawn, 1);
    // Spread proportional to level: the logarithm, stretched onto 1..16.
    const std::vector<float> first = e.seen[0].series1;
    // The logarithms of 1, 2, 4, 8 and 16 are evenly spaced, so on the range 1..16 they step by 15
    // / 4 = 3.75.
    const std::vector<float> expect = {1.0f, 4.75f, 8.5f, 12.25f, 16.0f};
    for (std::size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(first[i], expect[i], 1e-5f);
    // The retry transforms the values with the constant: its range is 1.1..16.1.
    const std::vector<float> retry = e.seen[1].series1;
    EXPECT_NEAR(retry.front(), 1.1f, 1e-6f);
    EXPECT_NEAR(retry.back(), 16.1f, 1e-6f);
    // Adding the constant alone would give 2.1, so a clear difference shows that the
    // transformation ran again.
    EXPECT_GT(std::fabs(retry[1] - 2.1f), 0.1f);

    // Series 1 takes power 0, series 2 (constant spread) power 1, on both passes.
    std::string mean_power = " THE MEAN ADAPTIVE POWER TRANSFORM POWER APPLIED IS: ";
    // Laid out like constant_line(), with the value from column 63. The mean of the powers 0 and 1
    // is 0.5.
    mean_power.resize(62, ' ');
    mean_power += "   0.500\n";
    EXPECT_EQ(r.log(), "\n THE SERIES HAVE HAD ADAPTIVE POWER TRANSFORMATIONS APPLIED\n\n" +
                           constant_line("   0.000") + mean_power + constant_line("   0.100") +
                           mean_power);
}

TEST(RunLoop, RegionalCurveRedoIsAFirstPassAgain) {
    LoopRun r;
    r.opt.iopt = engine::CurveChoice::regional(-2);
    r.opt.stiff = 10;
    r.opt.iresid = 1;
    r.opt.ipower = 1;
    // 1: a different detrending asked for; menu -2, stiffness 10.
    // 2: a retry; 3: a different detrending again; menu 5.
    // 4: a normal end.
    ScriptedEngine e({{1, 0}, {0, 2}, {1, 0}, {0, 0}});
    {
        series_test::ScriptedConsole con("-2\n\n5\n");
        driver::RunLoopInput in = r.input();
        driver::run_and_write_results(in, *r.st, e);
        r.console_text = con.text();
    }
    ASSERT_EQ(e.seen.size(), 4u);
    const int nretry[] = {0, 0, 2, 0}, rcsflag[] = {0, 1, 0, 1}, iopt[] = {-2, -2, -2, 5};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(e.seen[k].nretry, nretry[k]);
        EXPECT_EQ(e.seen[k].rcsflag, rcsflag[k]);
        EXPECT_EQ(e.seen[k].iopt, iopt[k]);
        EXPECT_NEAR(e.seen[k].addconst, 0.1f * static_cast<float>(nretry[k]), 1e-7f);
    }
    int begins = 0;
    for (auto p = r.console_text.find("OKAY, LET US BEGIN:"); p != std::string::npos;
         p = r.console_text.find("OKAY, LET US BEGIN:", p + 1))
        ++begins;
    EXPECT_EQ(begins, 3);
    // Every first pass (calls 1, 2 and 4) logs the transformation and draws
    // its chart again; every call logs the mean power.
    EXPECT_EQ(charts_drawn, 3);
    const std::string log = r.log();
    auto count = [&](const std::string& what) {
        int k = 0;
        for (auto p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++k;
        return k;
    };
    EXPECT_EQ(count("THE SERIES HAVE HAD ADAPTIVE POWER TRANSFORMATIONS APPLIED"), 3);
    EXPECT_EQ(count("THE MEAN ADAPTIVE POWER TRANSFORM POWER APPLIED IS:"), 4);
    EXPECT_EQ(r.opt.iopt, engine::CurveChoice::regional(5));
    // The results are named for a curve option other than 0.
    EXPECT_EQ(r.dir.read("oak_crns_col.txt").substr(0, 22), "  Year  SSize  StdCrn ");
    EXPECT_TRUE(r.dir.exists("oak_crns_tuc.txt"));
    EXPECT_EQ(r.dir.read("oak_spectra.txt").substr(0, 25), " FREQUENCY   POWER_STD_CR");
}

// After the last call the result files are written from the engine's
// arrays: the series set keeps the series the last call was handed (ring
// order, the year table with its counts) and the spectra pack the
// stabilized chronologies into their own matrix.
TEST(RunLoop, ResultFilesLeaveTheSeriesSetAsTheLastCallHadIt) {
    LoopRun r;
    ScriptedEngine e({{0, 1}, {0, 0}});
    const Mat<int> iyrs = r.set.iyrs;
    {
        series_test::ScriptedConsole con;
        driver::RunLoopInput in = r.input();
        driver::run_and_write_results(in, *r.st, e);
    }
    ASSERT_EQ(e.seen.size(), 2u);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= r.set.xdata.rows(); ++i) {
            const float x = r.xsave(i, j);
            ASSERT_EQ(r.set.xdata(i, j), x == console::rmiss ? x : x + 0.1f) << j << " " << i;
        }
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.set.iyrs(j, k), iyrs(j, k)) << j << " " << k;
    // Every year has depth 5: the spectra's input is both stabilized
    // chronologies of all 30 years.
    for (int i = 1; i <= 30; ++i)
        for (int c = 1; c <= 2; ++c)
            ASSERT_EQ(r.st->specin(i, c), r.st->arrays.crnstab(i, c)) << i << " " << c;
}

// The whole program on a real data set with every default: the engine's
// retries, the result files and the closing message.
TEST(WholeRun, RealDataSetToTheClosingMessage) {
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    // After the file name, ratios and option 1, the blank lines take the defaults at the questions
    // and menus that follow. There must be enough of them to reach the closing message, since
    // input that runs out ends the run early.
    d.input = "ca533.rwl\n1\nr\n1\n" + std::string(300, '\n');
    const auto r = test_support::run_dialogue(d);
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string& t = r.transcript;
    EXPECT_NE(t.find("\n Normal termination of Brisklowen_Version Brisklowen_v45g\n\n"
                     " Hit RETURN to Quit"),
              std::string::npos);
    ASSERT_TRUE(r.files.count("ca533_crns_col.txt")) << t;
    ASSERT_TRUE(r.files.count("ca533_crns_tuc.txt"));
    ASSERT_TRUE(r.files.count("ca533_spectra.txt"));

    // The spectra cover the years of depth 5 or more of the column file.
    std::istringstream col(r.files.at("ca533_crns_col.txt"));
    std::string line;
    std::getline(col, line);
    int years = 0, deep = 0;
    while (std::getline(col, line)) {
        ++years;
        // The depth stands in characters 7 to 12, after the six of the year.
        if (std::stoi(line.substr(6, 6)) >= 5) ++deep;
    }
    // One row per year from 626 to 1983, which is 1358 rows.
    EXPECT_EQ(years, 1983 - 626 + 1);
    // The same rule as in the spectra tests: a fifth of the years above 1000, otherwise a third. A
    // heading and nlag + 1 frequencies give the line count.
    const int nlag = deep > 1000 ? deep / 5 : deep / 3;
    const std::string& spectra = r.files.at("ca533_spectra.txt");
    EXPECT_EQ(std::count(spectra.begin(), spectra.end(), '\n'), nlag + 2);
    // Four blocks in the Tucson file, one chronology line per decade each.
    const std::string& tuc = r.files.at("ca533_crns_tuc.txt");
    // Whole-number division gives the decades 62 to 198, which is 137, so the file has 4 * (3 +
    // 137) = 560 lines.
    const int decades = (1983 / 10) - (626 / 10) + 1;
    EXPECT_EQ(std::count(tuc.begin(), tuc.end(), '\n'), 4 * (3 + decades));
}

}  // namespace
