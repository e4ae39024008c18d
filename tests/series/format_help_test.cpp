// The format help menu and the file viewer: paging, reading to the end,
// returning, and the file left at its first line.
#include <string>

#include "console/format.h"
#include "series/format_help.h"
#include "tests/series/series_fixture.h"

namespace {

using series_test::ScriptedConsole;
using series_test::TempFolder;

// The file is opened on this unit and the viewer is told to read from it, so both must use the
// same number.
constexpr int kData = 10;

std::string lines_file(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// " nnn " and the line's first 100 characters, blank-padded.
std::string shown(int k, const std::string& text) {
    char num[16];  // room for any int, so the compiler sees no truncation
    std::snprintf(num, sizeof num, " %3d ", k);
    std::string t = text.substr(0, 100);
    t.resize(100, ' ');
    return num + t + "\n";
}

const std::string ruler =
    "     .........1.........2.........3.........4.........5.........6.........7.........8.........9.........10\n";
// Ends without a line feed because the answer is echoed behind it: an empty answer adds "\n", the
// answer M adds "M\n".
const std::string page_prompt = "\n more <ret>, read to end <e>, return to main program <m> ";

// Holds copies of what a test compares, since the console and the folder are local to view and
// gone when it returns.
struct Viewed {
    std::string console;
    std::string next_line;  // what a read after the viewer gets
};

Viewed view(const std::string& file, const std::string& answers, bool help = false) {
    TempFolder tmp;
    Viewed v;
    ScriptedConsole con(answers);
    EXPECT_TRUE(console::unit(kData).open_old(tmp.write("d.txt", file)));
    try {
        if (help)
            series::dathlp(kData);
        else
            series::snoop(kData);
    } catch (const console::StopRun& s) {
        // The stop is recorded as a failure but not passed on, so the caller's comparisons still
        // run on the text printed so far.
        ADD_FAILURE() << "stopped: " << s.message << "\n" << con.text();
    }
    console::Text line(100);
    if (console::read(kData, console::Format::parse("(a)"), {line}) == console::ReadStatus::ok)
        v.next_line = std::string(line.trimmed());
    v.console = con.text();
    return v;
}

TEST(Snoop, TwelveLinesInPagesOfFive) {
    const Viewed v = view(lines_file(12), "\n\nm\n");
    std::string expected = "\n snooping in the data file (first 100 characters/line):\n" + ruler;
    for (int k = 1; k <= 5; ++k) expected += shown(k, "line " + std::to_string(k));
    expected += page_prompt + "\n" + ruler;
    for (int k = 6; k <= 10; ++k) expected += shown(k, "line " + std::to_string(k));
    expected += page_prompt + "\n" + ruler;
    for (int k = 11; k <= 12; ++k) expected += shown(k, "line " + std::to_string(k));
    expected += "\n end-of-snoop:    12 lines read\n\n more <ret> or return to main program <m> m\n";
    EXPECT_EQ(v.console, expected);
    EXPECT_EQ(v.next_line, "line 1");
}

TEST(Snoop, ReadToTheEndShowsExactlyTheLastFive) {
    const Viewed v = view(lines_file(23), "e\nm\n");
    const std::size_t tail = v.console.find("last 5 lines in file");
    ASSERT_NE(tail, std::string::npos) << v.console;
    // With 23 lines the last five start at 23 - 5 + 1 = 19.
    std::string last_five = ruler;
    for (int k = 19; k <= 23; ++k) last_five += shown(k, "line " + std::to_string(k));
    EXPECT_EQ(v.console.substr(v.console.find('\n', tail) + 1, last_five.size()), last_five);
    EXPECT_EQ(v.console.find(shown(6, "line 6")), std::string::npos);
    EXPECT_NE(v.console.find("end-of-snoop:    23 lines read"), std::string::npos);
    EXPECT_EQ(v.next_line, "line 1");
}

TEST(Snoop, ReturnAtAPagePromptRewinds) {
    const Viewed v = view(lines_file(23), "M\n");
    // Returning at a page prompt reports the 5 lines read so far and skips the closing question,
    // which ends_with proves by allowing nothing after the report. The capital M works like m.
    EXPECT_TRUE(v.console.ends_with(page_prompt + "M\n\n end-of-snoop:     5 lines read\n")) << v.console;
    EXPECT_EQ(v.next_line, "line 1");
}

TEST(Snoop, AnotherAnswerViewsAgainWithoutTheHeading) {
    const Viewed v = view(lines_file(2), "\nm\n");
    const std::string again = " more <ret> or return to main program <m> \n";
    const std::size_t second = v.console.find(again);
    ASSERT_NE(second, std::string::npos) << v.console;
    EXPECT_EQ(v.console.substr(second + again.size()),
              shown(1, "line 1") + shown(2, "line 2") +
                  "\n end-of-snoop:     2 lines read\n\n more <ret> or return to main program <m> m\n");
}

TEST(Snoop, LongLinesAreCutAndTabsShownAsBlanks) {
    // 101 characters: b is the 100th and is still shown, c is the 101st and is cut. In the second
    // line x fills column 1 and the tab reaches to column 9, which leaves seven blanks before y.
    const std::string longline = std::string(99, 'a') + "bc";
    const Viewed v = view(longline + "\nx\ty\n", "m\n");
    EXPECT_NE(v.console.find(shown(1, std::string(99, 'a') + "b")), std::string::npos);
    EXPECT_NE(v.console.find(shown(2, "x       y")), std::string::npos);
}

TEST(Dathlp, Answers) {
    struct Case {
        const char* what;
        std::string answers;
        const char* expected;
        bool viewer;
    };
    // In the H and h cases m leaves the viewer and 0 the menu. After 1, 2 or 3 one empty answer
    // passes the pause; 4 needs two, one for each of its examples. An empty answer at the menu
    // itself ends the help, so that script has no 0.
    const Case cases[] = {
        {"H opens the viewer", "H\nm\n0\n", "snooping in the data file", true},
        {"so does h", "h\nm\n0\n", "snooping in the data file", true},
        {"7 is out of range", "7\n0\n", "\n You must enter a value between 0 and 4\n\n", false},
        {"an empty answer leaves the help", "\n", "Select a file type to see an example.", false},
        {"1: the ring-width example",
         "1\n\n0\n",
         " HBM01A  1940   176   198   164   188   214   148   188    66   150    88\n", false},
        {"1 ends with the last line of HBM01B", "1\n\n0\n",
         " HBM01B  1790   156 -9999\n und so veite, und so veite, ... \n  <Hit Return to continue>\n", false},
        {"2: the chronology example", "2\n\n0\n",
         " tst1a.raw -- no data title --                             1st itrdb line missing  raw\n", false},
        {"2: last decade line of the first block", "2\n\n0\n",
         " tst1a.2000 507 32 295 32 505 329990  09990  09990  09990  09990  09990  09990  0  raw\n", false},
        {"3: single column", "3\n\n0\n", "\n Single Column\n\n Example:\n\n abscdef\n 1771\n 0.1\n", false},
        {"4: two multiple-column examples", "4\n\n\n0\n",
         "\n Example 2:  Sentinel = -9.9 \n\n   year   HKTC01A  HKTC01B  HKTC01C  HKTC01D  HKTC25A \n"
         "   1941  -9.9     -9.9      2.8200   3.3580  -9.9  \n", false},
    };
    for (const Case& c : cases) {
        const Viewed v = view(lines_file(3), c.answers, true);
        EXPECT_NE(v.console.find(c.expected), std::string::npos) << c.what << "\n" << v.console;
        // Checked both ways: the viewer's heading must appear after H and h, and must not appear
        // for the other answers.
        EXPECT_EQ(v.console.find("snooping") != std::string::npos, c.viewer) << c.what;
        // Whichever way the help was left, the data file has to stand at its first line again,
        // ready for a load from the same unit.
        EXPECT_EQ(v.next_line, "line 1") << c.what;
    }
}

TEST(Dathlp, MenuLayout) {
    const Viewed v = view(lines_file(1), "0\n", true);
    // The whole text is compared, so blanks at line ends count: the lines of [1] and [2] end in
    // one, those of [3] and [4] do not.
    EXPECT_EQ(v.console,
              "\n Select a file type to see an example.\n"
              "\n _____   Input Format Help Menu    _____\n"
              " Raw ring-widths (mm-decade)          [1] \n"
              " Chronologies (index-decade)          [2] \n"
              " Single Column                        [3]\n"
              " Multiple Columns                     [4]\n"
              " Enter zero when finished             [0]\n"
              " Enter H for further help\n"
              " ________________________________________\n"
              " Enter a value between  [0-4]       : 0\n");
}

}  // namespace
