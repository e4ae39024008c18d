/*
 * Checks the writers that end a run: the column table, the Tucson index file, the spectra with
 * their charts, and the closing message. Every test but the last builds a RunEnd, passes its
 * results() to the driver functions and compares the files they leave in a temporary directory.
 * The column writer goes before the spectra writer, because it packs the years deep enough for
 * analysis into specin and returns how many there are. Chart calls are not drawn but collected in
 * g_charts, which a test clears before it counts them.
 */
#include "driver/result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/units.h"
#include "tests/series/series_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using console::Mat;
using console::Text;
using console::Vec;

// What the spectra charts were handed.
struct SpectraCall {
    int nf;
    std::string lega, legb;
};
std::vector<SpectraCall> g_charts;

// Stands in for the chart routine. The first argument and the matrix are ignored; the legends are
// copied into strings, so a record stays valid after the call returns.
void record_spectra(int, int nf, const Mat<float>&, const Text& lega, const Text& legb) {
    g_charts.push_back({nf, std::string(lega.str()), std::string(legb.str())});
}

// The arrays of one run's end, for nyr years from ify.
struct RunEnd {
    Mat<float> crnstd0, crnstd, crnssf, crnstab, specin, spec;
    Vec<int> nsamp;
    Vec<float> wvec;
    Vec<Text> hdr;
    Text fname{50};
    Text outname{80};
    int ify;
    int nyr;
    int iopt = 6;

    // The 7.0 in crnstd and rmiss in specin are marker values: a test that later finds real
    // numbers there knows that a writer put them in. The header texts are 100 wide, which fixes
    // the length of the header lines in the Tucson file.
    RunEnd(int first_year, int years, const std::string& name)
        : crnstd0(years, 2, 0.0f), crnstd(years, 2, 7.0f), crnssf(years, 2, 0.0f),
          crnstab(years, 2, 0.0f), specin(years, 2, console::rmiss), spec(console::maxser, 3, 0.0f),
          nsamp(years, 0), wvec(years, 0.0f), hdr(3, Text(100)), ify(first_year), nyr(years) {
        fname = name;
        hdr(1) = "ca533  1  Campito Mountain                                    PILO";
        hdr(2) = "ca533  2  California        Bristlecone Pine";
        hdr(3) = "ca533  3  Graybill";
    }
    // Fills one row; i counts from 1 and must not exceed nyr. Column 1 of crnstd0 and crnssf is
    // the mean and column 2 the standard deviation, while crnstab holds the two stabilized
    // chronologies side by side.
    void year(int i, int depth, float std_mean, float std_sd, float ssf_mean, float ssf_sd,
              float stab1, float stab2) {
        nsamp(i) = depth;
        crnstd0(i, 1) = std_mean;
        crnstd0(i, 2) = std_sd;
        crnssf(i, 1) = ssf_mean;
        crnssf(i, 2) = ssf_sd;
        crnstab(i, 1) = stab1;
        crnstab(i, 2) = stab2;
    }
    // The result refers to this object's arrays: after a write, the tests look for changes in
    // r.crnstd, r.specin and r.hdr. The RunEnd must therefore outlive it.
    driver::ChronologyResults results() {
        return {.crnstd0 = crnstd0,
                .crnstd = crnstd,
                .crnssf = crnssf,
                .crnstab = crnstab,
                .nsamp = nsamp,
                .ify = ify,
                .nyr = nyr,
                .hdr = hdr,
                .iopt = iopt,
                .fname = fname,
                .outname = outname,
                .specin = specin,
                .wvec = wvec};
    }
};

// A newline at the end of the text adds no empty last element, so the size equals the number of
// lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string padded(std::string s) {
    s.resize(100, ' ');
    return s;
}

// Four years; the second has only 4 series.
RunEnd four_years(const std::string& name = "oak.rwl") {
    RunEnd r(1850, 4, name);
    // Depths 4, 9 and 16 have whole square roots, which keeps the expected standard errors easy to
    // check by hand: 0.400 / 2 = 0.200 in the second year and 0.300 / 3 = 0.100 in the third.
    r.year(1, 5, 1.000f, 0.200f, 0.950f, 0.300f, 1.010f, 0.990f);
    r.year(2, 4, 0.900f, 0.400f, 0.850f, 0.100f, 0.920f, 0.880f);
    r.year(3, 9, 1.100f, 0.300f, 1.050f, 0.600f, 1.090f, 1.040f);
    r.year(4, 16, 1.234f, 0.800f, 1.300f, 0.400f, 1.200f, 1.250f);
    return r;
}

TEST(ColumnFile, RecordsStandardErrorsAndTheSpectraYears) {
    test_support::TempDir dir;
    RunEnd r = four_years();
    driver::ChronologyResults res = r.results();
    // Three of the four years reach the depth of 5 that the spectra need: 1850, 1852 and 1853.
    EXPECT_EQ(driver::write_column_file(res), 3);
    EXPECT_EQ(dir.read("oak_crns_col.txt"),
              "  Year  SSize  StdCrn  SsfCrn  StdSig  SsfSig  StdSee  SsfSee  StdStb  SsfStb\n"
              "  1850     5    1.000   0.950   0.200   0.300   0.089   0.134   1.010   0.990\n"
              "  1851     4    0.900   0.850   0.400   0.100   0.200   0.050   0.920   0.880\n"
              "  1852     9    1.100   1.050   0.300   0.600   0.100   0.200   1.090   1.040\n"
              "  1853    16    1.234   1.300   0.800   0.400   0.200   0.100   1.200   1.250\n");
    // crnstd is the first chronology of the last first pass.
    EXPECT_EQ(r.crnstd(4, 1), 1.234f);
    EXPECT_EQ(r.crnstd(2, 2), 0.400f);
    // The year of depth 4 is left out and its neighbours joined.
    EXPECT_EQ(r.specin(1, 1), 1.010f);
    // Row 2 holds 1852, the third year, because 1851 was skipped; row 3 then holds 1853.
    EXPECT_EQ(r.specin(2, 1), 1.090f);
    EXPECT_EQ(r.specin(3, 2), 1.250f);
}

TEST(TucsonFile, FourBlocksWithTaggedHeaderLines) {
    test_support::TempDir dir;
    RunEnd r = four_years();
    driver::ChronologyResults res = r.results();
    driver::write_column_file(res);
    driver::write_tucson_file(res);
    const auto lines = lines_of(dir.read("oak_crns_tuc.txt"));
    // Four blocks of three header lines and one index line, since 1850-1853 lie in a single
    // decade.
    ASSERT_EQ(lines.size(), 16u);
    const std::string empty = "9990  0";
    // Builds an index line of 80 columns: 10 for identifier and year, then ten cells of 7, each an
    // index times 1000 in 4 columns and a depth in 3. Four years take 28 columns, and six empty
    // cells fill the other 42. Two blanks put the tag in columns 83-88, as in the header lines.
    auto index_line = [&](const std::string& pairs, const std::string& tag) {
        std::string l = "oak.rw1850" + pairs;
        while (l.size() < 80) l += empty;
        return l + "  " + tag;
    };
    const std::vector<std::pair<std::string, std::string>> blocks = {
        {"stdcrn", "1000  5 900  41100  91234 16"},
        {"ssfcrn", " 950  5 850  41050  91300 16"},
        {"stdstb", "1010  5 920  41090  91200 16"},
        {"ssfstb", " 990  5 880  41040  91250 16"},
    };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::string& tag = blocks[b].first;
        SCOPED_TRACE(tag);
        EXPECT_EQ(lines[4 * b], padded("ca533  1  Campito Mountain                                    PILO"));
        // Offset 82 counts from 0, so the tag covers columns 83-88. Only the second and third
        // header lines carry it.
        EXPECT_EQ(lines[4 * b + 1], padded("ca533  2  California        Bristlecone Pine").replace(82, 6, tag));
        EXPECT_EQ(lines[4 * b + 2], padded("ca533  3  Graybill").replace(82, 6, tag));
        EXPECT_EQ(lines[4 * b + 3], index_line(blocks[b].second, tag));
    }
    // The last tag stays in the header lines.
    EXPECT_EQ(r.hdr(3).sub(83, 88), "ssfstb");
    EXPECT_EQ(r.hdr(1).sub(83, 88), "      ");
}

// The tags are listed in block order. The legends come in pairs, first those of the full spectrum,
// then those of the chart limited to periods above 10 years.
struct NamingCase {
    int iopt;
    std::string col_heading;
    std::vector<std::string> tags;
    std::string spec_heading;
    std::vector<std::string> legends;
};

// A chronology of ny years of depth 5, a sine of period 10 years; the
// signal-free one has twice its amplitude.
RunEnd sine_years(int ny, const std::string& name = "oak.rwl") {
    RunEnd r(1601, ny, name);
    for (int i = 1; i <= ny; ++i) {
        const float s = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 10.0));
        // Only the stabilized columns carry the sine; means and deviations stay constant, so a
        // spectrum taken from the wrong columns would show no peak.
        r.year(i, 5, 1.0f, 0.1f, 1.0f, 0.1f, 1.0f + 0.1f * s, 1.0f + 0.2f * s);
    }
    return r;
}

TEST(ResultFiles, NamesHeadingsTagsAndLegendsByCurveOption) {
    const std::vector<NamingCase> cases = {
        {0,
         "  Year  SSize  RawCrn  AdjCrn  RawSig  AdjSig  RawSee  AdjSee  RawStb  AdjStb",
         {"rawcrn", "adjcrn", "rawstb", "adjstb"},
         " FREQUENCY   POWER_RAW_CRN   POWER_ADJ_CRN",
         {"RAW Power Spectrum", "ADJ Power Spectrum", "RAW >10Yr Spectrum", "ADJ >10Yr Spectrum"}},
        {6,
         "  Year  SSize  StdCrn  SsfCrn  StdSig  SsfSig  StdSee  SsfSee  StdStb  SsfStb",
         {"stdcrn", "ssfcrn", "stdstb", "ssfstb"},
         " FREQUENCY   POWER_STD_CRN   POWER_SSF_CRN",
         {"STD Power Spectrum", "SSF Power Spectrum", "STD >10Yr Spectrum", "SSF >10Yr Spectrum"}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.iopt);
        // Each case writes files of the same names, so each gets a directory of its own.
        test_support::TempDir dir;
        RunEnd r = sine_years(30);
        r.iopt = c.iopt;
        driver::ChronologyResults res = r.results();
        g_charts.clear();
        driver::write_result_files(res, r.spec, record_spectra);
        EXPECT_EQ(lines_of(dir.read("oak_crns_col.txt"))[0], c.col_heading);
        const auto tuc = lines_of(dir.read("oak_crns_tuc.txt"));
        // The years 1601-1630 touch four decades, so a block has 3 + 4 = 7 lines, and offset 2 is
        // its third header line.
        for (int b = 0; b < 4; ++b) EXPECT_EQ(tuc[static_cast<std::size_t>(b) * 7 + 2].substr(82, 6), c.tags[b]);
        EXPECT_EQ(lines_of(dir.read("oak_spectra.txt"))[0], c.spec_heading);
        ASSERT_EQ(g_charts.size(), 2u);
        EXPECT_EQ(g_charts[0].lega, c.legends[0]);
        EXPECT_EQ(g_charts[0].legb, c.legends[1]);
        EXPECT_EQ(g_charts[1].lega, c.legends[2]);
        EXPECT_EQ(g_charts[1].legb, c.legends[3]);
    }
}

TEST(ResultFiles, FileNamesAndTucsonIdentifier) {
    const std::string long_name(45, 'q');
    struct Case {
        std::string fname, col, tuc, spectra, tucid;
    };
    // The cases pin down how names are cut: at the first dot, not the last, with a leading
    // directory kept. The spectra name also ends at a blank and after 40 characters, unlike the
    // other two. The identifier drops the directory and takes the next six characters, dot
    // included, padded to eight.
    const std::vector<Case> cases = {
        {"oak.rwl", "oak_crns_col.txt", "oak_crns_tuc.txt", "oak_spectra.txt", "oak.rw  "},
        {"site.version2.data.rwl", "site_crns_col.txt", "site_crns_tuc.txt", "site_spectra.txt",
         "site.v  "},
        {"my oak.rwl", "my oak_crns_col.txt", "my oak_crns_tuc.txt", "my_spectra.txt", "my oak  "},
        {long_name, long_name + "_crns_col.txt", long_name + "_crns_tuc.txt",
         long_name.substr(0, 40) + "_spectra.txt", "qqqqqq  "},
        {"data/oak.rwl", "data/oak_crns_col.txt", "data/oak_crns_tuc.txt",
         "data/oak_spectra.txt", "oak.rw  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fname);
        test_support::TempDir dir;
        // The relative path lands in the temporary directory; the last case writes its files
        // there.
        std::filesystem::create_directory("data");
        RunEnd r = sine_years(12, c.fname);
        driver::ChronologyResults res = r.results();
        driver::write_result_files(res, r.spec, record_spectra);
        EXPECT_TRUE(dir.exists(c.col)) << dir.listing();
        EXPECT_TRUE(dir.exists(c.tuc));
        EXPECT_TRUE(dir.exists(c.spectra));
        EXPECT_EQ(driver::tucson_id(r.fname).str(), c.tucid);
        // Three header lines of 100 characters plus a newline take 303, so this offset starts the
        // first index line: six characters of identifier, then the first digits of 1601.
        EXPECT_EQ(dir.read(c.tuc).substr(303, 8), c.tucid.substr(0, 6) + "16");
    }
}

TEST(Spectra, LagsRowsAndTheSinePeak) {
    struct Case {
        int years, nlag, nlow;
    };
    // 303 years: frequencies k / 202, those up to 0.1 are k = 0..20.
    const std::vector<Case> cases = {{303, 101, 21}, {1000, 333, 67}, {1001, 200, 41}, {9, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.years);
        test_support::TempDir dir;
        RunEnd r = sine_years(c.years);
        driver::ChronologyResults res = r.results();
        g_charts.clear();
        // The column writer runs while the arguments are evaluated, so specin is filled before the
        // spectra are computed.
        driver::write_spectra(res, driver::write_column_file(res), r.spec, record_spectra);
        const auto lines = lines_of(dir.read("oak_spectra.txt"));
        // One heading line and nlag + 1 frequencies, both ends included.
        ASSERT_EQ(static_cast<int>(lines.size()), c.nlag + 2);
        ASSERT_EQ(g_charts.size(), 2u);
        EXPECT_EQ(g_charts[0].nf, c.nlag + 1);
        EXPECT_EQ(g_charts[1].nf, c.nlow);
        EXPECT_EQ(lines[1].substr(0, 9), "  0.00000");
        EXPECT_EQ(lines.back().substr(0, 9), "  0.50000");
        EXPECT_EQ(lines[1].size(), 39u);
        // Nine years give only the frequencies 0, 1/6, 1/3 and 1/2, too coarse to place a peak at
        // 0.1.
        if (c.years < 300) continue;
        // The power peaks at the frequency nearest to 0.1; twice the
        // amplitude is four times the power.
        int peak = 1;
        for (int k = 1; k <= c.nlag + 1; ++k)
            if (r.spec(k, 2) > r.spec(peak, 2)) peak = k;
        // Fails for a row strictly nearer to 0.1 than the peak; an equal distance passes. For 303
        // years the nearest is 20 / 202 = 0.0990, in row 21.
        for (int k = 1; k <= c.nlag + 1; ++k)
            if (std::fabs(r.spec(k, 1) - 0.1f) < std::fabs(r.spec(peak, 1) - 0.1f)) ADD_FAILURE() << k;
        EXPECT_NEAR(r.spec(peak, 3), 4.0f * r.spec(peak, 2), 1e-4f * r.spec(peak, 3));
    }
}

// Eight years are refused, while the nine-year case above still gets its spectra. The file is
// created all the same, but no chart is requested.
TEST(Spectra, TooFewYearsIsToldAndWritesTheHeadingOnly) {
    test_support::TempDir dir;
    RunEnd r = sine_years(12);
    for (int i = 1; i <= 4; ++i) r.nsamp(i) = 4;  // 8 years of depth 5 left
    driver::ChronologyResults res = r.results();
    g_charts.clear();
    series_test::ScriptedConsole con;
    driver::write_result_files(res, r.spec, record_spectra);
    EXPECT_TRUE(g_charts.empty());
    EXPECT_EQ(dir.read("oak_spectra.txt"), " FREQUENCY   POWER_STD_CRN   POWER_SSF_CRN\n");
    EXPECT_NE(con.text().find("Only 8 years have 5 or more series"), std::string::npos);
}

TEST(Termination, ClosingMessageAndWait) {
    // The single newline answers the prompt to hit RETURN.
    series_test::ScriptedConsole con("\n");
    driver::normal_termination(Text(15, "Brisklowen_v45g"));
    EXPECT_EQ(con.text(),
              "\n Normal termination of Brisklowen_Version Brisklowen_v45g\n\n Hit RETURN to Quit  \n"
              "\n \n");
}

}  // namespace
