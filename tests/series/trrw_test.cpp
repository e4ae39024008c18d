// The decadal reader and writer: exact written lines, round trips over the
// three year-field widths, markers and scaling, title lines, counted series.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "series/series_set.h"
#include "series/trrw.h"
#include "tests/series/series_fixture.h"

namespace {

using console::Text;
using series::trrw;
using series::TrrwMode;
using series::TrrwStatus;
using series_test::ScriptedConsole;
using series_test::TempFolder;

// The unit on which the test files are both written and read; the helpers close it after use so
// that it can be opened again.
constexpr int kUnit = 20;

// A call names what it does by one of the modes: no text stands in for one,
// so a misspelt mode is a compile error rather than a call that does nothing.
static_assert(!std::is_convertible_v<const char*, TrrwMode>);
static_assert(!std::is_convertible_v<std::string_view, TrrwMode>);
static_assert(!std::is_convertible_v<int, TrrwMode>);

// One series as the tests hold it. The values are in mm or index units, not the whole numbers of
// the file. Depth may be left empty, and the index lines then show a depth of 1.
struct Series {
    std::string id;
    int fyr = 0;
    std::vector<float> x;
    std::vector<int> depth;
};

// Writes the series with one trrw call each and returns the file's text.
std::string write_file(const TempFolder& tmp, const std::vector<Series>& all, TrrwMode mode,
                       const char* tag = "tagged") {
    // An open that fails is reported here, not only through a wrong file text later.
    EXPECT_TRUE(console::unit(kUnit).open_unknown(tmp.path("out.txt")));
    console::Vec<Text> hdr(3, Text(100));
    // Each series is copied because trrw is given changeable spans of its values and depths, while
    // the caller's list is const.
    for (Series s : all) {
        Text id(8, s.id);
        Text title(100);
        int n = static_cast<int>(s.x.size());
        int nsread = 0;
        trrw({.id = id, .fyr = s.fyr, .n = n, .x = console::Span<float>(s.x.data(), n),
              .nsamp = console::Span<int>(s.depth.data(), static_cast<int>(s.depth.size())),
              .nsread = nsread, .iunit = kUnit, .iolog = 0, .rwmode = mode, .title = title,
              .rwtag = tag, .hdr = hdr});
    }
    // Closed before the file is read back, so that everything written is in it.
    console::unit(kUnit).close();
    return tmp.read("out.txt");
}

// Reads every series of a file until trrw reports its end.
struct ReadBack {
    // The last_ fields keep what the final call gave back, the one that ended the loop. The tests
    // use them to tell the end of the file from a refused series.
    std::vector<Series> series;
    console::Vec<Text> hdr{3, Text(100)};
    int last_n = 0;
    int last_nsread = 0;
    TrrwStatus last_status = TrrwStatus::done;
};

// A smaller capacity shortens both vectors handed to trrw, which lets a test reach the
// over-capacity case with a few values.
ReadBack read_file(const std::string& path, TrrwMode mode, int capacity = console::maxyrs) {
    ReadBack r;
    EXPECT_TRUE(console::unit(kUnit).open_old(path));
    console::Vec<float> x(capacity);
    console::Vec<int> depth(capacity);
    // Set to 0 once, before the first call, and then left to trrw, which sets it to -999 at the
    // end of the file. Setting it again inside the loop would make each call look like the first.
    int nsread = 0;
    // The bound keeps a reader that never reports an end from hanging the test.
    for (int calls = 0; calls < 10000; ++calls) {
        Text id(8);
        Text title(100);
        int fyr = 0;
        int n = 0;
        r.last_status = trrw({.id = id, .fyr = fyr, .n = n, .x = x.span(), .nsamp = depth.span(),
                              .nsread = nsread, .iunit = kUnit, .iolog = 0, .rwmode = mode,
                              .title = title, .rwtag = "", .hdr = r.hdr});
        // Recorded before the check below, so that the call that ends the loop is kept too.
        r.last_n = n;
        r.last_nsread = nsread;
        // A count of 0 or less ends the loop as well as the -999 does, so a refused series stops
        // the reading even if lines remain.
        if (n <= 0 || nsread == -999) break;
        Series s{std::string(id.str()), fyr, {}, {}};
        // The Vec counts from 1, the std::vector it is copied to from 0.
        for (int i = 1; i <= n; ++i) {
            s.x.push_back(x(i));
            s.depth.push_back(depth(i));
        }
        r.series.push_back(s);
    }
    console::unit(kUnit).close();
    return r;
}

// Lets a case give its values as the whole numbers expected in the file: 998 becomes 0.998.
std::vector<float> thousandths(std::initializer_list<int> v) {
    std::vector<float> x;
    for (int k : v) x.push_back(static_cast<float>(k) / 1000.0f);
    return x;
}

// Steps of 7 make neighbouring values differ, so a lost or swapped value can be seen: ramp(3, 5)
// is 0.005, 0.012, 0.019.
std::vector<float> ramp(int n, int start) {
    std::vector<float> x;
    for (int i = 0; i < n; ++i) x.push_back(static_cast<float>(start + 7 * i) / 1000.0f);
    return x;
}

// A line ends with its decade, so a series that starts inside one has a short first line: 1951
// leaves nine places, and -1234 leaves four, up to -1231. The tag goes only on lines with ten
// items, and the stop marker counts as an item.
TEST(TrrwWrite, RingWidthLinesFollowTheDecades) {
    struct Case {
        const char* what;
        Series s;
        std::string expected;
    };
    // The year takes four columns, or five or six for years from -1000 down, and the identifier
    // gives up the columns: LONGNAME is cut to LONGNAM or LONGNA within one series. In the first
    // case ramp(21, 100) runs from 100 to 240, split into 9, 10 and 2 values.
    const Case cases[] = {
        {"1951, 21 values: nine, ten with the tag, two and the marker",
         {"ABC01", 1951, ramp(21, 100), {}},
         "ABC01   1951   100   107   114   121   128   135   142   149   156\n"
         "ABC01   1960   163   170   177   184   191   198   205   212   219   226  tagged\n"
         "ABC01   1970   233   240 -9999\n"},
        {"ten values from 1950: the marker alone on the next decade",
         {"X", 1950, ramp(10, 1), {}},
         "X       1950     1     8    15    22    29    36    43    50    57    64  tagged\n"
         "X       1960 -9999\n"},
        {"nine values and the marker make ten items: tagged",
         {"X", 1950, ramp(9, 1), {}},
         "X       1950     1     8    15    22    29    36    43    50    57 -9999  tagged\n"},
        {"0.999 is written 1000, never the 999 marker",
         {"X", 2001, thousandths({999, 998, 1000}), {}},
         "X       2001  1000   998  1000 -9999\n"},
        {"-1234: four values on a five-column year field",
         {"NEGATIVE", -1234, ramp(5, 10), {}},
         "NEGATIV-1234    10    17    24    31\n"
         "NEGATIV-1230    38 -9999\n"},
        {"-1000 takes the six-column year field, -999 the four-column one",
         {"LONGNAME", -1001, ramp(3, 5), {}},
         "LONGNAM-1001     5\n"
         "LONGNA -1000    12    19 -9999\n"},
        {"-10005 and below: six columns",
         {"DEEP", -10005, ramp(2, 5), {}},
         "DEEP  -10005     5    12 -9999\n"},
        {"halves round away from zero; negatives keep their sign",
         {"R", 1990, {0.0125f, -0.0125f, 0.0f}, {}},
         "R       1990    13   -13     0 -9999\n"},
    };
    // Each case gets a new folder and console, so no file or message is left over from the case
    // before.
    for (const Case& c : cases) {
        TempFolder tmp;
        ScriptedConsole con;
        EXPECT_EQ(write_file(tmp, {c.s}, TrrwMode::write_widths), c.expected) << c.what;
    }
}

// An index line has ten slots, one for each year of the decade, and the empty ones are filled so
// that a year keeps its place on the line. 1951 is therefore the second slot, after one empty
// pair.
TEST(TrrwWrite, IndexLinesFillEmptySlots) {
    struct Case {
        const char* what;
        Series s;
        TrrwMode mode;
        std::string expected;
    };
    // Ten pairs of a value in four columns and a depth in three; 9990 with depth 0 marks an empty
    // slot.
    const std::string empty_pairs = "9990  09990  09990  09990  09990  09990  09990  09990  09990  09990  0";
    // Nine values from 1951 fill the line up to 1959 and leave no empty slot behind them to show
    // the end, so a whole line of empty pairs follows. A counted index needs none, as its head
    // line gives the first and last year.
    const Case cases[] = {
        {"1951, nine values: slot 1 empty, then a line of ten empty pairs",
         {"crn", 1951, ramp(9, 990), {5, 5, 5, 5, 5, 5, 5, 5, 5}},
         TrrwMode::write_indices,
         "crn   19519990  0 990  5 997  51004  51011  51018  51025  51032  51039  51046  5  tagged\n"
         "crn   1960" + empty_pairs + "  tagged\n"},
        {"depths below 1 write depth 1; 0.999 stays 999",
         {"crn", 2000, thousandths({999, 1000}), {0, 0}},
         TrrwMode::write_indices,
         "crn   2000 999  11000  19990  09990  09990  09990  09990  09990  09990  09990  0  tagged\n"},
        {"counted index: a head line, no line of empty pairs",
         {"crn", 1951, ramp(9, 990), {}},
         TrrwMode::write_counted,
         "crn   19511959\n"
         "crn   19519990  0 990  1 997  11004  11011  11018  11025  11032  11039  11046  1  tagged\n"},
        {"-1234 and -1000 years",
         {"neg", -1001, ramp(2, 500), {}},
         TrrwMode::write_indices,
         "neg  -10019990  09990  09990  09990  09990  09990  09990  09990  09990  0 500  1  tagged\n"
         "neg  -1000 507  19990  09990  09990  09990  09990  09990  09990  09990  09990  0  tagged\n"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        ScriptedConsole con;
        EXPECT_EQ(write_file(tmp, {c.s}, c.mode), c.expected) << c.what;
    }
}

// Neither form leaves a stop marker or a line of empty pairs behind for a series without values.
TEST(TrrwWrite, NothingForAnEmptySeries) {
    TempFolder tmp;
    ScriptedConsole con;
    EXPECT_EQ(write_file(tmp, {{"X", 1950, {}, {}}}, TrrwMode::write_widths), "");
    EXPECT_EQ(write_file(tmp, {{"X", 1950, {}, {}}}, TrrwMode::write_indices), "");
}

TEST(TrrwWrite, FieldsThatOverflowAreAsterisksWithAWarning) {
    TempFolder tmp;
    ScriptedConsole con;
    // 1000.0 is 1000000 in thousandths, seven digits for a six-column field, and the NaN has no
    // digits at all: two values that don't fit. The 1.0 between them is written as 1000 and keeps
    // its place.
    const std::string file =
        write_file(tmp, {{"BIG", 1990, {1000.0f, 1.0f, std::nanf("")}, {}}},
                   TrrwMode::write_widths);
    EXPECT_EQ(file, "BIG     1990******  1000****** -9999\n");
    EXPECT_NE(con.text().find("series BIG has 2 values that do not fit"), std::string::npos) << con.text();
}

// Series over every year-field width, read back exactly: ids, years, counts
// and values to the thousandth.
TEST(TrrwRoundTrip, RingWidthsAndIndicesOverAllYearWidths) {
    // The years stand on both sides of each change in the width of the year field (-999 and -1000,
    // -9999 and -10000) and at the start, middle and end of a decade, with year 0 and the step to
    // negative years among them.
    const int first_years[] = {1951, 1950, 1959, 0, 5, -1, -9, -10, -999, -1000, -1001, -1009,
                               -1234, -9999, -10000, -10005};
    struct Modes {
        const char* pair;
        TrrwMode w, r;
    };
    for (const Modes m : {Modes{"ring widths", TrrwMode::write_widths, TrrwMode::read_widths},
                          Modes{"indices", TrrwMode::write_indices, TrrwMode::read_indices}}) {
        const char* pair = m.pair;
        const TrrwMode r = m.r;
        std::vector<Series> all;
        int k = 0;
        for (int fyr : first_years) {
            // Lengths from 1 to 37 that vary without a pattern in the decades: k = 0 gives 1, k =
            // 1 gives 14, k = 3 gives 1 + 39 % 37 = 3.
            const int n = 1 + (k * 13) % 37;
            // The names S0 to S15 fit even the shortest identifier field of six columns, so none
            // is cut. The largest possible value, 115 + 7 * 36 = 367 thousandths, stays clear of
            // the 999 and 9990 markers.
            Series s{"S" + std::to_string(k), fyr, ramp(n, 100 + k), {}};
            // Depths run from 1 to 40. A depth of 0 would be written as 1 and would not come back
            // equal.
            for (int i = 0; i < n; ++i) s.depth.push_back(1 + (i + k) % 40);
            all.push_back(s);
            ++k;
        }
        TempFolder tmp;
        ScriptedConsole con;
        write_file(tmp, all, m.w);
        const ReadBack back = read_file(tmp.path("out.txt"), r);
        // A lost or added series must end the test here, since the loop below takes the series of
        // both lists by the same position.
        ASSERT_EQ(back.series.size(), all.size()) << pair << con.text();
        EXPECT_EQ(back.last_nsread, -999);
        for (std::size_t s = 0; s < all.size(); ++s) {
            const Series& a = all[s];
            const Series& b = back.series[s];
            EXPECT_EQ(Text(8, b.id).trimmed(), a.id) << pair;
            EXPECT_EQ(b.fyr, a.fyr) << pair << " " << a.id;
            ASSERT_EQ(b.x.size(), a.x.size()) << pair << " " << a.id;
            for (std::size_t i = 0; i < a.x.size(); ++i) {
                EXPECT_NEAR(b.x[i], a.x[i], 1e-6) << pair << " " << a.id << " value " << i + 1;
                // Ring-width lines have no column for depths, so there is nothing to compare in
                // that mode.
                if (r == TrrwMode::read_indices) {
                    EXPECT_EQ(b.depth[i], a.depth[i]);
                }
            }
        }
    }
}

// The same digits mean different widths: before a 999 they are hundredths of a mm, so 123 is 1.23,
// and before a -9999 they are thousandths, so 123 is 0.123. The unit is known only when the marker
// has been read. A 0 is a value in both, not an end.
TEST(TrrwRead, StopMarkersChooseTheUnit) {
    TempFolder tmp;
    ScriptedConsole con;
    const ReadBack r = read_file(tmp.write("m.rwl",
                                           "HUND    1990   123     5     0   999\n"
                                           "THOU    1990   123     5     0 -9999\n"),
                                 TrrwMode::read_widths);
    ASSERT_EQ(r.series.size(), 2u);
    const float expected_mm[2][3] = {{1.23f, 0.05f, 0.0f}, {0.123f, 0.005f, 0.0f}};
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(r.series[s].x.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.series[s].x[i], expected_mm[s][i], 1e-6);
    }
}

// Here 999 is an ordinary index of 0.999 with depth 13, and it is the 9990 that ends the series.
// That leaves three values: 0.998, 0.999 and 1.000.
TEST(TrrwRead, IndexSeriesEndsAtTheFirstFillValue) {
    TempFolder tmp;
    ScriptedConsole con;
    const ReadBack r = read_file(
        tmp.write("i.crn", "crn   1990 998 12 999 131000 149990  0 500  1 600  1\n"
                           "crn   20001200 10\n"),
        TrrwMode::read_indices);
    // The second line has no fill value to end it, and it does not come back as a series.
    ASSERT_EQ(r.series.size(), 1u);
    ASSERT_EQ(r.series[0].x.size(), 3u);
    EXPECT_NEAR(r.series[0].x[2], 1.0f, 1e-6);
    EXPECT_EQ(r.series[0].depth[1], 13);
    // Later slots of that line are not read: the next call starts at the next line.
    EXPECT_EQ(r.series.size(), 1u);
}

// hdr has room for three title lines. The fourth is shown on the console but not stored, and it
// doesn't push out an earlier one.
TEST(TrrwRead, HeaderLinesFillHdrOnTheFirstCallOnly) {
    TempFolder tmp;
    ScriptedConsole con;
    const ReadBack r = read_file(tmp.write("h.rwl",
                                           "Site title line one\n"
                                           "Second line\n"
                                           "Third line\n"
                                           "Fourth line\n"
                                           "A       1990   100   999\n"
                                           "B       1990   200   999\n"),
                                 TrrwMode::read_widths);
    ASSERT_EQ(r.series.size(), 2u);
    // These are looked at after all the calls, so the reading of B must have left the titles in
    // place.
    EXPECT_EQ(r.hdr(1).trimmed(), "Site title line one");
    EXPECT_EQ(r.hdr(2).trimmed(), "Second line");
    EXPECT_EQ(r.hdr(3).trimmed(), "Third line");
    EXPECT_NE(con.text().find("\n title of data:\n Site title line one"), std::string::npos) << con.text();
    EXPECT_NE(con.text().find("\n Fourth line"), std::string::npos);
}

TEST(TrrwRead, MoreThanTwentyFiveTitleLinesEndTheCall) {
    TempFolder tmp;
    ScriptedConsole con;
    std::string text;
    // One title line more than the 25 a call puts up with. The good data line after them must not
    // be returned.
    for (int i = 0; i < 26; ++i) text += "not a data line\n";
    text += "A       1990   100   999\n";
    const ReadBack r = read_file(tmp.write("t.rwl", text), TrrwMode::read_widths);
    EXPECT_TRUE(r.series.empty());
    EXPECT_EQ(r.last_n, 0);
    // The count is 0, yet nsread is not -999: the caller can tell giving up from a proper end of
    // the file.
    EXPECT_NE(r.last_nsread, -999);
}

TEST(TrrwRead, BrokenSeriesAreReportedNotHidden) {
    struct Case {
        const char* what;
        std::string file;
        std::size_t series;
        const char* warning;
    };
    // Each case names how many series still come back. In the first A is whole and only B is lost;
    // in the second the lines of both are joined; in the third the damaged line of A is taken for
    // a title and B is read as usual.
    const Case cases[] = {
        {"a last series without a stop marker is not returned",
         "A       1990   100   999\nB       1990   200   300\n", 1, "last series B ends without a stop marker"},
        {"two identifiers run together: one series under the first",
         "A       1990   100   200\nB       2000   300   999\n", 1, "series A runs on into the lines of B"},
        {"a line whose fields overflowed into asterisks reads as a title line",
         "A       1990   100******   999\nB       1990   100   999\n", 1, "a line of series A holds asterisks"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        ScriptedConsole con;
        const ReadBack r = read_file(tmp.write("b.rwl", c.file), TrrwMode::read_widths);
        EXPECT_EQ(r.series.size(), c.series) << c.what;
        EXPECT_NE(con.text().find(c.warning), std::string::npos) << c.what << "\n" << con.text();
    }
}

// The new identifier on the line of 2000 does not start a new series, because no stop marker came
// before it. The values of 1998, 1999 and 2000 are returned together as one series of three.
TEST(TrrwRead, JoinedSeriesKeepsTheFirstIdentifierAndEveryValue) {
    TempFolder tmp;
    ScriptedConsole con;
    const ReadBack r =
        read_file(tmp.write("j.rwl", "A       1998   100   200\nB       2000   300   999\n"),
                  TrrwMode::read_widths);
    ASSERT_EQ(r.series.size(), 1u);
    EXPECT_EQ(Text(8, r.series[0].id).trimmed(), "A");
    EXPECT_EQ(r.series[0].x.size(), 3u);
}

TEST(TrrwRead, SeriesLongerThanTheVectorIsRefused) {
    TempFolder tmp;
    ScriptedConsole con;
    // Six values for vectors of five. The series is refused whole: the count is 0, and the first
    // five values are not passed on as if they were all.
    const ReadBack r = read_file(tmp.write("l.rwl", "A       1990     1     2     3     4     5     6   999\n"),
                                 TrrwMode::read_widths, 5);
    EXPECT_EQ(r.last_status, TrrwStatus::over_capacity);
    EXPECT_EQ(r.last_n, 0);
    EXPECT_TRUE(r.series.empty());
}

// Pads or cuts the title to 79 characters, so that the # stands in column 80, where it marks a
// counted series.
std::string counted_title(const std::string& text) {
    std::string t = text;
    t.resize(79, ' ');
    return t + "#\n";
}

// "n " then the count in columns 3-10, the first year in 13-20, the format from 23.
std::string count_line(int n, int fyr, const std::string& fmt) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "n %8d  %8d  %s\n", n, fyr, fmt.c_str());
    return buf;
}

// The count of 12 is larger than the 10 values of the format, so the reading goes on to a second
// line with the same format. The numbers are taken as they stand: 1.250 comes back as 1.25, with
// no stop marker and no division by 100 or 1000.
TEST(TrrwRead, CountedSeriesComeBackUnscaled) {
    TempFolder tmp;
    ScriptedConsole con;
    const std::string file = counted_title("COUNT01 a counted series") +
                             count_line(12, 1801, "(10f8.3)") +
                             "   1.250   0.004  12.000   0.500   1.000   2.000   3.000   4.000   5.000   6.000\n"
                             "   7.125   8.875\n" +
                             counted_title("COUNT02") +
                             count_line(2, -5, "(2f8.2)") +
                             "    1.50    2.25\n";
    const ReadBack r = read_file(tmp.write("c.txt", file), TrrwMode::read_widths);
    ASSERT_EQ(r.series.size(), 2u) << con.text();
    EXPECT_EQ(Text(8, r.series[0].id).trimmed(), "COUNT01");
    EXPECT_EQ(r.series[0].fyr, 1801);
    const float expected[] = {1.25f, 0.004f, 12.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.125f, 8.875f};
    ASSERT_EQ(r.series[0].x.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(r.series[0].x[i], expected[i]);
    EXPECT_EQ(r.series[1].fyr, -5);
    EXPECT_FLOAT_EQ(r.series[1].x[1], 2.25f);
    // The title of a counted series is not a title line of the file, so hdr stays blank.
    EXPECT_TRUE(r.hdr(1).is_blank());
    EXPECT_EQ(r.last_nsread, -999);
}

TEST(TrrwRead, CountedSeriesThatCannotBeReadAreNeverStale) {
    struct Case {
        const char* what;
        std::string body;
        int n;          // what the call returns
        int read;       // values read before the failure
        const char* message;
    };
    // A failure among the values still returns the announced count, so n is 4 with two values
    // read, or 3 with one. A head line that can't be used returns -999 and no values. In the read
    // error the 3.00 after "abc" would be readable, but it too must come back as missing.
    const Case cases[] = {
        {"an early end: the values not read hold -999", count_line(4, 1900, "(2f8.2)") + "    1.00    2.00\n", 4, 2,
         "unexpected end reading data"},
        {"a read error", count_line(3, 1900, "(3f8.2)") + "    1.00     abc    3.00\n", 3, 1, "error reading data"},
        {"a count of 0 is passed over", count_line(0, 1900, "(4f8.2)"), -999, 0, "announces 0 values"},
        {"a count above 9001 is passed over", count_line(9002, 1900, "(4f8.2)"), -999, 0,
         "announces 9002 values"},
        {"a format that is not valid is passed over", count_line(2, 1900, "(2q8.2)") + "    1.00    2.00\n",
         -999, 0, "is not valid"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        ScriptedConsole con;
        ASSERT_TRUE(console::unit(kUnit).open_old(tmp.write("c.txt", counted_title("BAD") + c.body)));
        // Filled with 42, so that a place trrw never wrote would still hold it and fail the
        // comparison with the missing value.
        console::Vec<float> x(console::maxyrs, 42.0f);
        console::Vec<int> depth(console::maxyrs);
        console::Vec<Text> hdr(3, Text(100));
        Text id(8);
        Text title(100);
        int fyr = 0;
        int n = 0;
        int nsread = 0;
        trrw({.id = id, .fyr = fyr, .n = n, .x = x.span(), .nsamp = depth.span(), .nsread = nsread,
              .iunit = kUnit, .iolog = 0, .rwmode = TrrwMode::read_widths, .title = title,
              .rwtag = "", .hdr = hdr});
        EXPECT_EQ(n, c.n) << c.what;
        // A failed series is not the end of the file, so nsread must not say so.
        EXPECT_NE(nsread, -999) << c.what;
        // Starts just after the last value that was read. Where n is -999 the loop has no turns.
        for (int i = c.read + 1; i <= c.n; ++i) EXPECT_EQ(x(i), console::rmiss) << c.what << " value " << i;
        EXPECT_NE(con.text().find(c.message), std::string::npos) << c.what << "\n" << con.text();
        console::unit(kUnit).close();
    }
}

}  // namespace

namespace {

// Title lines are repeated on a log unit when one is given.
TEST(TrrwRead, TitleLinesGoToTheLogUnit) {
    TempFolder tmp;
    ScriptedConsole con;
    constexpr int kLog = 21;
    // 79 characters with the identifier at the front; the # that follows in the file lands in
    // column 80.
    std::string counted(79, ' ');
    counted.replace(0, 5, "CNT01");
    ASSERT_TRUE(console::unit(kLog).open_unknown(tmp.path("log.txt"), true));
    // One file with both kinds: a decadal series after two title lines, then a counted series with
    // one value. Each kind writes its title to the log in its own form.
    ASSERT_TRUE(console::unit(kUnit).open_old(tmp.write(
        "t.rwl", "First title\nSecond title\nA       1990   100   999\n" + counted +
                     "#\nn        1      1900  (f8.2)\n    1.50\n")));
    console::Vec<float> x(100);
    console::Vec<int> depth(100);
    console::Vec<Text> hdr(3, Text(100));
    // Shared by both calls, so the second goes on where the first ended.
    int nsread = 0;
    for (int call = 0; call < 2; ++call) {
        Text id(8);
        Text title(100);
        int fyr = 0;
        int n = 0;
        trrw({.id = id, .fyr = fyr, .n = n, .x = x.span(), .nsamp = depth.span(), .nsread = nsread,
              .iunit = kUnit, .iolog = kLog, .rwmode = TrrwMode::read_widths, .title = title,
              .rwtag = "", .hdr = hdr});
        // Stops at once if a call returned no series, as the log would then lack a title for a
        // reason unrelated to logging.
        ASSERT_EQ(n, 1) << con.text();
        // The first call met the title lines; a counted series leaves title blank.
        EXPECT_EQ(title.trimmed(), call == 0 ? "First title" : "");
    }
    // Both units are closed before the log is read, so that its last lines are in the file.
    console::unit(kUnit).close();
    console::unit(kLog).close();
    const std::string pad(100 - 11, ' ');
    // Logged titles fill 100 columns: "First title" has 11 characters and 89 blanks, and the
    // counted title is 79 characters, the # and 20 blanks. The heading stands on a line of its own
    // for title lines, but on the same line as the title of a counted series.
    EXPECT_EQ(tmp.read("log.txt"), "\n         title of data:\n First title" + pad + "\n Second title" +
                                       std::string(100 - 12, ' ') + "\n\n         title of data:  " + counted +
                                       "#" + std::string(20, ' ') + "\n\n");
}

}  // namespace
