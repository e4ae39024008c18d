// Whole runs pinned byte for byte: every result file, the log and the
// transcript of a default run and of a regional-curve run with pith offsets
// on ca533, compared with the copies kept in tests/data/golden.
//
// A change that is meant to alter these outputs refreshes the copies with
//   BRISK_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenRun
// and the diff of tests/data/golden then shows exactly what moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dialogue.h"

namespace {
namespace fs = std::filesystem;

const fs::path kGolden = fs::path(BRISK_TEST_DATA) / "golden";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Thirty-four offsets with a title line, one per series of ca533, spread
// over 5..64 years so that the biological ages differ from the ring counts.
std::string pith_offsets() {
    std::string s = "offsets\n";
    char buf[8];
    for (int i = 1; i <= 34; ++i) {
        std::snprintf(buf, sizeof buf, "%4d\n", (i * 37) % 60 + 5);
        s += buf;
    }
    return s;
}

struct GoldenCase {
    const char* name;      // folder under tests/data/golden
    const char* answers;   // the dialogue up to the first chart; Returns follow
    bool with_pith;
};

std::string returns(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

void check_against_golden(const GoldenCase& c) {
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    if (c.with_pith) d.files["pith.txt"] = pith_offsets();
    d.input = std::string(c.answers) + returns(80);
    const auto r = test_support::run_dialogue(d);
    ASSERT_EQ(r.status, 0) << r.transcript << r.errors;

    std::map<std::string, std::string> outputs = r.files;
    outputs["transcript.txt"] = r.transcript;
    const fs::path dir = kGolden / c.name;

    if (std::getenv("BRISK_UPDATE_GOLDEN") != nullptr) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [file, content] : outputs) {
            std::ofstream out(dir / file, std::ios::binary);
            out << content;
        }
        GTEST_SKIP() << "golden copies written to " << dir;
    }

    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir)) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> made;
    for (const auto& [file, content] : outputs) made.push_back(file);
    EXPECT_EQ(made, kept) << "the run wrote other files than before";

    for (const auto& [file, content] : outputs) {
        const fs::path p = dir / file;
        if (!fs::exists(p)) continue;
        const std::string want = slurp(p);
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

}  // namespace
