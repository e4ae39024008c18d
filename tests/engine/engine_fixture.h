// Test helpers of the engine: series sets built in code or read from a
// decadal file, a chart recorder in place of the screen, a scripted console,
// and a run of the engine in a fresh folder with the log open on unit 9.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/stop.h"
#include "console/units.h"
#include "engine/varnoch.h"
#include "series/trrw.h"
#include "bench/engine_workloads.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_console.h"

namespace engine_test {

using engine_workloads::Layout;
using engine_workloads::synthetic_set;
using engine_workloads::TestSet;
using console::Mat;
using console::Text;
using console::Vec;

// The console quiet for the life of the object (the reader repeats title
// lines there).
using QuietConsole = test_support::ScriptedConsole;

// One series of a decadal ring-width file.
struct FileSeries {
    std::string id;
    int first = 0;
    std::vector<float> values;
};

// Every series of the file open on unit 10, read with the decadal reader
// (its title lines into hdr); the unit is closed after.
inline std::vector<FileSeries> read_open_series(Vec<Text>& hdr) {
    std::vector<FileSeries> out;
    Vec<float> x(console::maxyrs, 0.0f);
    Vec<int> depth(console::maxyrs, 0);
    int nsread = 0;
    for (;;) {
        Text id(8), title(100);
        int fyr = 0, n = 0;
        series::TrrwArgs a{.id = id,
                           .fyr = fyr,
                           .n = n,
                           .x = x,
                           .nsamp = depth,
                           .nsread = nsread,
                           .iunit = 10,
                           .iolog = 0,
                           .rwmode = series::TrrwMode::read_widths,
                           .title = title,
                           .rwtag = "",
                           .hdr = hdr};
        (void)series::trrw(a);
        if (n == -999 || nsread == -999) break;
        if (n < 1) continue;
        out.push_back({std::string(id.trimmed()), fyr, std::vector<float>(x.data(), x.data() + n)});
    }
    console::unit(10).close();
    return out;
}

// Every series of a decadal ring-width file, read with the decadal reader.
inline TestSet read_rwl(const std::string& path, int max_series = 60) {
    QuietConsole quiet;
    TestSet s(max_series);
    if (!console::unit(10).open_old(path)) throw std::runtime_error("cannot open " + path);
    for (const FileSeries& f : read_open_series(s.hdr)) s.add(f.id, f.first, f.values);
    s.hdr(1) = "ca533 test header";
    s.close();
    return s;
}

// Reads back every series of an engine series file (its first record is
// the header line).
inline std::vector<FileSeries> read_series_file(const std::string& name) {
    QuietConsole quiet;
    if (!console::unit(10).open_old(name)) return {};
    Vec<Text> hdr(3, Text(100));
    return read_open_series(hdr);
}

// What the engine asked a chart routine to draw.
struct ChartCall {
    std::string routine;
    std::string title, xlab, ylab, lega, legb;
    int n = 0, nser = 0, first = 0;
    int wida = 0, widb = 0, widc = 0;
    std::vector<std::vector<float>> series;  // plot1: ya, yb; spaghetti: each column
    std::vector<float> ref;
};

class RecordingCharts : public engine::Charts {
public:
    std::vector<ChartCall> calls;
    bool no_more_plots = false;  // plt3's "[n]o more plots"

    void plot1(const charts::Plot1Args& a) override {
        ChartCall c{"plot1", s(a.ctitle), s(a.xlab), s(a.ylab), s(a.lega), s(a.legb), a.n, 2,
                    a.iyr1, a.wida, a.widb, a.widc, {}, {}};
        c.series.push_back(copy(a.ya, a.n));
        c.series.push_back(copy(a.yb, a.n));
        c.ref = copy(a.yc, a.n);
        calls.push_back(c);
    }
    void spaghetti(const charts::SpaghettiArgs& a) override {
        ChartCall c{"spaghetti", s(a.ctitle), s(a.xlab), s(a.ylab), s(a.lega), s(a.legb), a.n,
                    a.nser, a.iyr1, 0, 0, 0, {}, {}};
        for (int j = 1; j <= a.nser; ++j) c.series.push_back(copy(a.x.col(j), a.n));
        c.ref = copy(a.yref, a.n);
        calls.push_back(c);
    }
    void linguine2(const charts::Linguine2Args& a) override {
        calls.push_back({"linguine2", s(a.ctitle), s(a.xlab), s(a.ylab), s(a.lega), s(a.legb), 0,
                         a.nser, 0, 0, 0, 0, {}, {}});
    }
    void plt1(console::Span<const float>, console::Span<const float>, int, int i2, float,
              const Text& ctitle, int) override {
        calls.push_back({"plt1", s(ctitle), "", "", "", "", i2, 0, 0, 0, 0, 0, {}, {}});
    }
    void plt2(const Mat<float>&, int ns, const Mat<int>&, float, const Text& ctitle) override {
        calls.push_back({"plt2", s(ctitle), "", "", "", "", 0, ns, 0, 0, 0, 0, {}, {}});
    }
    void plt3(const charts::Plt3Args& a) override {
        calls.push_back({"plt3", s(a.ctitle), "", "", "", "", a.n, a.i, 0, 0, 0, 0, {}, {}});
        if (no_more_plots) a.iplot = 0;
    }
    void plt4(const Mat<float>&, int nbio, int ncurve, int, float) override {
        calls.push_back({"plt4", "", "", "", "", "", nbio, ncurve, 0, 0, 0, 0, {}, {}});
    }
    void plt5(const Mat<float>&, int nbio, int ncurve, int, float) override {
        calls.push_back({"plt5", "", "", "", "", "", nbio, ncurve, 0, 0, 0, 0, {}, {}});
    }

    // Calls whose title starts with the given text.
    std::vector<const ChartCall*> titled(const std::string& start) const {
        std::vector<const ChartCall*> v;
        for (const ChartCall& c : calls)
            if (c.title.rfind(start, 0) == 0) v.push_back(&c);
        return v;
    }
    int count(const std::string& routine) const {
        int k = 0;
        for (const ChartCall& c : calls) k += c.routine == routine;
        return k;
    }

private:
    static std::string s(const Text& t) { return std::string(t.str()); }
    static std::vector<float> copy(console::Span<const float> v, int n) {
        std::vector<float> out;
        for (int i = 1; i <= n && i <= v.size(); ++i) out.push_back(v(i));
        return out;
    }
};

// One engine set-up in a fresh folder: the set, the caller's arrays and
// options, the working storage, the log on unit 9. The caller's arrays are
// sized for maxyrs years, or (sized_by_call) left for the engine to size.
class EngineRun {
public:
    explicit EngineRun(TestSet set, int threads = 1, std::string fname = "test.rwl",
                       bool sized_by_call = false)
        : set_(std::move(set)),
          xsave_(set_.xdata),
          arrays_(sized_by_call ? engine::Arrays() : engine::Arrays(console::maxyrs)),
          work_(threads),
          fname_(50, fname) {
        if (!console::unit(9).open_unknown("test_log.txt", true))
            throw std::runtime_error("cannot open the log");
    }
    ~EngineRun() { console::close_all_units(); }

    engine::Options opt = engine_workloads::dialogue_defaults();
    engine::PassState run;
    engine::Outcome out;  // what the last call returned
    RecordingCharts charts;

    // The curve choice of the options.
    void general(int code) { opt.iopt = engine::CurveChoice::general(code); }
    void regional(int code) { opt.iopt = engine::CurveChoice::regional(code); }

    // No running RBAR (so no stabilization questions) and a threshold any
    // first iteration meets: the shortest whole call.
    void quick() {
        opt.rbarwin = 0;
        opt.convtest = 10.0f;
    }

    // One call with the console reading `input`; the console text is added
    // to transcript(). Its outcome is kept in `out` and applied to the
    // options and the retry state as the main program's loop does: the
    // stabilization code and window as the call left them; after a new
    // regional-curve choice rcsflag 1 and nretry 0 (the test sets the new
    // choice); before a retry the call's nretry and curve; after a final
    // call its nretry.
    void call(const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        console::term().set_streams(in, out, true);
        struct Restore {
            std::ostringstream& out;
            std::string& transcript;
            ~Restore() {
                transcript += out.str();
                console::term().set_streams(std::cin, std::cout, false);
            }
        } restore{out, transcript_};
        engine::Series s = set_.series(fname_);
        try {
            const engine::Outcome o = engine::varnoch(s, arrays_, opt, run, work_, charts);
            this->out = o;
            opt.splstab = o.splstab;
            opt.rbarwin = o.rbarwin;
            opt.rcsflag = o.new_regional_choice ? 1 : 0;
            run.nretry = o.new_regional_choice ? 0 : o.nretry;
            if (!o.new_regional_choice && retry_follows()) opt.iopt = o.iopt;
        } catch (const console::StopRun& stop) {
            stopped = stop;
            throw std::runtime_error("the run stopped: " + stop.message + " (status " +
                                     std::to_string(stop.status) + ")\n" + out.str());
        }
    }
    console::StopRun stopped;  // the stop of the last call that stopped

    // The last call asked for a retry with a larger constant.
    bool retry_follows() const { return out.nretry >= 1 && out.nretry <= engine::max_retries; }

    // The main program's loop without its dialogue: xdata rebuilt from the
    // saved set with 0.1 nretry added before every call, until the engine
    // ends normally or gives up. `input` feeds every call. Returns the calls
    // made.
    int run_to_end(const std::string& input = "") {
        int calls = 0;
        for (;;) {
            rebuild_data();
            call(input);
            ++calls;
            if (out.new_regional_choice || !retry_follows()) return calls;
        }
    }

    // xdata rebuilt in ring order from the saved set with addconst =
    // 0.1 nretry, as the main program does before every call.
    void rebuild_data() {
        run.addconst = static_cast<float>(run.nretry) * 0.1f;
        for (int j = 1; j <= set_.NS; ++j)
            for (int i = 1; i <= set_.length(j); ++i)
                set_.xdata(i, j) = xsave_(i, j) + run.addconst;
    }

    const std::string& transcript() const { return transcript_; }
    std::string log() const { return dir_.read("test_log.txt"); }
    const test_support::TempDir& dir() const { return dir_; }
    TestSet& set() { return set_; }
    engine::Arrays& arrays() { return arrays_; }
    engine::Work& work() { return work_; }

private:
    test_support::TempDir dir_;
    TestSet set_;
    Mat<float> xsave_;
    engine::Arrays arrays_;
    engine::Work work_;
    Text fname_;
    std::string transcript_;
};

inline std::string data_file(const std::string& name) {
    return std::string(BRISK_TEST_DATA) + "/" + name;
}

// Lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}
inline int count_lines_starting(const std::string& text, const std::string& start) {
    int k = 0;
    for (const std::string& l : lines_of(text)) k += l.rfind(start, 0) == 0;
    return k;
}
inline int count_of(const std::string& text, const std::string& what) {
    int k = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
    return k;
}

}  // namespace engine_test
