/*
 * Feeds scripted console input to the question readers and checks the value they deliver, the
 * transcript they leave and how they stop. The asking readers loop: a line that does not decode or
 * falls outside the range brings the prompt back, so counting prompts shows how many answers were
 * consumed. read_real makes one attempt per call and reports the outcome to its caller. When the
 * input runs out, the asking readers leave by throwing console::StopRun, which the tests catch to
 * check its status.
 */
#include "series/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/series/series_fixture.h"

namespace {

using console::Format;
using series::IntRange;

// The 1x edit puts a blank before the text, which is why the transcript is searched for " Q?".
const Format prompt = Format::parse("(1x,'Q?',$)");

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

const std::string range_line_1_9001 = "\n The answer must lie between 1 and 9001.\n";

// Every numeric reader: an answer that does not decode, or lies outside the
// question's range, is asked again; only the answer that fits is taken.
TEST(Answers, EveryReaderAsksAgainUntilAnAnswerFits) {
    enum class Reader { free_form, field_i4, defaulted };
    // prompts counts every time the question is put, while range_lines counts only answers that
    // decoded but lay outside the range. A typo therefore raises the first and not the second.
    struct Case {
        const char* what;
        Reader reader;
        IntRange range;
        const char* input;
        int value;
        int prompts;
        int range_lines;
    };
    const IntRange years = series::years_range;
    // For example, "0\n-5\n1\n" is refused twice and then accepted: three prompts, two range
    // lines, value 1. The lowest int is written as a subtraction because 2147483648 does not fit
    // an int literal.
    const std::vector<Case> cases = {
        {"free-form: the value", Reader::free_form, years, "51\n", 51, 1, 0},
        {"free-form: typo, then the value", Reader::free_form, years, "5l\n51\n", 51, 2, 0},
        {"free-form: int overflow does not decode", Reader::free_form, years, "99999999999\n7\n", 7, 2, 0},
        {"free-form: largest int is beyond the range", Reader::free_form, years, "2147483647\n9001\n", 9001, 2, 1},
        {"free-form: below the range", Reader::free_form, years, "0\n-5\n1\n", 1, 3, 2},
        {"free-form: / keeps the value", Reader::free_form, years, "/\n", 33, 1, 0},
        {"free-form: any int", Reader::free_form, series::any_int, "-2147483648\n", -2147483647 - 1, 1, 0},
        {"(i4): a typo, then the value", Reader::field_i4, series::columns_range, "x4\n  12\n", 12, 2, 0},
        {"(i4): below the range", Reader::field_i4, series::columns_range, "-3\n3\n", 3, 2, 1},
        {"defaulted: blank is the default", Reader::defaulted, years, "\n", 51, 1, 0},
        {"defaulted: typo, then the value", Reader::defaulted, years, "abc\n 25\n", 25, 2, 0},
        {"defaulted: largest int", Reader::defaulted, years, "2147483647\n\n", 51, 2, 1},
        {"defaulted: a code far below", Reader::defaulted, series::curve_code_range, "-999999999\n-67\n", -67, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        series_test::ScriptedConsole con(c.input);
        // 33 appears in no input, so the "/" case can show that the variable was left untouched.
        int v = 33;
        if (c.reader == Reader::free_form) series::ask_int(prompt, v, c.range);
        else if (c.reader == Reader::field_i4) series::ask_int(prompt, Format::parse("(i4)"), v, c.range);
        else v = series::ask_defaulted(prompt, "51", c.range, " ");
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(count_of(con.text(), " Q?"), c.prompts) << con.text();
        EXPECT_EQ(count_of(con.text(), " The answer must lie between "), c.range_lines) << con.text();
    }
    // The table matches only the start of the range notice; this run pins its bounds and line
    // breaks too.
    series_test::ScriptedConsole con("0\n1\n");
    int v = 0;
    series::ask_int(prompt, v, series::years_range);
    EXPECT_NE(con.text().find(range_line_1_9001), std::string::npos) << con.text();
}

TEST(Answers, RealsOutsideTheRangeAreRefused) {
    series_test::ScriptedConsole con("2.5\n0.5\n");
    float v = 0.0f;
    EXPECT_EQ(series::read_real(v, {0.0f, 1.0f}), series::Typed::out_of_range);
    // The refused 2.5 must not reach the variable; the next call reads the following line, 0.5.
    EXPECT_EQ(v, 0.0f);
    EXPECT_NE(con.text().find(" The answer must lie between 0 and 1.\n"), std::string::npos) << con.text();
    EXPECT_EQ(series::read_real(v, {0.0f, 1.0f}), series::Typed::ok);
    EXPECT_EQ(v, 0.5f);
}

TEST(Answers, OnlyEndOfInputEndsTheQuestion) {
    // The input ends at once, after a typo, and after an out-of-range number.
    for (const char* input : {"", "abc\n", "2147483647\n"}) {
        SCOPED_TRACE(input);
        series_test::ScriptedConsole con(input);
        int v = 0;
        try {
            series::ask_int(prompt, v, series::years_range);
            // Reached only if ask_int returns without throwing.
            ADD_FAILURE() << "the question returned";
        } catch (const console::StopRun& s) {
            EXPECT_EQ(s.status, console::kExitEndOfInput);
        }
    }
}

// The one-letter reader of the engine's and the main program's questions:
// the first character of the line, a blank for an empty line (a tab is
// expanded to blanks), the end of input ends the run.
TEST(Answers, LetterIsTheFirstCharacterOfTheLine) {
    // Leading blanks count as the answer, so " T" gives a blank and not T, and letter case is
    // kept.
    const struct {
        const char* input;
        char letter;
    } cases[] = {{"y\n", 'y'}, {"No thanks\n", 'N'}, {"\n", ' '}, {" T\n", ' '}, {"\tF\n", ' '}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        series_test::ScriptedConsole con(c.input);
        EXPECT_EQ(series::ask_letter(prompt), c.letter);
    }
    // No line at all differs from the empty line above, which answers with a blank.
    series_test::ScriptedConsole con("");
    try {
        (void)series::ask_letter(prompt);
        ADD_FAILURE() << "the question returned";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.status, console::kExitEndOfInput);
    }
}

}  // namespace
