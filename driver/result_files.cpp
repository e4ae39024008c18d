/*
 * Writes the final chronologies as a column table, a Tucson file and a table of power spectra, and
 * prints the closing message. The column step comes first because it prepares the others: it
 * restores crnstd from crnstd0, which the Tucson step writes, and packs the well-sampled years
 * into specin, whose row count goes to the spectra step. The first two files share one unit, so
 * each is closed before the next is opened. All three names are built in the same outname, which
 * ends up holding the last one.
 */
#include "driver/result_files.h"

#include <cmath>
#include <string_view>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "series/file_names.h"
#include "series/trrw.h"
#include "stats/curvefits.h"
#include "stats/spectrum.h"

namespace driver {

namespace {
// The chronologies are averages of the raw data, not of indices.
bool raw_average(const ChronologyResults& r) {
    return r.iopt == stats::value(stats::CurveCode::raw_average);
}
}  // namespace

using console::Format;
using console::Mat;
using console::Text;

namespace {

const Format f_line = Format::parse("(a)");
const Format f_col_std = Format::parse(
    "('  Year  SSize  StdCrn  SsfCrn  StdSig  SsfSig  StdSee  SsfSee  StdStb  SsfStb')");
const Format f_col_raw = Format::parse(
    "('  Year  SSize  RawCrn  AdjCrn  RawSig  AdjSig  RawSee  AdjSee  RawStb  AdjStb')");
const Format f_col_record = Format::parse("(2i6,1x,12f8.3)");
const Format f_no_depth = Format::parse(
    "(/1x,'Years without any series: their standard errors are written as -999.000.')");
const Format f_spec_std = Format::parse("(' FREQUENCY   POWER_STD_CRN   POWER_SSF_CRN')");
const Format f_spec_raw = Format::parse("(' FREQUENCY   POWER_RAW_CRN   POWER_ADJ_CRN')");
const Format f_spec_record = Format::parse("(f9.5,f14.5,F16.5)");
const Format f_too_few_years = Format::parse(
    "(/1x,'Only ',a,' years have 5 or more series: too few for a spectrum (9 needed).')");
const Format f_not_finite = Format::parse(
    "(/1x,'The stabilized chronologies hold values that are not numbers: no spectrum.')");
const Format f_no_spectra = Format::parse(
    "(1x,'The spectra are not charted and the spectra file holds its heading only.')");
const Format f_termination = Format::parse(
    "(/1x,'Normal termination of Brisklowen_Version ',a//1x,'Hit RETURN to Quit',$)");

// Length of the folder part of a typed name (through its last "/").
std::size_t folder_length(std::string_view name) {
    const auto slash = name.find_last_of('/');
    // The result is both a length and the zero-based start of the bare name: "data/site.rwl" gives
    // 5, and a name without a slash gives 0.
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Block tags of the Tucson file, for option 0 and for every other option.
struct Block {
    // Pairs each tag with a column of a matrix, so one loop can write chronologies that lie in
    // different matrices.
    std::string_view raw_tag, std_tag;
    Mat<float>* chron;
    int column;
};

}  // namespace

std::string spectra_name(const Text& fname) {
    const std::string_view name = fname.str();
    const std::size_t from = folder_length(fname.trimmed());
    // The scan starts after the folder part, so dots in a folder such as "../runs/" do not end the
    // name. "../runs/site.v2.rwl" gives "../runs/site_spectra.txt".
    std::size_t end = from;
    while (end < name.size() && end < from + 40 && name[end] != ' ' && name[end] != '.') ++end;
    return std::string(name.substr(0, end)) + "_spectra.txt";
}

Text tucson_id(const Text& fname) {
    const std::string_view name = fname.str();
    const std::size_t from = folder_length(fname.trimmed());
    Text id(8);
    // Takes six characters whatever they are, a dot included: "data/site01.rwl" gives "site01",
    // "data/ab.rwl" gives "ab.rwl".
    id.put(1, name.substr(from, 6));
    return id;
}

int write_column_file(ChronologyResults& r) {
    // Both the mean and the scale column are restored, since the standard errors below divide the
    // scale in column 2.
    for (int i = 1; i <= r.nyr; ++i) {
        r.crnstd(i, 1) = r.crnstd0(i, 1);
        r.crnstd(i, 2) = r.crnstd0(i, 2);
    }

    r.outname = series::file_base(r.fname) + "_crns_col.txt";
    console::open_result_file(ioout, r.outname.trimmed());
    console::write(ioout, raw_average(r) ? f_col_raw : f_col_std);
    int nspec = 0;
    bool undefined_see = false;
    for (int i = 1; i <= r.nyr; ++i) {
        const float d = static_cast<float>(r.nsamp(i));
        // The missing value stands unless the year has series, which keeps a depth of 0 out of the
        // division. With a scale of 0.3 and a depth of 9 the error is 0.1.
        float see_std = console::rmiss, see_ssf = console::rmiss;
        if (d > 0.0f) {
            see_std = r.crnstd(i, 2) / std::sqrt(d);
            see_ssf = r.crnssf(i, 2) / std::sqrt(d);
        } else {
            undefined_see = true;
        }
        console::write(ioout, f_col_record,
                       {r.ify + i - 1, r.nsamp(i), r.crnstd(i, 1), r.crnssf(i, 1), r.crnstd(i, 2),
                        r.crnssf(i, 2), see_std, see_ssf, r.crnstab(i, 1), r.crnstab(i, 2)});
        // Years below the limit are left out and the rest close up: depths of 4, 5, 3 and 6 put
        // the second and fourth year in rows 1 and 2. A row of specin therefore no longer tells
        // its year.
        if (d >= static_cast<float>(spectra_min_depth)) {
            ++nspec;
            r.specin(nspec, 1) = r.crnstab(i, 1);
            r.specin(nspec, 2) = r.crnstab(i, 2);
        }
    }
    console::unit(ioout).close();
    // The flag gathers all years without series into one console message, given after the table is
    // closed.
    if (undefined_see) console::write(f_no_depth);
    return nspec;
}

void write_tucson_file(ChronologyResults& r) {
    r.outname = series::file_base(r.fname) + "_crns_tuc.txt";
    console::open_result_file(ioout, r.outname.trimmed());
    Text tucid = tucson_id(r.fname);
    // The order here is the order of the blocks in the file. The first two take the mean column of
    // their own matrix; the last two take the two columns of crnstab.
    const Block blocks[] = {{"rawcrn", "stdcrn", &r.crnstd, 1},
                            {"adjcrn", "ssfcrn", &r.crnssf, 1},
                            {"rawstb", "stdstb", &r.crnstab, 1},
                            {"adjstb", "ssfstb", &r.crnstab, 2}};
    Text title(100);
    for (const Block& b : blocks) {
        const std::string_view tag = raw_average(r) ? b.raw_tag : b.std_tag;
        r.hdr(2).put(83, tag);
        r.hdr(3).put(83, tag);
        for (int k = 1; k <= 3; ++k) console::write(ioout, f_line, {r.hdr(k)});
        // Declared inside the loop so that each block starts from the full span and a zero count,
        // whatever the call before did with them.
        int fyr = r.ify;
        int n = r.nyr;
        int nsread = 0;
        const std::string rwtag(r.hdr(3).sub(83, 88));
        (void)series::trrw({.id = tucid,
                            .fyr = fyr,
                            .n = n,
                            .x = b.chron->col(b.column),
                            .nsamp = r.nsamp.span(),
                            .nsread = nsread,
                            .iunit = ioout,
                            .iolog = 0,
                            .rwmode = series::TrrwMode::write_indices,
                            .title = title,
                            .rwtag = rwtag,
                            .hdr = r.hdr});
    }
    console::unit(ioout).close();
}

void write_spectra(ChronologyResults& r, int nspec, Mat<float>& spec, SpectraChart chart) {
    r.outname = spectra_name(r.fname);
    // Opened before anything is computed, so the file exists with its heading even when no
    // spectrum can be formed.
    console::open_result_file(iospec, r.outname.trimmed());

    // Integer division sets the lags: 300 years give 100, 1000 give 333, and 1001 give 200. There
    // is one frequency more than there are lags.
    const int nlag = nspec > 1000 ? nspec / 5 : nspec / 3;
    const int nfreq = nlag + 1;
    const console::Vec<int> iopt_ft = [&] {
        console::Vec<int> v(6, 0);
        v(2) = nspec;
        v(3) = 1;
        v(4) = nlag;
        return v;
    }();
    console::Vec<float> rpar(2, 0.0f);
    rpar(1) = 1.0f;
    // With fewer than three years nlag is 0; the lower bound keeps acv from being empty, while
    // freq and power have at least one place.
    console::Vec<float> stat(2), acv(std::max(nlag, 1)), freq(nfreq), power(nfreq);

    bool computed = true;
    int ier = 0;
    int nlow = 0;
    // A failure in the first chronology skips the second, as the charts and the table need both.
    // The code in ier is kept for choosing the message afterwards.
    for (int c = 1; c <= 2 && computed; ++c) {
        // ftfreq works on a copy in wvec, so specin is not handed to it.
        for (int i = 1; i <= nspec; ++i) r.wvec(i) = r.specin(i, c);
        stats::ftfreq(r.wvec.span(), iopt_ft.span(), rpar.span(), stat.span(), acv.span(),
                      freq.span(), power.span(), ier);
        if (ier != 0) computed = false;
        if (!computed) break;
        // Counted afresh for each chronology; otherwise the second pass would add to the first and
        // the low-frequency chart would get twice its rows.
        nlow = 0;
        for (int k = 1; k <= nfreq; ++k) {
            // A frequency of 0.1 cycles per year is a period of 10 years. The chart receives only
            // a row count, so the low-frequency chart shows the first nlow rows and relies on
            // frequencies rising with k.
            if (freq(k) <= 0.1f) ++nlow;
            spec(k, 1) = freq(k);
            // The first chronology goes to column 2 and the signal-free one to column 3, beside
            // the frequency in column 1.
            spec(k, c + 1) = power(k);
        }
    }

    if (computed) {
        const bool raw = raw_average(r);
        const Text lega(18, raw ? "RAW Power Spectrum" : "STD Power Spectrum");
        const Text legb(18, raw ? "ADJ Power Spectrum" : "SSF Power Spectrum");
        const Text lowa(18, raw ? "RAW >10Yr Spectrum" : "STD >10Yr Spectrum");
        const Text lowb(18, raw ? "ADJ >10Yr Spectrum" : "SSF >10Yr Spectrum");
        chart(3, nfreq, spec, lega, legb);
        chart(3, nlow, spec, lowa, lowb);
    } else {
        // Only the code for values that are not finite has its own message; every other failure is
        // reported as too few years, with the count.
        if (ier == stats::ftfreq_not_finite)
            console::write(f_not_finite);
        else
            console::write(f_too_few_years, {std::to_string(nspec)});
        console::write(f_no_spectra);
    }

    console::write(iospec, raw_average(r) ? f_spec_raw : f_spec_std);
    if (computed)
        for (int k = 1; k <= nfreq; ++k)
            console::write(iospec, f_spec_record, {spec(k, 1), spec(k, 2), spec(k, 3)});
    console::unit(iospec).close();
}

void write_result_files(ChronologyResults& r, Mat<float>& spec, SpectraChart chart) {
    // This call must stay first: the Tucson step needs the crnstd it sets, and the spectra step
    // needs both specin and the returned count.
    const int nspec = write_column_file(r);
    write_tucson_file(r);
    write_spectra(r, nspec, spec, chart);
}

void normal_termination(const Text& vertag) {
    console::write(f_termination, {vertag});
    // The prompt text is already at the end of f_termination, so the pause itself is given only a
    // blank.
    console::pause(" ");
    console::write_line(" ");
}

}  // namespace driver
