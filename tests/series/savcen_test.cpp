/*
 * Tests how a censored set of series is saved. The first test covers the output name, built from
 * the data file's name, a one-character option code and one or two values. The second fills a
 * small set by hand, lets savcen write it, compares the lines, and then reads the file back with
 * trrw, so that writer and reader are held to the same layout.
 */
#include "series/savcen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/units.h"
#include "series/trrw.h"
#include "tests/series/series_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using console::Mat;
using console::Text;
using console::Vec;

// The name is cut at the first dot after any folders: "site.raw.backup.2020" gives "site", while
// the dots of "../data" stay. Code 2 pads its value to two columns and lets it grow, so 5 gives "
// 5" and 1500 stays whole. Codes 3 and 4 pad to four, and in code 7 a year too wide for four
// columns becomes asterisks. Codes 5 and 6 don't pad 99 or 999.
TEST(Savcen, FileNames) {
    struct Case {
        const char* fname;
        char code;
        int v1, v2;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"site.rwl", '2', 50, 0, "site_mnsl=50.txt"},
        {"site.rwl", '2', 120, 0, "site_mnsl=120.txt"},
        {"site.rwl", '2', 1500, 0, "site_mnsl=1500.txt"},
        {"site.rwl", '2', 5, 0, "site_mnsl= 5.txt"},
        {"site.rwl", '2', 0, 0, "site_mnsl= 0.txt"},
        {"site.raw.backup.2020", '2', 50, 0, "site_mnsl=50.txt"},
        {"site", '3', 1800, 0, "site_mxsy=1800.txt"},
        {"site.rwl", '3', 950, 0, "site_mxsy= 950.txt"},
        {"site.rwl", '4', -50, 0, "site_mnsy= -50.txt"},
        {"site.rwl", '5', 1850, 0, "site_trunb=1850.txt"},
        {"site.rwl", '5', 99, 0, "site_trunb=99.txt"},
        {"site.rwl", '6', 999, 0, "site_truna=999.txt"},
        {"site.rwl", '7', 1800, 1950, "site_comm=1800-1950.txt"},
        {"site.rwl", '7', 12345, 1950, "site_comm=****-1950.txt"},
        {".rwl", '2', 50, 0, "_mnsl=50.txt"},
        {"../data/oak.rwl", '7', 1800, 1950, "../data/oak_comm=1800-1950.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text name = series::censored_file_name(c.code, c.v1, c.v2, Text(50, c.fname));
        // The result stays a fixed field of 80 characters, blanks included.
        EXPECT_EQ(name.len(), 80);
        EXPECT_EQ(name.trimmed(), c.name);
    }
}

// Splits at newlines; the newline that ends the file adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(Savcen, WritesTaggedHeadersAndTheSeriesInDecadalLayout) {
    test_support::TempDir dir;
    constexpr int rows = 40;
    constexpr int cols = 4;
    // Series j fills column j from row 1, whatever its first year; the rows below its last value
    // hold the missing-value number.
    Mat<float> xdata(rows, cols, console::rmiss);
    Mat<int> iyrs(cols, 3, 0);
    Vec<Text> ids(cols, Text(8));
    Vec<Text> hdr(3, Text(100));
    hdr(1) = "SITE ONE   first header line";
    hdr(2) = "SECOND HEADER";
    hdr(3) = "THIRD HEADER";
    // AB1 1951-1971 (21 values), CD2 1950-1959 (10 values); values in mm.
    ids(1) = "AB1";
    // The three columns of iyrs are first year, last year and number of values, and they must
    // agree: 1971 - 1951 + 1 = 21.
    iyrs(1, 1) = 1951;
    iyrs(1, 2) = 1971;
    iyrs(1, 3) = 21;
    // Value r is 1.001, 1.002 and so on, written in thousandths as 1001, 1002, so a line shows
    // which values it holds.
    for (int r = 1; r <= 21; ++r) xdata(r, 1) = 0.001f * (1000 + r);
    ids(2) = "CD2";
    iyrs(2, 1) = 1950;
    iyrs(2, 2) = 1959;
    iyrs(2, 3) = 10;
    for (int r = 1; r <= 10; ++r) xdata(r, 2) = 0.5f;
    Vec<float> wvec(console::maxyrs, 0.0f);

    series_test::ScriptedConsole con("");
    series::savcen('3', 1960, 0, xdata, wvec.span(), 2, iyrs, ids.span(), hdr.span(),
                   Text(50, "site.rwl"), 11, console::maxyrs, cols);
    // The name is padded to its 80 characters in the message; "site_mxsy=1960.txt" takes 18 of
    // them.
    EXPECT_EQ(con.text(),
              "\n File for censored data created: site_mxsy=1960.txt" + std::string(80 - 18, ' ') +
                  "\n");
    // savcen puts the tag into the caller's own header lines, in columns 85-88, as well as into
    // the file.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(hdr(k).sub(85, 88), "MXSY");

    const std::vector<std::string> lines = lines_of(dir.read("site_mxsy=1960.txt"));
    // Three header lines, three lines for AB1 and two for CD2.
    ASSERT_EQ(lines.size(), 3u + 3u + 2u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k].size(), 100u);
        EXPECT_EQ(lines[k].substr(84, 4), "MXSY");
    }
    EXPECT_EQ(lines[0].substr(0, 28), "SITE ONE   first header line");
    // Nine values for 1951-1959, ten with the tag for the 1960s, two and the end marker.
    EXPECT_EQ(lines[3], "AB1     1951  1001  1002  1003  1004  1005  1006  1007  1008  1009");
    EXPECT_EQ(lines[4].substr(0, 12), "AB1     1960");
    // Identifier and year take 12 columns and ten values of six take 60. Two blanks follow, so the
    // tag starts in column 75, which is index 74.
    EXPECT_EQ(lines[4].substr(74), "mxsy  ");
    EXPECT_EQ(lines[5], "AB1     1970  1020  1021 -9999");
    EXPECT_EQ(lines[6].substr(74), "mxsy  ");
    // Ten values fill the 1950s line, so the end marker stands alone on the next decade's line.
    EXPECT_EQ(lines[7], "CD2     1960 -9999");

    // The file reads back as the set it was written from.
    ASSERT_TRUE(console::unit(12).open_old("site_mxsy=1960.txt"));
    Text id(8), title(100);
    Vec<Text> back_hdr(3, Text(100));
    Vec<float> x(console::maxyrs, 0.0f);
    Vec<int> depth(console::maxyrs, 0);
    // Kept outside the loop, since trrw carries its place in the file from one call to the next in
    // it.
    int nsread = 0;
    for (int j = 1; j <= 2; ++j) {
        int fyr = 0, n = 0;
        (void)series::trrw({.id = id,
                            .fyr = fyr,
                            .n = n,
                            .x = x.span(),
                            .nsamp = depth.span(),
                            .nsread = nsread,
                            .iunit = 12,
                            .iolog = 0,
                            .rwmode = series::TrrwMode::read_widths,
                            .title = title,
                            .rwtag = "",
                            .hdr = back_hdr});
        EXPECT_EQ(id, ids(j));
        EXPECT_EQ(fyr, iyrs(j, 1));
        ASSERT_EQ(n, iyrs(j, 3));
        for (int r = 1; r <= n; ++r) EXPECT_NEAR(x(r), xdata(r, j), 1e-6f);
    }
    // The header lines come back with their tags, equal to what savcen left in hdr.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(back_hdr(k), hdr(k));
    console::unit(12).close();
}

}  // namespace
