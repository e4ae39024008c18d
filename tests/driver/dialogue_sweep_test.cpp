// Every prompt of whole runs, answered with end of input and with garbage.
//
// Each scenario is a run on ca533 that ends normally: its typed answers, then
// as many Returns as its charts, questions and pauses take (found by
// running it). For every line the run reads:
//   - end of input there ends the run with the end-of-input message and its
//     status;
//   - garbage typed first is refused and asked again (or, at a pause,
//     ignored), and the run goes on to write the same files as without it.
// At questions where every answer is meaningful (a true/false question takes
// any character but F as true) garbage only has to end the run cleanly.
//   - an empty answer, a line of blanks or a tab typed first (most questions
//     take them for their default, so the run may go another way) ends the
//     run cleanly.
// Built with -DBRISK_SANITIZE=address,undefined, every run is also checked
// for the sanitizers' findings (scripts/sanitize.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/support/ca533_offsets.h"
#include "tests/support/dialogue.h"

namespace {

using test_support::Dialogue;
using test_support::DialogueResult;

// What is typed at one prompt, and the garbage typed there first: lines
// the prompt refuses before it takes the answer (a name not found takes
// the Return of its pause too). nullptr: every answer means something here.
struct Step {
    std::string answer;
    const char* garbage = "?";
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// The scenario's name in test names and failure messages.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const char* kAny = nullptr;

const Step kDataFile{"ca533.rwl", "nosuch.rwl\n"};  // not found, then its pause
const Step kFormat{"1", "7\n"};                     // outside 0-4: the warning and its pause
const Step kRatios{"r"};

std::vector<Step> load_then(std::vector<Step> more) {
    std::vector<Step> s = {kDataFile, kFormat, kRatios};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

const std::vector<Scenario> kScenarios = {
    {"default", load_then({})},
    {"regional_curve_with_pith_offsets",
     load_then({{""}, {"-2"}, {""}, {"T", kAny}, {"pith.txt", "nosuch.txt\n"}, {"1"}, {"1"},
                {""}, {""}, {""}, {""}, {""},  // mean, window, stabilization, threshold, tweaks
                {""}, {""},                    // the first two charts
                {"", kAny}, {"", kAny}, {"", kAny}})},  // different, truncate, plots
    // The offsets read under a typed format: a format refused goes back to the
    // method menu after its pause.
    {"regional_curve_with_typed_pith_format",
     load_then({{""}, {"-2"}, {""}, {"T", kAny}, {"pith.txt", "nosuch.txt\n"}, {"2"}, {"1"},
                {"(i4)", "?\n\n2\n1"},
                {""}, {""}, {""}, {""}, {""}, {""}, {""}, {"", kAny}, {"", kAny}, {"", kAny}})},
    {"minimum_segment_length", load_then({{"2"}, {"300"}})},
    {"maximum_start_year", load_then({{"3"}, {"1500"}})},
    {"minimum_start_year", load_then({{"4"}, {"700"}})},
    {"truncate_before", load_then({{"5"}, {"1000"}})},
    {"truncate_after", load_then({{"6"}, {"1900"}})},
    // An error at the end year asks the start year again.
    {"common_period", load_then({{"7"}, {"1000"}, {"1900", "?\n1000"}})},
};

struct Line {
    std::string text;
    const char* garbage;
};

// The run of lines 1 .. upto; garbage_at: the line typed after
// `garbage` (nullptr: that line's own garbage).
DialogueResult run(const std::vector<Line>& lines, std::size_t upto, std::size_t garbage_at,
                   const char* garbage = nullptr) {
    Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.files["pith.txt"] = test_support::ca533_pith_offsets();
    d.hang_guard_seconds = 120;
    for (std::size_t k = 0; k < upto; ++k) {
        if (k == garbage_at) {
            const char* g = garbage ? garbage : lines[k].garbage;
            d.input += std::string(g ? g : "?") + "\n";
        }
        d.input += lines[k].text + "\n";
    }
    return test_support::run_dialogue(d);
}

// Answers that hold no visible character.
const char* const kBlankAnswers[] = {"", "                                        ", "\t"};

bool sanitizer_finding(const DialogueResult& r) {
    return r.errors.find("runtime error:") != std::string::npos ||
           r.errors.find("Sanitizer") != std::string::npos;
}

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The scenario's lines: its steps, then the Returns its run reads to its end.
std::vector<Line> lines_of(const Scenario& s) {
    std::vector<Line> lines;
    for (const Step& st : s.steps) lines.push_back({st.answer, st.garbage});
    const std::size_t typed = lines.size();
    const auto with_returns = [&](std::size_t n) {
        std::vector<Line> all(lines);
        all.resize(typed + n, Line{"", "?"});
        return all;
    };
    // Fewest Returns for a normal end (more never hurt): bisect.
    std::size_t lo = 0, hi = 200;
    EXPECT_EQ(run(with_returns(hi), typed + hi, std::string::npos).status, 0);
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (run(with_returns(mid), typed + mid, std::string::npos).status == 0) hi = mid;
        else lo = mid + 1;
    }
    return with_returns(lo);
}

class DialogueSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(DialogueSweep, EndOfInputAtEveryPromptEndsTheRunCleanly) {
    const std::vector<Line> lines = lines_of(GetParam());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("input ends before line " + std::to_string(k + 1));
        const DialogueResult r = run(lines, k, std::string::npos);
        EXPECT_FALSE(r.killed);
        EXPECT_FALSE(sanitizer_finding(r)) << r.errors;
        EXPECT_EQ(r.status, console::kExitEndOfInput) << r.transcript << r.errors;
        EXPECT_TRUE(has(r.transcript, "End of input: no answer could be read, the run ends."))
            << r.transcript;
    }
}

TEST_P(DialogueSweep, GarbageAtEveryPromptIsAskedAgainAndTheRunGoesOn) {
    const std::vector<Line> lines = lines_of(GetParam());
    const DialogueResult plain = run(lines, lines.size(), std::string::npos);
    ASSERT_EQ(plain.status, 0) << plain.transcript;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("garbage before line " + std::to_string(k + 1) + " (\"" + lines[k].text + "\")");
        const DialogueResult r = run(lines, lines.size(), k);
        EXPECT_FALSE(r.killed);
        EXPECT_FALSE(sanitizer_finding(r)) << r.errors;
        EXPECT_FALSE(has(r.transcript, "Run-time error"));
        EXPECT_FALSE(has(r.transcript, "Internal error"));
        if (lines[k].garbage == nullptr) {
            EXPECT_TRUE(r.status == 0 || r.status == console::kExitEndOfInput) << r.transcript;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.transcript << r.errors;
        EXPECT_EQ(r.listing, plain.listing);
        for (const auto& [name, content] : plain.files) {
            const auto it = r.files.find(name);
            ASSERT_NE(it, r.files.end()) << name;
            EXPECT_TRUE(it->second == content) << name << " differs";
        }
    }
}

TEST_P(DialogueSweep, BlankAnswersAtEveryPromptEndTheRunCleanly) {
    const std::vector<Line> lines = lines_of(GetParam());
    for (const char* blank : kBlankAnswers) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE("\"" + std::string(blank) + "\" before line " + std::to_string(k + 1) + " (\"" +
                         lines[k].text + "\")");
            const DialogueResult r = run(lines, lines.size(), k, blank);
            EXPECT_FALSE(r.killed);
            EXPECT_FALSE(sanitizer_finding(r)) << r.errors;
            EXPECT_FALSE(has(r.transcript, "Run-time error"));
            EXPECT_FALSE(has(r.transcript, "Internal error"));
            EXPECT_TRUE(r.status == 0 || r.status == console::kExitEndOfInput) << r.transcript << r.errors;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ca533, DialogueSweep, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
