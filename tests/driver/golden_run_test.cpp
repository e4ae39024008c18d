// Whole runs pinned byte for byte: every result file, the log and the
// transcript of a default run and of a regional-curve run with pith offsets
// on ca533, compared with the copies kept in tests/data/golden (one bundle
// per run, tests/support/golden.h); and a
// default run on a long synthetic set (300 series over 4601 years, with
// years before 0), pinned by a manifest of SHA-256 hashes of its outputs
// (tests/data/golden/long_default.sha256, readable by sha256sum -c).
//
// A change that is meant to alter these outputs refreshes the copies with
//   BRISK_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenRun
// and the diff of tests/data/golden then shows exactly what moved.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/rwl_workloads.h"
#include "tests/support/ca533_offsets.h"
#include "tests/support/dialogue.h"
#include "tests/support/golden.h"
#include "tests/support/sha256.h"

namespace {
namespace fs = std::filesystem;

const fs::path kGolden = fs::path(BRISK_TEST_DATA) / "golden";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using test_support::Outputs;

struct GoldenCase {
    const char* name;      // bundle tests/data/golden/<name>.txt
    const char* answers;   // the dialogue up to the first chart; Returns follow
    bool with_pith;
};

std::string returns(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

void check_against_golden(const GoldenCase& c) {
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    if (c.with_pith) d.files["pith.txt"] = test_support::ca533_pith_offsets();
    d.input = std::string(c.answers) + returns(80);
    const auto r = test_support::run_dialogue(d);
    ASSERT_EQ(r.status, 0) << r.transcript << r.errors;

    Outputs outputs = r.files;
    outputs["transcript.txt"] = r.transcript;
    const std::string pinned = test_support::golden_path(c.name);

    if (std::getenv("BRISK_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(pinned, std::ios::binary) << test_support::bundle_of(outputs);
        GTEST_SKIP() << "golden copies written to " << pinned;
    }

    ASSERT_TRUE(fs::exists(pinned)) << pinned;
    const Outputs kept_outputs = test_support::golden_outputs(c.name);
    std::vector<std::string> kept, made;
    for (const auto& [file, content] : kept_outputs) kept.push_back(file);
    for (const auto& [file, content] : outputs) made.push_back(file);
    EXPECT_EQ(made, kept) << "the run wrote other files than before";

    for (const auto& [file, content] : outputs) {
        const auto k = kept_outputs.find(file);
        if (k == kept_outputs.end()) continue;
        const std::string& want = k->second;
        if (content == want) continue;
        // Name the first line that differs, so the failure says where.
        std::istringstream a(content), b(want);
        std::string la, lb;
        int line = 0;
        while (true) {
            ++line;
            const bool ga = static_cast<bool>(std::getline(a, la));
            const bool gb = static_cast<bool>(std::getline(b, lb));
            if (!ga || !gb || la != lb) break;
        }
        ADD_FAILURE() << file << " differs from its golden copy at line " << line
                      << "\n  now: \"" << la << "\"\n  was: \"" << lb << "\"";
    }
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, OutputsAsPinned) { check_against_golden(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Ca533, GoldenRun,
    ::testing::Values(
        // Ratios, no screening, then every default: the age-dependent spline,
        // the biweight mean, a 51-year RBAR window and the signal-free loop.
        GoldenCase{"ca533_default", "ca533.rwl\n1\nr\n", false},
        // The regional curve with an offset file read as (i4) after one
        // title line.
        GoldenCase{"ca533_rcs_pith", "ca533.rwl\n1\nr\n\n-2\n\nT\npith.txt\n1\n1\n", true}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        return std::string(info.param.name);
    });

// The program sizes its workers from the CPUs it may use: confined to one
// (a child inherits the mask) it works on the calling thread alone and
// must give every byte it gives with all of them.
TEST(GoldenRun, OneCpuGivesWhatAllGive) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "the run has one CPU anyway";
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    check_against_golden(GoldenCase{"ca533_default", "ca533.rwl\n1\nr\n", false});
    sched_setaffinity(0, sizeof all, &all);
}

// A default run that saves the two charts sharing a title (the RBAR and EPS
// charts) and the two spectra: every result file and the log as pinned,
// the second chart of each name under the next free name, and a transcript
// that differs from the pinned one only by each save: its answer, the line
// naming the file, and the chart's title and menu shown again.
TEST(GoldenRun, ASavingRunDiffersOnlyByItsSaves) {
    struct Save {
        int menu;  // 1-based, in the order of the run's menus
        std::string line;
    };
    const std::string rbar = "StandardIndicesRunningAverageCorrelations";
    const Save saves[] = {
        {4, " The chart is saved in " + rbar + ".ps.\n"},
        {5, " The chart is saved in " + rbar + "-2.ps (" + rbar +
                ".ps holds a chart saved earlier in this run).\n"},
        {19, " The chart is saved in fig1b.ps.\n"},
        {20, " The chart is saved in fig1b-2.ps (fig1b.ps holds a chart saved earlier in this run).\n"},
    };
    // Nine answers reach the first menu; menus 4 and 5, 19 and 20 follow
    // one another, with 15 answers between the pairs.
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.input = "ca533.rwl\n1\nr\n" + returns(12) + "s\n\ns\n\n" + returns(15) + "s\n\ns\n\n" + returns(80);
    const auto r = test_support::run_dialogue(d);
    ASSERT_EQ(r.status, 0) << r.transcript << r.errors;

    Outputs pinned = test_support::golden_outputs("ca533_default");
    ASSERT_FALSE(pinned.empty());
    std::string transcript = pinned.at("transcript.txt");
    pinned.erase("transcript.txt");
    // The pinned transcript with each save put in, the last first so the
    // earlier menus keep their places.
    const std::string prompt = "  enter option number > ";
    std::vector<std::size_t> menu_end;  // just after each menu's prompt
    for (auto p = transcript.find(prompt); p != std::string::npos; p = transcript.find(prompt, p + 1))
        menu_end.push_back(p + prompt.size());
    for (auto k = std::size(saves); k-- > 0;) {
        const std::size_t end = menu_end.at(static_cast<std::size_t>(saves[k].menu - 1));
        const std::size_t start = transcript.rfind(" Chart: ", end);
        const std::string menu = transcript.substr(start, end - start);
        transcript.insert(end, "s\n" + saves[k].line + menu);
    }
    EXPECT_EQ(r.transcript, transcript);

    for (const auto& [file, content] : pinned) {
        ASSERT_TRUE(r.files.count(file)) << file;
        EXPECT_EQ(r.files.at(file), content) << file;
    }
    for (const std::string ps : {rbar + ".ps", rbar + "-2.ps", std::string("fig1b.ps"), std::string("fig1b-2.ps")}) {
        ASSERT_TRUE(r.files.count(ps)) << ps;
        EXPECT_EQ(r.files.at(ps).rfind("%!PS-Adobe", 0), 0u) << ps;
    }
    EXPECT_EQ(r.files.size(), pinned.size() + 4);
}

// One line per output, "hash  name", in name order.
std::string manifest_of(const Outputs& outputs) {
    std::string m;
    for (const auto& [file, content] : outputs) m += test_support::sha256_hex(content) + "  " + file + "\n";
    return m;
}

std::map<std::string, std::string> manifest_lines(const std::string& manifest) {
    std::map<std::string, std::string> byname;
    std::istringstream in(manifest);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 66) byname[line.substr(66)] = line.substr(0, 64);
    return byname;
}

TEST(GoldenRun, LongSetOutputsAsPinned) {
    test_support::Dialogue d;
    d.files["long.rwl"] = rwl_workloads::long_set();
    d.input = "long.rwl\n1\nr\n" + returns(400);
    const auto r = test_support::run_dialogue(d);
    ASSERT_EQ(r.status, 0) << r.transcript << r.errors;

    Outputs outputs = r.files;
    outputs["transcript.txt"] = r.transcript;
    const std::string made = manifest_of(outputs);
    const fs::path pinned = kGolden / "long_default.sha256";

    if (std::getenv("BRISK_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(pinned, std::ios::binary) << made;
        GTEST_SKIP() << "manifest written to " << pinned;
    }

    ASSERT_TRUE(fs::exists(pinned)) << pinned;
    const auto want = manifest_lines(slurp(pinned));
    const auto got = manifest_lines(made);
    std::vector<std::string> kept, now;
    for (const auto& [file, hash] : want) kept.push_back(file);
    for (const auto& [file, hash] : got) now.push_back(file);
    EXPECT_EQ(now, kept) << "the run wrote other files than before";
    for (const auto& [file, hash] : got) {
        const auto w = want.find(file);
        if (w != want.end() && w->second != hash) ADD_FAILURE() << file << " differs from before";
    }
}

}  // namespace
