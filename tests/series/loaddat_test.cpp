// Loading whole files through the input-format menu: the real ring-width
// files, the column layouts, the menu's answers, capacities and bad files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/trrw_workload.h"
#include "series/loaddat.h"
#include "tests/series/series_fixture.h"

namespace {

using series::SeriesSet;
using series_test::data_file;
using series_test::ScriptedConsole;
using series_test::TempFolder;

// The one unit the tests use: load opens the data file on it, loaddat reads from it, and the
// full-set test also writes through it. A test may load several files in a row, so whoever opens
// the unit must close it before the next open.
constexpr int kData = 10;

// What one run of loaddat left behind, kept after the scripted console is gone. ierr starts at -1,
// a value no finished load is expected to return, so a run that ended before setting it cannot
// pass for 0 or 1. The set is held by pointer, so a Loaded is returned by moving it, without
// copying the matrix.
struct Loaded {
    std::unique_ptr<SeriesSet> set;
    int ierr = -1;
    std::string console;
    bool stopped = false;
    console::StopRun stop;

    // Column 1 of iyrs is the first year, column 2 the last and column 3 the number of slots from
    // one to the other. CAM011 with 1530 and 1983 has 1983 - 1530 + 1 = 454. Series are numbered
    // from 1.
    int first(int j) const { return set->iyrs(j, 1); }
    int last(int j) const { return set->iyrs(j, 2); }
    int count(int j) const { return set->iyrs(j, 3); }
    // Here i counts from the series' own first year, not from a calendar year or the start of the
    // whole span. Year y is at slot y - first(j) + 1, so 1968 in a series that begins in 626 is
    // slot 1343.
    float x(int i, int j) const { return set->xdata(i, j); }
    std::string id(int j) const { return std::string(set->ids(j).trimmed()); }
    // Totals row NS+1.
    int ify() const { return set->iyrs(set->NS + 1, 1); }
    // The totals row covers all series together: the earliest first year, the latest last year and
    // the inclusive number of years between them. It moves with NS, so it must be read through the
    // current NS and not a fixed row.
    int ily() const { return set->iyrs(set->NS + 1, 2); }
    int nyr() const { return set->iyrs(set->NS + 1, 3); }
};

// rows 0: the program's own set, whose storage grows with what it loads.
Loaded load(const std::string& path, const std::string& answers, int rows = 2200, int cols = 201) {
    Loaded r;
    // With rows at 0 the value of cols is ignored. The default of 201 columns gives room for 200
    // series, which the case with 202 file columns relies on.
    r.set = rows == 0 ? std::make_unique<SeriesSet>() : std::make_unique<SeriesSet>(rows, cols);
    // The script must be in place before loaddat runs, because the menu takes its answers from it.
    ScriptedConsole con(answers);
    series::LoadMemory memory;
    // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(console::unit(kData).open_old(path)) << path;
    // Quitting at the menu, or running out of input, arrives as a thrown StopRun. Catching it here
    // turns it into a result the tests can inspect, and lets the close below run in that case too.
    try {
        series::loaddat(*r.set, kData, r.ierr, memory);
    } catch (const console::StopRun& s) {
        r.stopped = true;
        r.stop = s;
    }
    console::unit(kData).close();
    // The text is copied out while con still exists; it is destroyed when this function returns.
    r.console = con.text();
    return r;
}

// The search is case-sensitive, which is why some tests look for both "Warning" and "WARNING".
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A column-layout load: its flag, its count of series and a line it shows.
struct LoadCase {
    const char* what;
    std::string file;
    std::string answers;
    int ierr;
    int ns;
    const char* line;
};

// Runs one case in a temporary folder of its own with the default set of 2200 years by 201
// columns. The case fails if the run stops instead of returning, so problems in a column file must
// be reported through ierr. The case's name is put in front of each failure message, as many cases
// share these lines.
void check(const LoadCase& c) {
    TempFolder tmp;
    const Loaded r = load(tmp.write("cols.txt", c.file), c.answers);
    EXPECT_FALSE(r.stopped) << c.what << r.stop.message;
    EXPECT_EQ(r.ierr, c.ierr) << c.what << r.console;
    EXPECT_EQ(r.set->NS, c.ns) << c.what;
    EXPECT_TRUE(has(r.console, c.line)) << c.what << "\n" << r.console;
    // A failed load must also say so at its end, in addition to the line that gives the reason.
    if (c.ierr == 1) {
        EXPECT_TRUE(has(r.console, "Input data not read in successfully")) << c.what;
    }
}

// Every value checked here was read off the file's lines by hand.
TEST(LoadRealData, Ca533HundredthsWithoutHeader) {
    const Loaded r = load(data_file("ca533.rwl"), "1\n");
    ASSERT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 34);
    EXPECT_EQ(r.ify(), 626);
    EXPECT_EQ(r.ily(), 1983);
    // The span is inclusive: 1983 - 626 + 1 = 1358.
    EXPECT_EQ(r.nyr(), 1358);
    // CAM011 1530 104 89 ... ; last line CAM011 1980 45 48 47 68 999
    EXPECT_EQ(r.id(1), "CAM011");
    EXPECT_EQ(r.first(1), 1530);
    EXPECT_EQ(r.last(1), 1983);
    EXPECT_EQ(r.count(1), 454);
    // A series closed by 999 is in hundredths, so 104 in the file becomes 1.04. The 999 itself is
    // not stored: slot 454 is the last value, 68, and slot 455 is already rmiss.
    EXPECT_NEAR(r.x(1, 1), 1.04, 1e-6);
    EXPECT_NEAR(r.x(2, 1), 0.89, 1e-6);
    EXPECT_NEAR(r.x(454, 1), 0.68, 1e-6);
    EXPECT_EQ(r.x(455, 1), console::rmiss);
    // CAM021 1433 68 40 81 77 52 47 46 (seven values on its first line)
    EXPECT_EQ(r.first(2), 1433);
    EXPECT_NEAR(r.x(7, 2), 0.46, 1e-6);
    // The first line runs from 1433 to 1439, seven values, so slot 8 is the first value of the
    // next line, 1440. This shows that a short first line is followed without a hole.
    EXPECT_NEAR(r.x(8, 2), 0.70, 1e-6);
    // CAM211  626 17 13 14 19 ... ; last line CAM211 1960 49 16 60 79 97 62 71 68 73 999
    EXPECT_EQ(r.id(34), "CAM211");
    EXPECT_EQ(r.first(34), 626);
    EXPECT_EQ(r.last(34), 1968);
    EXPECT_NEAR(r.x(1, 34), 0.17, 1e-6);
    EXPECT_NEAR(r.x(5, 34), 0.22, 1e-6);
    // Slot 1343 is the year 1968, the ninth value on the line that starts at 1960.
    EXPECT_NEAR(r.x(1968 - 626 + 1, 34), 0.73, 1e-6);
    // No header lines: the three fillers.
    EXPECT_EQ(r.set->hdr(1).sub(1, 22), "1st itrdb line missing");
    // A filler takes up 22 characters and stands twice in the 80 columns, at 1 to 22 and at 59 to
    // 80, with blanks in 23 to 58.
    EXPECT_EQ(r.set->hdr(3).sub(59, 80), "3rd itrdb line missing");
    EXPECT_TRUE(r.set->hdr(2).sub(23, 58).find_first_not_of(' ') == std::string_view::npos);
    EXPECT_TRUE(has(r.console, "\n Input data read successfully\n"));
}

TEST(LoadRealData, Co021WithWindowsLineEnds) {
    const Loaded r = load(data_file("co021.rwl"), "1\n");
    ASSERT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 35);
    EXPECT_EQ(r.ify(), 1176);
    EXPECT_EQ(r.ily(), 1963);
    // 641114 1270 148 233 ... ; 641114 1960 32 17 21 24 999
    EXPECT_EQ(r.id(1), "641114");
    EXPECT_EQ(r.first(1), 1270);
    EXPECT_EQ(r.last(1), 1963);
    EXPECT_NEAR(r.x(1, 1), 1.48, 1e-6);
    // count(1) is 1963 - 1270 + 1 = 694, so this is the fourth value of the 1960 line, 24
    // hundredths. It stands just before the 999 at the end of the series.
    EXPECT_NEAR(r.x(r.count(1), 1), 0.24, 1e-6);
}

TEST(LoadRealData, Nm580ThousandthsHeadersAndNegativeYears) {
    const Loaded r = load(data_file("nm580.rwl"), "1\n", 2200, 201);
    ASSERT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 119);
    EXPECT_EQ(r.ify(), -136);
    EXPECT_EQ(r.ily(), 2004);
    // Year 0 is counted like any other: 2004 - (-136) + 1 = 2141.
    EXPECT_EQ(r.nyr(), 2141);
    EXPECT_EQ(r.set->hdr(1).sub(1, 27), "TUB    1 El Malpais update ");
    EXPECT_EQ(r.set->hdr(2).sub(1, 22), "TUB    2 New Mexico   ");
    EXPECT_EQ(r.set->hdr(3).sub(1, 27), "TUB    3 H. Grissino-Mayer ");
    // BCS05B 1370 1373 573 ... ; BCS05B 1990 467 -9999
    EXPECT_EQ(r.id(1), "BCS05B");
    EXPECT_EQ(r.first(1), 1370);
    EXPECT_EQ(r.last(1), 1990);
    // The stop marker -9999 means thousandths, so 1373 becomes 1.373, where a series closed by 999
    // would be divided by 100.
    EXPECT_NEAR(r.x(1, 1), 1.373, 1e-6);
    EXPECT_NEAR(r.x(621, 1), 0.467, 1e-6);
    // CRE148E -136 177 367 313 75 96 195 ; -130 519 1090 1060 540 0 0 ...
    int j = 0;
    // The position of this series in the file is not written down here, so it is looked up by
    // identifier. j stays 0 if nothing matches, and the assertion after the loop stops the test
    // before 0 is used as an index that counts from 1.
    for (int k = 1; k <= r.set->NS; ++k)
        if (r.id(k) == "CRE148E") j = k;
    ASSERT_GT(j, 0);
    EXPECT_EQ(r.first(j), -136);
    EXPECT_NEAR(r.x(1, j), 0.177, 1e-6);
    // The line of -136 holds six values, up to -131. Slot 7 is therefore -130, the first value of
    // the next line, 519.
    EXPECT_NEAR(r.x(7, j), 0.519, 1e-6);
    // Slot 11 is the year -126, the fifth value of the -130 line. A zero ring width is a value and
    // must stay 0, not turn into the missing value.
    EXPECT_EQ(r.x(11, j), 0.0f);
    // TUB39B 1834 ... ; TUB39B 2000 391 414 50 402 245 -9999
    EXPECT_EQ(r.id(119), "TUB39B");
    EXPECT_EQ(r.first(119), 1834);
    EXPECT_EQ(r.last(119), 2004);
    EXPECT_NEAR(r.x(2004 - 1834 + 1, 119), 0.245, 1e-6);
}

// Every real file the project carries (copies of published data bank files,
// the example among them) loads whole and without a word of warning: the
// checks of a series' lines pass over them all.
TEST(LoadRealData, EveryCopiedFileLoadsWithoutAWarning) {
    // Expected series count, first year and last year for each file. The loop below fails for a
    // .rwl file in either folder that has no row here, so adding a data file means adding its row.
    const struct {
        std::string path;
        int ns;
        int first;
        int last;
    } files[] = {
        {data_file("ca533.rwl"), 34, 626, 1983},
        {data_file("co021.rwl"), 35, 1176, 1963},
        {data_file("nm580.rwl"), 119, -136, 2004},
        {data_file("../../examples/ca533.rwl"), 34, 626, 1983},
    };
    // A file copied into the project later is checked here too.
    for (const char* folder : {"", "../../examples/"})
        for (const auto& entry : std::filesystem::directory_iterator(data_file(folder))) {
            if (entry.path().extension() != ".rwl") continue;
            // The path is built with data_file just as in the table, because the two are compared
            // as strings. The iterator's own path could spell the same file differently.
            const std::string path = data_file(folder + entry.path().filename().string());
            EXPECT_TRUE(std::any_of(std::begin(files), std::end(files), [&](const auto& f) { return f.path == path; }))
                << path << " is not in the table";
        }
    for (const auto& f : files) {
        const Loaded r = load(f.path, "1\n");
        EXPECT_EQ(r.ierr, 0) << f.path << r.console;
        EXPECT_EQ(r.set->NS, f.ns) << f.path;
        EXPECT_EQ(r.ify(), f.first) << f.path;
        EXPECT_EQ(r.ily(), f.last) << f.path;
        // Both spellings are searched for, since the loader's messages use "Warning" for oddities
        // it reads past and "WARNING" for others, such as a fatal read error.
        EXPECT_FALSE(has(r.console, "Warning")) << f.path << r.console;
        EXPECT_FALSE(has(r.console, "WARNING")) << f.path << r.console;
    }
}

TEST(LoadFillers, OnlyBlankHeaderLinesAreFilled) {
    struct Case {
        const char* header;
        bool line1_filled, line2_filled, line3_filled;
    };
    // Zero, one and three title lines in front of a data line. A title fills the header line of
    // its own position, and the fillers take the positions left over.
    const Case cases[] = {
        {"", true, true, true},
        {"Site one title\n", false, true, true},
        {"Site one title\nSecond line\nThird line\n", false, false, false},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        // The data line holds a single value for 1990, as 999 closes the series at once, so only
        // the header differs between the cases.
        const Loaded r = load(tmp.write("f.rwl", std::string(c.header) + "A       1990   100   999\n"), "1\n");
        ASSERT_EQ(r.ierr, 0);
        const bool filled[3] = {c.line1_filled, c.line2_filled, c.line3_filled};
        const char* fillers[3] = {"1st itrdb line missing", "2nd itrdb line missing", "3rd itrdb line missing"};
        for (int k = 1; k <= 3; ++k) {
            // Comparing the match with the expected flag tests both directions: a filler must
            // appear where no title was given and must not replace a title that was.
            EXPECT_EQ(r.set->hdr(k).sub(1, 22) == fillers[k - 1], filled[k - 1]) << c.header << k;
            EXPECT_EQ(r.set->hdr(k).sub(59, 80) == fillers[k - 1], filled[k - 1]) << c.header << k;
        }
    }
}

TEST(LoadSingleColumn, TheHelpPagesExample) {
    TempFolder tmp;
    // The answers choose the single-column layout and skip no header lines. Each series is an
    // identifier, its first year and then one value a line; a line that is not a number ends the
    // values and starts the next series.
    const Loaded r = load(tmp.write("s.txt", "abscdef\n1771\n0.1\n0.2\nbbscdef\n1772\n0.3\n"), "3\n0\n");
    ASSERT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 2);
    EXPECT_EQ(r.id(1), "abscdef");
    EXPECT_EQ(r.first(1), 1771);
    // Only the first year stands in the file. The last follows from the number of values: two from
    // 1771 end in 1772.
    EXPECT_EQ(r.last(1), 1772);
    EXPECT_FLOAT_EQ(r.x(2, 1), 0.2f);
    EXPECT_EQ(r.first(2), 1772);
    EXPECT_EQ(r.last(2), 1772);
    EXPECT_FLOAT_EQ(r.x(1, 2), 0.3f);
    EXPECT_EQ(r.ify(), 1771);
    EXPECT_EQ(r.ily(), 1772);
    // This layout leaves the header lines blank; the "missing" fillers belong to the ring-width
    // layout.
    EXPECT_TRUE(r.set->hdr(1).is_blank());
    EXPECT_TRUE(has(r.console, "Enter number of file header lines to skip"));
}

TEST(LoadSingleColumn, Cases) {
    // In the second case 123 cannot be taken for an identifier once values have begun, so 123,
    // 1901 and 2.5 all join series A and one series results. In the failing cases NS is 0, so no
    // half-read series is left in the set. An empty file is a successful load of no series.
    const LoadCase cases[] = {
        {"header lines skipped first", "title\nmore\nA\n1900\n1.5\n", "3\n2\n", 0, 1, "Input data read successfully"},
        {"a numeric identifier line is a value of the series before it", "A\n1900\n1.5\n123\n1901\n2.5\n",
         "3\n0\n", 0, 1, "Input data read successfully"},
        {"an identifier without values fails the load naming it", "A\n1900\nB\n1950\n1.0\n", "3\n0\n", 1, 0,
         "Series A has no values."},
        {"a year that is not a number", "A\nnineteen\n1.0\n", "3\n0\n", 1, 0,
         "Rd1col: Error reading series IYR value"},
        {"empty lines between values are skipped", "A\n1900\n1.0\n\n\n2.0\n", "3\n0\n", 0, 1,
         "Input data read successfully"},
        {"an empty file loads nothing", "", "3\n0\n", 0, 0, "Input data read successfully"},
    };
    for (const LoadCase& c : cases) check(c);
}

// Here the year of B is due when the file ends. That ends the whole run through StopRun, unlike an
// unreadable year, which returns with ierr 1.
TEST(LoadSingleColumn, FileEndingAfterAnIdentifierEndsTheRun) {
    TempFolder tmp;
    const Loaded r = load(tmp.write("s.txt", "A\n1900\n1.0\nB\n"), "3\n0\n");
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(has(r.stop.message, "series B")) << r.stop.message;
}

// Six years and three series, with -9.9 for a missing value at the start, in the middle and at the
// end of columns. The size test uses it too and expects 6 rows and 3 columns from it.
const std::string example_2 =
    "  year   HKTC01A  HKTC01B  HKTC01C\n"
    "  1941  -9.9     -9.9      2.8200\n"
    "  1942  -9.9      6.2521   3.3492\n"
    "  1943   2.82     6.2435   2.8784\n"
    "  1944   2.07     1.9212  -9.9\n"
    "  1945  -9.9      3.5330  -9.9\n"
    "  1946   1.9     -9.9     -9.9\n";

TEST(LoadMultipleColumns, SentinelsAtTheEndsAndGapsAtTheirYears) {
    TempFolder tmp;
    // The answers are the layout, the header lines to skip, the number of columns and the
    // sentinel. The column count includes the year column, so 4 means three series.
    const Loaded r = load(tmp.write("m.txt", example_2), "4\n0\n4\n-9.9\n");
    ASSERT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 3);
    EXPECT_EQ(r.id(1), "HKTC01A");
    // A gap between two values keeps its year, with no value (-999).
    EXPECT_EQ(r.first(1), 1943);
    // Sentinels at either end shorten a series. HKTC01A has none of its values before 1943 and so
    // begins there, while HKTC01B loses 1941 at the front and 1946 at the back.
    EXPECT_EQ(r.last(1), 1946);
    EXPECT_FLOAT_EQ(r.x(1, 1), 2.82f);
    EXPECT_FLOAT_EQ(r.x(2, 1), 2.07f);
    EXPECT_EQ(r.x(3, 1), console::rmiss);
    EXPECT_FLOAT_EQ(r.x(4, 1), 1.9f);
    EXPECT_EQ(r.first(2), 1942);
    EXPECT_EQ(r.last(2), 1945);
    EXPECT_EQ(r.first(3), 1941);
    EXPECT_EQ(r.last(3), 1943);
    // Series 3 ends in 1943, its third slot, so slot 4 lies past its end. It reads rmiss just as
    // the gap in series 1 does; only the last year tells a gap from the end of a series.
    EXPECT_EQ(r.x(4, 3), console::rmiss);
    EXPECT_EQ(r.ify(), 1941);
    EXPECT_EQ(r.ily(), 1946);
}

TEST(LoadMultipleColumns, SevenAsterisksMatchTheSentinelStar) {
    const std::string file =
        " YEAR   HKTC01A  HKTC01B\n"
        " 1944  *******   3.2260\n"
        " 1945   1.1839   1.9900\n"
        " 1946   2.7383  *******\n";
    // A sentinel of blanks cannot mark a cell: the question is asked again.
    for (const char* sentinel : {"*", "*******", " *", "\n*", "   \n*"}) {
        TempFolder tmp;
        // The answer 3 stands for the year and two series. In the last two scripts the blank line
        // is used up by the first asking and the star answers the second.
        const Loaded r = load(tmp.write("m.txt", file), std::string("4\n0\n3\n") + sentinel + "\n");
        ASSERT_EQ(r.ierr, 0) << sentinel << r.console;
        ASSERT_EQ(r.set->NS, 2);
        EXPECT_EQ(r.first(1), 1945);
        EXPECT_EQ(r.last(1), 1946);
        EXPECT_EQ(r.first(2), 1944);
        EXPECT_EQ(r.last(2), 1945);
        // Series 2 begins in 1944, so slot 2 is 1945.
        EXPECT_FLOAT_EQ(r.x(2, 2), 1.99f);
    }
}

TEST(LoadMultipleColumns, Cases) {
    // The count 202 means 201 series, one more than this set holds. A cell has room for 8
    // characters: 1.234E+02 has 9 and is refused, because cutting it would give another number. A
    // cut name still identifies a series, so LONGNAME01 loads as LONGNAME with a warning. The case
    // with both a bad year and a bad value expects the year's message followed directly by the
    // closing one, which fixes the order of the checks.
    const LoadCase cases[] = {
        {"a column count of 1 loads no series", example_2, "4\n0\n1\n-9.9\n", 0, 0, "Input data read successfully"},
        {"a wrong sentinel is a value that does not decode", "year A\n1900 *******\n1901 1.0\n", "4\n0\n2\nNA\n", 1, 0,
         "Error reading y values check sentinel if ******* enter *"},
        {"a year cell that is not a number", "year A\nabc 1.0\n", "4\n0\n2\n-9.9\n", 1, 0,
         "Error reading time steps"},
        {"the year of a first value is read before the later values", "year A\nabc 1.0\n1901 x\n",
         "4\n0\n2\n-9.9\n", 1, 0, "\n Error reading time steps\n\n Input data not read"},
        {"a column of sentinels only fails naming it", "year A B\n1900 -9.9 1.0\n", "4\n0\n3\n-9.9\n", 1, 0,
         "Series A has no values."},
        {"more columns than the set holds", example_2, "4\n0\n202\n-9.9\n", 1, 0, "the most that can be loaded"},
        {"a value cell too long for a cell is an error, not a shorter number", "year A B\n1900 1.0 1.234E+02\n",
         "4\n0\n3\n-9.9\n", 1, 0,
         "\n Line 2, column 3 of the file: the cell 1.234E+02 is longer than the 8 characters of a cell.\n"},
        {"nine digits as well", "year A\n1900 1.0\n1901 123456789\n", "4\n0\n2\n-9.9\n", 1, 0,
         " Line 3, column 2 of the file: the cell 123456789 is longer than"},
        {"a year cell too", "year A\n000001900 1.0\n", "4\n0\n2\n-9.9\n", 1, 0,
         " Line 2, column 1 of the file: the cell 000001900 is longer than"},
        {"a long run of asterisks is still the sentinel *", "year A\n1900 **********\n1901 1.0\n",
         "4\n0\n2\n*\n", 0, 1, "Input data read successfully"},
        {"a column name longer than an identifier is cut, and told", "year A LONGNAME01\n1900 1.0 2.0\n",
         "4\n0\n3\n-9.9\n", 0, 2,
         "\n Warning: the name LONGNAME01 of column 3 is longer than 8 characters; its series has the "
         "identifier LONGNAME.\n"},
        {"two long names that become one identifier", "year LONGNAME01 LONGNAME02\n1900 1.0 2.0\n",
         "4\n0\n3\n-9.9\n", 0, 2,
         "of column 3 is longer than 8 characters; its series has the identifier LONGNAME.\n"
         " Warning: 2 series have the identifier LONGNAME;"},
    };
    for (const LoadCase& c : cases) check(c);
}

TEST(LoadMenu, Answers) {
    struct Case {
        const char* what;
        std::string answers;
        bool stopped;
        int status;
        int ierr;
        int menus;  // times the menu was shown
    };
    // A sound file with one series, so that a difference in the outcome can come only from the
    // answers.
    const std::string rwl = "A       1990   100   999\n";
    const Case cases[] = {
        {"q ends the run without a message", "q\n", true, console::kExitNormal, -1, 1},
        {"Q too", "Q\n", true, console::kExitNormal, -1, 1},
        {"7 warns and shows the menu again", "7\n\n1\n", false, 0, 0, 2},
        {"-1 as well", "-1\n\n1\n", false, 0, 0, 2},
        {"an empty line waits for a further line", "\n\n1\n", false, 0, 0, 1},
        {"/ keeps the previous answer: the help first", "/\n0\n1\n", false, 0, 0, 2},
        {"end of input", "", true, console::kExitEndOfInput, -1, 1},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const Loaded r = load(tmp.write("a.rwl", rwl), c.answers);
        EXPECT_EQ(r.stopped, c.stopped) << c.what;
        // A stopped run is judged by its exit status alone, as no load result exists. A normal
        // quit must also carry no message.
        if (c.stopped) {
            EXPECT_EQ(r.stop.status, c.status) << c.what;
            if (c.status == console::kExitNormal) {
                EXPECT_TRUE(r.stop.message.empty()) << c.what;
            }
        } else {
            EXPECT_EQ(r.ierr, c.ierr) << c.what;
            EXPECT_EQ(r.set->NS, 1) << c.what;
        }
        std::size_t menus = 0;
        // Counts how often the title was printed by searching again from just behind each hit.
        for (std::size_t p = r.console.find("__ Input Data Format Menu __"); p != std::string::npos;
             p = r.console.find("__ Input Data Format Menu __", p + 1))
            ++menus;
        EXPECT_EQ(menus, static_cast<std::size_t>(c.menus)) << c.what << "\n" << r.console;
        // This picks the two answers outside the range. The help case shows the menu twice as
        // well, but without a warning.
        if (c.menus == 2 && c.answers[0] != '/') {
            EXPECT_TRUE(has(r.console, "\n WARNING: The value must lie between 0 and 4.\n")) << c.what;
            // "header lines" is part of the next question in the single-column layout. Its absence
            // shows that a bad number did not lead on into a layout.
            EXPECT_FALSE(has(r.console, "header lines")) << c.what;
        }
    }
}

TEST(LoadMenu, LayoutOfTheMenu) {
    TempFolder tmp;
    const Loaded r = load(tmp.write("a.rwl", "A       1990   100   999\n"), "1\n");
    const std::string pad(18, ' ');
    const std::string expected = "\n" + pad + "__ Input Data Format Menu __\n" + pad +
                                 "_____________________________\n\n" + pad + "Raw ring-widths (Decade)  [1]\n" +
                                 pad + "Chronologies (Index)      [2]\n" + pad + "Single Column             [3]\n" +
                                 pad + "Multiple Columns          [4]\n" + pad + "Enter zer0 for HELP       [0]\n" +
                                 pad + "_____________________________\n\n" +
                                 " Enter a value between [0-4] or [Q]uit           ==> ";
    // Only the start of the console is compared, up to and including the prompt, since the
    // messages of the load follow it. Each blank counts, also the one after the arrow.
    EXPECT_EQ(r.console.substr(0, expected.size()), expected);
}

TEST(LoadBadFiles, NeverCrashNorPassForALoad) {
    struct Case {
        const char* what;
        std::string file;
        const char* answer;
        int ierr;
        int ns;
        const char* line;
    };
    std::string binary;
    // A fixed pattern, so a failure can be repeated. As 37 is odd, each run of 256 bytes contains
    // every byte value once, starting 11, 48, 85, and so includes NUL bytes and line feeds.
    for (int i = 0; i < 40000; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
    // NS tells what survives. In the truncated file A is kept and B, which has no stop marker, is
    // not counted, though the load succeeds with a message. A stop marker where B's first value
    // belongs fails the load, with A still counted. Text that never forms a data line, even three
    // million characters of it, is a title and gives no series.
    const Case cases[] = {
        {"a binary file", binary, "1\n", 1, 0, "WARNING: Fatal error reading data from input file."},
        {"one enormous line: a title line, no series", std::string(3000000, 'x'), "1\n", 0, 0,
         "Input data read successfully"},
        {"a truncated last series", "A       1990   100   999\nB       1990   200   300\n", "1\n", 0, 1,
         "last series B ends without a stop marker"},
        {"tabs expand to columns of eight", "A\t1990   100   999\n", "1\n", 0, 1, "Input data read successfully"},
        {"no final line feed", "A       1990   100   999", "1\n", 0, 1, "Input data read successfully"},
        {"an empty file", "", "1\n", 0, 0, "Input data read successfully"},
        {"an index series of no values", "crn   19909990  0\n", "2\n", 1, 0,
         "WARNING: Fatal error reading data from input file."},
        {"a stop marker as a series' first value names its line and series",
         "A       1990   100   999\nB       1995   999\n", "1\n", 1, 1,
         "\n          Unix/Dos/Mac?\n          Line 2 of the file, series B.\n"},
        {"the same in thousandths after a title line", "Title of the site\nXY-01   1990 -9999\n", "1\n", 1, 0,
         "\n          Unix/Dos/Mac?\n          Line 2 of the file, series XY-01.\n"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const Loaded r = load(tmp.write("bad.rwl", c.file), std::string(c.answer) + "\n");
        EXPECT_FALSE(r.stopped) << c.what << r.stop.message;
        EXPECT_EQ(r.ierr, c.ierr) << c.what;
        EXPECT_EQ(r.set->NS, c.ns) << c.what;
        // The search covers the whole console, but a failure prints only its first 3000
        // characters, because bad input can make it very long.
        EXPECT_TRUE(has(r.console, c.line)) << c.what << "\n" << r.console.substr(0, 3000);
    }
}

// The lines of a file, each without its line end, and a file of lines.
std::vector<std::string> lines_of(const std::string& path) {
    // Opened in binary so the bytes come through unchanged. Only the line feed is removed; a
    // carriage return would stay at the end of its line.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string file_of(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Ten index pairs from slot 1: "9990  0" empty, anything else as given.
std::string pairs(const std::string& one, int empty_first = 0) {
    // A pair is seven characters wide, so ten of them behind an identifier and year of ten
    // characters fill 80 columns. With empty_first at 5 the values begin in slot 6, which is why
    // such a line carries the year 1995 and the next one must be 2000.
    std::string s;
    for (int k = 1; k <= 10; ++k) s += k <= empty_first ? "9990  0" : one;
    return s;
}

// After a series' first data line its lines must hold its values, decade by
// decade: a line that does not decode, or one of its own identifier that
// repeats or skips a decade, stops the load and names the place, where it
// once dropped or repeated a decade and shifted every later year.
TEST(LoadBrokenSeries, ALineThatBreaksItsSeriesStopsTheLoadAndSaysWhere) {
    const std::vector<std::string> ca533 = lines_of(data_file("ca533.rwl"));
    ASSERT_EQ(ca533[10].substr(0, 18), "CAM011  1630    64");
    // Each edit works on a fresh copy of the lines, so the cases do not affect one another.
    const auto changed = [&](auto edit) {
        std::vector<std::string> l = ca533;
        edit(l);
        return file_of(l);
    };
    struct Case {
        const char* what;
        std::string file;
        const char* answer;
        int ns;  // series stored before the broken one
        const char* line;
    };
    const Case cases[] = {
        {"a letter in a value", changed([](auto& l) { l[10][17] = 'o'; }), "1", 0,
         "\n Line 11 of the file, series CAM011: the line does not decode at column 18.\n"},
        {"a NUL byte in a value", changed([](auto& l) { l[10][19] = '\0'; }), "1", 0,
         "\n Line 11 of the file, series CAM011: the line does not decode at column 20.\n"},
        {"a sign alone in a value", changed([](auto& l) { l[10].replace(12, 6, "  -   "); }), "1", 0,
         "\n Line 11 of the file, series CAM011: the line does not decode at column 15.\n"},
        {"a decade line repeated", changed([](auto& l) { l.insert(l.begin() + 11, l[10]); }), "1", 0,
         "\n Line 12 of the file, series CAM011: the year 1640 was expected, 1630 was found.\n"},
        {"a decade line missing", changed([](auto& l) { l.erase(l.begin() + 10); }), "1", 0,
         "\n Line 11 of the file, series CAM011: the year 1630 was expected, 1640 was found.\n"},
        {"a later series", changed([](auto& l) {
             for (std::size_t k = 0; k < l.size(); ++k)
                 if (l[k].starts_with("CAM021  1440")) l[k][40] = 'x';
         }),
         "1", 1, ": the line does not decode at column 41.\n"},
        {"negative years, thousandths", "A      -1005   100   200   300   400   500\nA      -1000   100 -9999\n"
                                        "B       -136   177   367   313    75    96   195\nB       -120   519 -9999\n",
         "1", 1, "\n Line 4 of the file, series B: the year -130 was expected, -120 was found.\n"},
        {"an index line skips a decade",
         "crn   1995" + pairs(" 980  3", 5) + "\ncrn   2010" + pairs(" 990  3") + "\n", "2", 0,
         "\n Line 2 of the file, series crn: the year 2000 was expected, 2010 was found.\n"},
        {"an index depth that does not decode",
         "crn   1995" + pairs(" 980  3", 5) + "\ncrn   2000" + pairs(" 990  3").replace(15, 3, " 3x") + "\n",
         "2", 0, "\n Line 2 of the file, series crn: the line does not decode at column 28.\n"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const Loaded r = load(tmp.write("broken.rwl", c.file), std::string(c.answer) + "\n\n");
        EXPECT_FALSE(r.stopped) << c.what << r.stop.message;
        EXPECT_EQ(r.ierr, 1) << c.what << r.console;
        // Series finished before the broken one still count: one when CAM021 breaks after CAM011,
        // none when the first series is at fault.
        EXPECT_EQ(r.set->NS, c.ns) << c.what;
        EXPECT_TRUE(has(r.console, c.line)) << c.what << "\n" << r.console.substr(0, 4000);
        EXPECT_TRUE(has(r.console, "WARNING: Fatal error reading data from input file.")) << c.what;
        // The failure text says "read in successfully", so this search finds only the message of a
        // successful load.
        EXPECT_FALSE(has(r.console, "read successfully")) << c.what;
    }
}

// A file with a byte-order mark in front loads as the file without it, in
// every layout: the same series, years, values and header lines, the same
// console.
TEST(LoadByteOrderMark, EveryLayoutLoadsAsWithoutIt) {
    // The three bytes of the UTF-8 mark. Left in the text they would become part of the first
    // identifier or title, or push a fixed-column line three places to the right.
    const std::string bom = "\xEF\xBB\xBF";
    std::ifstream in(data_file("ca533.rwl"), std::ios::binary);
    // The extra parentheses around the first argument are needed; without them the line would
    // declare a function instead of a string.
    const std::string ca533((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The mark falls on a different kind of first line in each layout: a data line, a title, an
    // index line, an identifier and a row of column names.
    const struct {
        const char* what;
        std::string file;
        const char* answers;
    } cases[] = {
        {"ring widths", ca533, "1\n"},
        {"ring widths after a header line", "Site title\nA       1995   100   999\n", "1\n"},
        {"indices", "crn   1995" + pairs(" 980  3", 5) + "\ncrn   2000" + pairs("9990  0") + "\n", "2\n"},
        {"single column", "A\n1900\n1.5\n2.5\n", "3\n0\n"},
        {"multiple columns", "year A B\n1900 1.5 -\n1901 2.5 3.5\n", "4\n0\n3\n-\n"},
    };
    for (const auto& c : cases) {
        TempFolder tmp;
        const Loaded plain = load(tmp.write("plain.txt", c.file), c.answers);
        const Loaded marked = load(tmp.write("marked.txt", bom + c.file), c.answers);
        ASSERT_EQ(plain.ierr, 0) << c.what << plain.console;
        // Without at least one series the comparisons below would pass with nothing compared.
        ASSERT_GT(plain.set->NS, 0) << c.what;
        EXPECT_EQ(marked.ierr, 0) << c.what << marked.console;
        EXPECT_EQ(marked.console, plain.console) << c.what;
        // Fatal, because the loops below index both sets with the count taken from the plain one.
        ASSERT_EQ(marked.set->NS, plain.set->NS) << c.what;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(marked.set->hdr(k), plain.set->hdr(k)) << c.what;
        // Runs one row beyond the series so that the totals row is compared too.
        for (int j = 1; j <= plain.set->NS + 1; ++j)
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(marked.set->iyrs(j, k), plain.set->iyrs(j, k)) << c.what;
        for (int j = 1; j <= plain.set->NS; ++j) {
            EXPECT_EQ(marked.id(j), plain.id(j)) << c.what;
            for (int i = 1; i <= plain.count(j); ++i) EXPECT_EQ(marked.x(i, j), plain.x(i, j)) << c.what;
        }
    }
}

// Title lines before a series' first data line stay title lines: header
// lines at the top, between series, and before the count line of a
// counted series.
TEST(LoadBrokenSeries, TitleLinesBeforeASeriesStayTitleLines) {
    TempFolder tmp;
    // Here "B between the series" begins like the identifier of the next series but holds no data,
    // so it must not open one. B then starts in 1990 with its two values.
    const Loaded r = load(tmp.write("titles.rwl",
                                    "Site ABC header\nA       1995   100   999\nB between the series\n"
                                    "B       1990   100   200   999\n"),
                          "1\n");
    EXPECT_EQ(r.ierr, 0) << r.console;
    ASSERT_EQ(r.set->NS, 2);
    EXPECT_EQ(r.id(2), "B");
    EXPECT_EQ(r.first(2), 1990);
    EXPECT_EQ(r.count(2), 2);
}

// Identifiers need not be unique: every series is kept, and the console
// names each shared identifier once.
TEST(LoadSharedIdentifiers, EveryLayoutKeepsBothSeriesAndSaysSo) {
    struct Case {
        const char* what;
        std::string file;
        std::string answers;
        int ns;
    };
    // The shared identifier is A in each case, and B, where present, occurs once. The series are
    // kept apart even when, as in the ring widths, another series stands between them.
    const Case cases[] = {
        {"ring widths", "A       1990   100   999\nB       1990   150   999\nA       1991   200   999\n", "1\n", 3},
        {"indices", "A     1990 950  19990  0\nA     2010 900  19990  0\n", "2\n", 2},
        {"single column", "A\n1990\n1.0\nA\n1991\n2.0\n", "3\n0\n", 2},
        {"multiple columns", "year A B A\n1990 1.0 2.0 3.0\n", "4\n0\n4\n-9.9\n", 3},
    };
    const std::string told = " Warning: 2 series have the identifier A; they are read as separate series.\n";
    for (const Case& c : cases) {
        TempFolder tmp;
        const Loaded r = load(tmp.write("dup.txt", c.file), c.answers);
        ASSERT_EQ(r.ierr, 0) << c.what << "\n" << r.console;
        EXPECT_EQ(r.set->NS, c.ns) << c.what;
        const auto at = r.console.find(told);
        EXPECT_NE(at, std::string::npos) << c.what << "\n" << r.console;
        // Looks for a second copy of the warning behind the first. Had there been none, at + 1
        // would wrap round to 0 and the search would cover the whole text again.
        EXPECT_EQ(r.console.find(told, at + 1), std::string::npos) << c.what;
        // The warning comes directly before the success message, after all series are known, and
        // so can give their number.
        EXPECT_TRUE(has(r.console, told + "\n Input data read successfully")) << c.what;
        EXPECT_FALSE(has(r.console, "identifier B")) << c.what;
    }
}

// A data file larger than the set could ever need is refused before a byte
// of it is read (the file here is sparse: it takes no room on the disk).
TEST(LoadCapacity, ADataFileBeyondAnySetIsRefusedBeforeItIsRead) {
    TempFolder tmp;
    const SeriesSet set(2200, 201);
    const long long limit = series::largest_data_file(set);
    // The limit follows the set's size: 201 columns allow 200 series, the same number the refusal
    // message gives.
    EXPECT_EQ(limit, 200LL * 2203 * 81);
    const std::string path = tmp.write("huge.rwl", "");
    // The two sizes on either side of the edge: a file of exactly the limit is accepted, one byte
    // more is refused.
    for (const long long size : {limit, limit + 1}) {
        // Growing an empty file gives it the size without writing any data, which is enough
        // because only the size is looked at.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        ScriptedConsole con;
        EXPECT_EQ(series::data_file_fits(set, path), size == limit);
        if (size > limit) {
            EXPECT_EQ(con.text(), " The data file " + path + " holds " + std::to_string(size) +
                                      " bytes; a set of 200 series of 2200 years, the most that can be "
                                      "loaded, takes at most " + std::to_string(limit) +
                                      " bytes. It is not read.\n");
        }
    }
}

// Beyond the capacities: a clear message naming the limit, a failed load,
// nothing written out of bounds (the full-size set).
TEST(LoadCapacity, FilesBeyondTheLimitsAreRefused) {
    std::string many;
    // The blanks fill the identifier up to eight characters so that the year starts in column 9
    // for any number: S42 gets five, S3001 three. The count is one series above the limit.
    for (int j = 1; j <= 3001; ++j) many += "S" + std::to_string(j) + std::string(7 - std::to_string(j).size(), ' ') + "1990   100   999\n";
    // One identifier, the first year 1, and then 9002 values, one more than a series can have.
    std::string longest = "LONG\n1\n";
    for (int i = 0; i < 9002; ++i) longest += "1.0\n";
    // A heading with the year and 3001 names, and no rows below it. The answer 3002 counts the
    // year column too.
    std::string wide = "year";
    for (int j = 0; j < 3001; ++j) wide += " c" + std::to_string(j);
    wide += "\n";
    // Each series has one value, yet together they span 5000 + 5000 + 1 = 10001 years. The limit
    // applies to the common span as well as to single series.
    std::string span = "A      -5000   100   999\nB       5000   100   999\n";
    struct Case {
        const char* what;
        std::string file;
        std::string answers;
        const char* line;
    };
    const Case cases[] = {
        {"3001 ring-width series", many, "1\n", "more than 3000 series, the most that can be loaded"},
        {"a single-column series of 9002 values", longest, "3\n0\n", "more than 9001 values"},
        {"3002 columns", wide, "4\n0\n3002\n*\n", "more than 3000 series"},
        {"series spanning more than 9001 years", span, "1\n", "at most 9001 years"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const Loaded r = load(tmp.write("big.txt", c.file), c.answers, console::maxyrs, console::maxser);
        EXPECT_FALSE(r.stopped) << c.what << r.stop.message;
        EXPECT_EQ(r.ierr, 1) << c.what;
        // A refused file may leave the series read so far, but never a count above the capacity.
        EXPECT_LE(r.set->NS, 3000) << c.what;
        // Prints the tail of the console, where the refusal stands. The size is tested first
        // because the subtraction is unsigned: on a shorter text it would wrap, and substr would
        // throw.
        EXPECT_TRUE(has(r.console, c.line)) << c.what << "\n" << r.console.substr(r.console.size() > 2000 ? r.console.size() - 2000 : 0);
    }
}

}  // namespace

namespace {

// The benchmark's workload: a full set written and loaded back exactly.
TEST(LoadCapacity, FullSetWrittenAndLoadedBack) {
    TempFolder tmp;
    {
        // This console and the set being written live only in this block. They are gone before
        // load creates its own console and set, so the values checked later come from the file.
        ScriptedConsole con;
        auto set = std::make_unique<SeriesSet>();
        trrw_workload::fill(*set);
        ASSERT_TRUE(console::unit(kData).open_unknown(tmp.path("full.rwl")));
        trrw_workload::write_set(*set, kData);
        // The file must be finished and the unit free before load opens the same unit for reading.
        console::unit(kData).close();
    }
    const Loaded r = load(tmp.path("full.rwl"), "1\n", console::maxyrs, console::maxser);
    ASSERT_EQ(r.ierr, 0);
    ASSERT_EQ(r.set->NS, trrw_workload::series_count);
    for (int j = 1; j <= trrw_workload::series_count; ++j) {
        ASSERT_EQ(r.id(j), "W" + std::to_string(j));
        ASSERT_EQ(r.first(j), trrw_workload::first_year(j));
        ASSERT_EQ(r.count(j), trrw_workload::years);
        // Fatal checks end the test at the first wrong value; otherwise one shift in the years
        // would print a message for a great many cells.
        for (int i = 1; i <= trrw_workload::years; ++i)
            ASSERT_NEAR(r.x(i, j), trrw_workload::thousandths(i, j) / 1000.0, 1e-6) << j << " " << i;
    }
    // The earliest series starts ten years before 1001, in 991. The latest starts in 1010 and runs
    // 499 years further, to 1509.
    EXPECT_EQ(r.ify(), 1001 - 10);
    EXPECT_EQ(r.ily(), 1001 + 9 + 499);
}

}  // namespace

namespace {

// The program's set holds what it loaded and no more: a row per year of the
// span, a column per series (two at least), the same values as a set of
// fixed size, and rmiss after each series.
TEST(LoadSizes, TheSeriesMatrixFollowsTheSet) {
    struct Case {
        const char* what;
        std::string file;  // a fixture name, or the file's text
        std::string answers;
        // The exact storage expected after the load. The rows are the common span, not the longest
        // series: ca533 needs 1358 although CAM011 has 454 values. A single series of two values
        // gives 2 rows and 1 column.
        int rows, cols;
    };
    const std::string one_column = "abscdef\n1771\n0.1\n0.2\nbbscdef\n1772\n0.3\n";
    const Case cases[] = {
        {"ring widths", "ca533.rwl", "1\n", 1358, 34},
        {"single column", one_column, "3\n0\n", 2, 2},
        {"one series", "abscdef\n1771\n0.1\n0.2\n", "3\n0\n", 2, 1},
        {"multiple columns", example_2, "4\n0\n4\n-9.9\n", 6, 3},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        // File text contains a line feed and a fixture name does not, so that decides which of the
        // two the field holds.
        const std::string path =
            c.file.find('\n') == std::string::npos ? data_file(c.file) : tmp.write("f.txt", c.file);
        // The same file is loaded into a growing set and a fixed one. The way storage is handled
        // must not show in the console or in the values.
        const Loaded grown = load(path, c.answers, 0, 0);
        const Loaded fixed = load(path, c.answers);
        ASSERT_EQ(grown.ierr, 0) << c.what << grown.console;
        EXPECT_EQ(grown.console, fixed.console) << c.what;
        const SeriesSet& g = *grown.set;
        EXPECT_EQ(g.xdata.rows(), c.rows) << c.what;
        EXPECT_EQ(g.xdata.cols(), c.cols) << c.what;
        // The limits stay at the full capacities however small the matrix is, since they decide
        // what is refused. One of the maxser columns is not available for a series, hence the
        // minus one.
        EXPECT_EQ(g.max_years(), console::maxyrs) << c.what;
        EXPECT_EQ(g.max_series(), console::maxser - 1) << c.what;
        ASSERT_EQ(g.NS, fixed.set->NS) << c.what;
        for (int j = 1; j <= g.NS; ++j) {
            ASSERT_EQ(grown.count(j), fixed.count(j)) << c.what << j;
            // Goes over all rows of the matrix and not just count(j), so the slots behind a short
            // series are compared as well.
            for (int i = 1; i <= c.rows; ++i)
                ASSERT_EQ(grown.x(i, j), fixed.x(i, j)) << c.what << " " << j << " " << i;
        }
    }
}

// The limits are the capacities, not the storage: a set that grows as it
// loads refuses the same files with the same messages.
TEST(LoadSizes, TheProgramSetRefusesWhatExceedsTheCapacities) {
    // The same three excesses as for the fixed set: one series too many, one value too many in a
    // series, and a span of 10001 years made by two short series.
    std::string many;
    for (int j = 1; j <= 3001; ++j)
        many += "S" + std::to_string(j) + std::string(7 - std::to_string(j).size(), ' ') +
                "1990   100   999\n";
    std::string longest = "LONG\n1\n";
    for (int i = 0; i < 9002; ++i) longest += "1.0\n";
    const std::string span = "A      -5000   100   999\nB       5000   100   999\n";
    struct Case {
        std::string file, answers;
        const char* line;
    };
    const Case cases[] = {
        {many, "1\n", " The data file holds more than 3000 series, the most that can be loaded."},
        {longest, "3\n0\n", " Series LONG has more than 9001 values, the most a series can hold."},
        {span, "1\n", "; at most 9001 years can be processed."},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        // With rows at 0 the storage could go on growing, so a refusal here comes from the
        // capacity check and not from a full matrix.
        const Loaded r = load(tmp.write("big.txt", c.file), c.answers, 0, 0);
        EXPECT_EQ(r.ierr, 1) << c.line;
        EXPECT_TRUE(has(r.console, c.line)) << c.line;
        EXPECT_LE(r.set->NS, 3000);
    }
}

}  // namespace
