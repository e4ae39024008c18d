/*
 * Loads a set of series from an open data file into a SeriesSet, in the layout picked from a menu.
 * loaddat hands choices 1 and 2 to load_decadal, which calls trrw once per series, and choices 3
 * and 4, after the header lines are skipped, to rd1col and rdmcol. These loaders store values,
 * identifiers and years series by series, widen one YearRange as they go, and finish with
 * store_totals, which puts the span of the whole set in the row after the last series. Refusals
 * are written where they are found and reach the caller through ierr. data_file_fits stands apart:
 * it judges a file by name and size and needs no open unit.
 */
#include "series/loaddat.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "console/answer_text.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "series/answers.h"
#include "series/format_help.h"
#include "series/trrw.h"

namespace series {
namespace {

using console::Format;
using console::ReadStatus;
using console::Text;

const Format f_menu = Format::parse(
    "(/18x,'__ Input Data Format Menu __'"
    "/18x,'_____________________________'"
    "//18x,'Raw ring-widths (Decade)  [1]'"
    "/18x,'Chronologies (Index)      [2]'"
    "/18x,'Single Column             [3]'"
    "/18x,'Multiple Columns          [4]'"
    "/18x,'Enter zer0 for HELP       [0]'"
    "/18x,'_____________________________'/)");
const Format f_menu_prompt = Format::parse("(1x,'Enter a value between [0-4] or [Q]uit',t50,'==> ',$)");
const Format f_menu_warning = Format::parse("(/1x,'WARNING: The value must lie between 0 and 4.')");
const Format f_skip_prompt = Format::parse(
    "(/1x,'Enter number of file header lines to skip'"
    "/1x,'before reading data or columns. If none then'"
    "/1x,'enter a zer[0] for none',t50,'==> ',$)");
const Format f_line = Format::parse("(a)");
const Format f_fatal = Format::parse(
    "(/1x,'WARNING: Fatal error reading data from input file.'"
    "/1x,'         Suggest checking file format and/or file type'"
    "/1x,'         Unix/Dos/Mac?')");
const Format f_success = Format::parse("(/1x,'Input data read successfully')");
const Format f_failure = Format::parse("(/1x,'Input data not read in successfully')");

const Format f_series_line = Format::parse("(8x,'Series: ',a,' Number: ',i5)");
const Format f_id_error = Format::parse("(1x,'Rd1col: Error reading series ID')");
const Format f_year_error = Format::parse("(1x,'Rd1col: Error reading series IYR value')");

const Format f_ncol_prompt = Format::parse(
    "(/1x,'Enter the total number of columns in your file'"
    "/1x,'[Program assumes Col_1 contains the X values] : ',$)");
// Four columns of the answer are read, enough for the largest count columns_range admits, 9999.
const Format f_i4 = Format::parse("(i4)");
const Format f_sentinel_prompt = Format::parse(
    "(/1x,'Enter the sentinal value or character used to '"
    "/1x,'pad the records [can not be spaces, if ******* enter *] : ',$)");
const Format f_value_error = Format::parse("(/1x,'Error reading y values check sentinel if ******* enter *')");
const Format f_year_cell_error = Format::parse("(/1x,'Error reading time steps')");

 constexpr std::string_view fillers[3] = {"1st itrdb line missing", "2nd itrdb line missing",
                                         "3rd itrdb line missing"};

const std::string_view hit_return = " Hit Return to Continue";
const std::string_view hit_return_wide = "             Hit RETURN to Continue";

// Smallest first year and largest last year of the series stored so far.
struct YearRange {
    long long first = no_first_year;
    long long last = no_last_year;
    // Takes long long so that a last year summed by the caller is not cut to an int before it is
    // compared.
    void add(long long f, long long l) {
        if (f < first) first = f;
        if (l > last) last = l;
    }
};

// Row NS+1 of iyrs. A set whose years span more than the set's rows is
// refused (every later calendar array has one row per year): false.
bool store_totals(SeriesSet& set, const YearRange& span) {
    // Counts calendar years, gaps included: series of 1000 to 1100 and of 1900 to 2000 span 1001
    // years, though each holds only 101.
    const long long nyr = span.last - span.first + 1;
    // Without a series the span still has its start values, which are no years, so the limit is
    // not applied to them.
    if (set.NS > 0 && nyr > set.max_years()) {
        console::write_line(" The series span the years " + std::to_string(span.first) + " to " +
                            std::to_string(span.last) + ", " + std::to_string(nyr) +
                            " years; at most " + std::to_string(set.max_years()) +
                            " years can be processed.");
        return false;
    }
    // The totals sit one row below the last series, so NS must be final here and iyrs needs a row
    // more than there are series.
    set.iyrs(set.NS + 1, 1) = static_cast<int>(span.first);
    set.iyrs(set.NS + 1, 2) = static_cast<int>(span.last);
    set.iyrs(set.NS + 1, 3) = static_cast<int>(nyr);
    set.fit_to_set();
    return true;
}

void refuse_series_count(const SeriesSet& set) {
    console::write_line(" The data file holds more than " + std::to_string(set.max_series()) +
                        " series, the most that can be loaded.");
}

void refuse_series_length(const Text& id, const SeriesSet& set) {
    console::write_line(" Series " + std::string(id.trimmed()) + " has more than " +
                        std::to_string(set.max_years()) +
                        " values, the most a series can hold.");
}

// A series' last year must be a year the program can count with.
bool last_year_fits(const Text& id, long long first, long long m) {
    // Summed in long long because the int sum could overflow: a first year of 2147483647 with 2
    // values gives 2147483648, which is refused.
    const long long last = first + m - 1;
    if (last > std::numeric_limits<int>::max() || last < std::numeric_limits<int>::min()) {
        console::write_line(" Series " + std::string(id.trimmed()) + ": its years (from " +
                            std::to_string(first) + ") are out of range.");
        return false;
    }
    return true;
}

// Row j of iyrs for a series of n values from fyr, and the set's span.
void store_years(SeriesSet& set, int j, int fyr, int n, YearRange& span) {
    set.iyrs(j, 1) = fyr;
    // This sum is made in int, so the caller must have bounded it. load_decadal and rd1col call
    // last_year_fits first; in rdmcol the year comes from a cell of 8 characters, so it is at most
    // 99999999.
    set.iyrs(j, 2) = fyr + n - 1;
    set.iyrs(j, 3) = n;
    span.add(fyr, static_cast<long long>(fyr) + n - 1);
}

void store_series(SeriesSet& set, int j, const Text& id, int fyr, int n,
                  console::Span<const float> x, YearRange& span) {
    // Room for n values of series j has to exist before the loop writes them.
    set.fit(n, j);
    for (int i = 1; i <= n; ++i) set.xdata(i, j) = x(i);
    set.ids(j) = id.str();
    store_years(set, j, fyr, n, span);
}

// Identifiers need not be unique and every series is kept; the user is
// told of each identifier that more than one series carries.
void warn_shared_identifiers(const SeriesSet& set) {
    std::map<std::string, int> seen;
    // The first pass counts and the second reports in file order, not in the map's order. For the
    // identifiers A, B, A the message for A comes at j = 1, and its zeroed count keeps j = 3
    // silent. Trimming makes identifiers that differ only in trailing blanks the same.
    for (int j = 1; j <= set.NS; ++j) ++seen[std::string(set.ids(j).trimmed())];
    for (int j = 1; j <= set.NS; ++j) {
        auto it = seen.find(std::string(set.ids(j).trimmed()));
        if (it->second < 2) continue;
        console::write_line(" Warning: " + std::to_string(it->second) + " series have the identifier " +
                            it->first + "; they are read as separate series.");
        it->second = 0;  // told once
    }
}

// Choices 1 and 2: every series through trrw until the end of the file.
void load_decadal(SeriesSet& set, int iunit, int& ierr, bool index) {
    // One buffer for all series: each call of trrw fills it, and store_series copies the values
    // out before the next call.
    console::Vec<float> x(set.max_years());
    console::Vec<int> depths(set.max_years());
    Text id(id_len);
    Text title(hdr_len);
    int fyr = 0;
    int n = 0;
    int nsread = 0;
    YearRange span;
    int stored = 0;
    for (;;) {
        blank(id);  // set again by each series the call begins
        const TrrwStatus st = trrw({.id = id, .fyr = fyr, .n = n, .x = x.span(), .nsamp = depths.span(),
                                    .nsread = nsread, .iunit = iunit, .iolog = 0,
                                    .rwmode = index ? TrrwMode::read_indices : TrrwMode::read_widths,
                                    .title = title, .rwtag = "", .hdr = set.hdr});
        // Runs after every call. A filled line no longer starts with six blanks, so repeating it
        // changes nothing.
        if (!index) fill_missing_headers(set.hdr);
        // Whichever return follows, NS then counts only the series stored completely.
        set.NS = stored;
        if (st == TrrwStatus::over_capacity) {
            refuse_series_length(id, set);
            ierr = 1;
            return;
        }
        // The end of the file has to be recognised before n is tested, since no new series comes
        // with it and the test below would report a fatal error.
        if (nsread == -999) {
            if (!store_totals(set, span)) {
                ierr = 1;
                return;
            }
            warn_shared_identifiers(set);
            console::write(f_success);
            return;
        }
        if (n <= 0) {
            console::write(f_fatal);
            // A series was begun (its first line holds a stop marker first):
            // say where.
            if (!id.is_blank())
                console::write_line("          Line " + std::to_string(console::unit(iunit).line_number()) +
                                    " of the file, series " + std::string(id.trimmed()) + ".");
            console::pause(hit_return);
            ierr = 1;
            return;
        }
        // Tested only once a further series has been read, so a file with exactly max_series
        // series loads and the next one is refused.
        if (stored == set.max_series()) {
            refuse_series_count(set);
            ierr = 1;
            return;
        }
        if (!last_year_fits(id, fyr, n)) {
            ierr = 1;
            return;
        }
        // Counted only after every test has passed, so a refused series never takes a column of
        // the set.
        ++stored;
        store_series(set, stored, id, fyr, n, x.span(), span);
        set.NS = stored;
    }
}

// Choices 3 and 4 first skip the header lines the user names.
void skip_header_lines(int iunit) {
    int nskip = 0;
    ask_int(f_skip_prompt, nskip, header_lines_range);
    // One character is enough because the text is thrown away; a formatted read moves past the
    // whole line whatever its length.
    Text discard(1);
    for (int k = 1; k <= nskip; ++k)
        if (console::read(iunit, f_line, {discard}) != ReadStatus::ok)
            console::stop(" The data file ended while its " + std::to_string(nskip) +
                          " header lines were skipped.");
}

// A free-form real of a cell or line; false when it gives no finite number.
bool decode_real(ReadStatus st, float v) { return st == ReadStatus::ok && std::isfinite(v); }

// The start value of every item read as a measurement. A read that succeeds without assigning
// anything, as a "/" does, leaves it in place, and decode_real then refuses it.
constexpr float no_value = std::numeric_limits<float>::quiet_NaN();

// The sentinel typed for the empty cells, as the cells are compared with it.
// Leading blanks are dropped (cells never have them); a sentinel of
// asterisks stands for any cell of asterisks, such as "*******".
struct Sentinel {
    std::string token;
    bool asterisks = false;

    explicit Sentinel(const Text& typed) {
        const std::string_view t = typed.trimmed();
        // An all-blank text has no first non-blank and gives an empty token, which then does not
        // count as asterisks.
        const auto b = t.find_first_not_of(' ');
        token = b == std::string_view::npos ? std::string() : std::string(t.substr(b));
        asterisks = !token.empty() && token.find_first_not_of('*') == std::string::npos;
    }
    // Compares text, not numbers: the sentinel -9.9 matches "-9.9    " but not "-9.90". With "*"
    // typed, "*******" matches and an empty cell does not.
    bool matches(std::string_view cell) const {
        const auto e = cell.find_last_not_of(' ');
        const std::string_view c = e == std::string_view::npos ? std::string_view() : cell.substr(0, e + 1);
        if (asterisks) return !c.empty() && c.find_first_not_of('*') == std::string_view::npos;
        return c == token;
    }
};

// The table of a multiple-column file: one row of ncol cells (8 characters)
// per year line, grown by doubling up to the set's years.
class CellTable {
public:
    explicit CellTable(int ncol) : ncol_(ncol) {}
    bool add_row(console::Span<const Text> row, int max_rows) {
        // The row limit is tested before anything is written, so a refused row leaves the table as
        // it was.
        if (rows_ == max_rows) return false;
        // The factors are widened before they are multiplied, so the product is not formed in int.
        // The third row of 6 columns needs 3 * 6 * 8 = 144 bytes.
        const std::size_t need = static_cast<std::size_t>(rows_ + 1) * static_cast<std::size_t>(ncol_) * 8;
        // With 6 columns the size goes 48, 96, 192, so most rows of a long file need no
        // reallocation.
        if (need > cells_.size()) cells_.resize(std::max(need, 2 * cells_.size()));
        // Taken after the resize, which may move the cells and would leave an earlier pointer
        // dangling.
        char* dst = cell_ptr(rows_ + 1, 1);
        // Cuts each text to its first 8 characters. rdmcol calls cells_fit first, so only runs of
        // asterisks can be longer, and these match their sentinel when cut as well.
        for (int c = 1; c <= ncol_; ++c) row(c).str().copy(dst + static_cast<std::size_t>(c - 1) * 8, 8);
        ++rows_;
        return true;
    }
    int rows() const { return rows_; }
    // The view points into cells_ and is void once add_row makes it grow; rdmcol looks at cells
    // only after the last row is in.
    std::string_view cell(int r, int c) const { return std::string_view(cell_ptr(r, c), 8); }

private:
    char* cell_ptr(int r, int c) {
        // Rows and columns count from 1: with 6 columns, row 2, column 3 starts at byte (1 * 6 +
        // 2) * 8 = 64.
        return cells_.data() + (static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncol_) +
                                static_cast<std::size_t>(c - 1)) * 8;
    }
    const char* cell_ptr(int r, int c) const { return const_cast<CellTable*>(this)->cell_ptr(r, c); }
    int ncol_;
    int rows_ = 0;
    std::vector<char> cells_;
};

// A multiple-column cell holds 8 characters; it is read into a wider text
// to see whether the word was longer.
constexpr int cell_len = 8;
// A word longer than this is itself cut, but what is left still exceeds cell_len, so it is refused
// all the same.
constexpr int cell_read_len = 64;

// False, naming the line and the column, when a cell of the row is longer
// than a cell (a run of asterisks matching an asterisk sentinel marks an
// empty cell whatever its length).
bool cells_fit(console::Span<const Text> row, const Sentinel& sentinel, int line) {
    for (int c = 1; c <= row.size(); ++c) {
        const std::string_view cell = row(c).trimmed();
        // With 8 characters to a cell, "12345.678" has 9 and is refused, while twelve asterisks
        // pass if the sentinel is "*".
        if (static_cast<int>(cell.size()) <= cell_len || sentinel.matches(cell)) continue;
        console::write_line(" Line " + std::to_string(line) + ", column " + std::to_string(c) +
                            " of the file: the cell " + std::string(cell) + " is longer than the " +
                            std::to_string(cell_len) + " characters of a cell.");
        return false;
    }
    return true;
}

}  // namespace

void fill_missing_headers(console::Vec<Text>& hdr) {
    for (int k = 1; k <= 3; ++k) {
        // Only the first six columns decide whether a line counts as missing.
        if (hdr(k).sub(1, 6) != "      ") continue;
        hdr(k).put(1, fillers[k - 1]);
        // A filler has 22 characters, so the two copies take columns 1 to 22 and 59 to 80.
        hdr(k).put(59, fillers[k - 1]);
    }
}

void rd1col(SeriesSet& set, int iunit, int& ok) {
    YearRange span;
    // While reading, NS is the number of the series in progress, one ahead of those completed;
    // this is why each return first sets it to j - 1.
    set.NS = 1;
    for (;;) {
        const int j = set.NS;
        Text id(id_len);
        ReadStatus st = console::read_list(iunit, {id});
        // The only regular end: the file may stop where an identifier would begin, and nowhere
        // between an identifier and its year.
        if (st == ReadStatus::end_of_file) {
            set.NS = j - 1;
            ok = store_totals(set, span) ? 1 : 0;
            return;
        }
        if (st != ReadStatus::ok) {
            console::write(f_id_error);
            console::write(f_series_line, {id, j});
            console::pause(" Hit return to continue ");
            set.NS = j - 1;
            ok = 0;
            return;
        }
        // Comes after the identifier is read, so that a full set followed by the end of the file
        // is accepted, and before ids(j) is written, so that no entry beyond the limit is touched.
        if (j > set.max_series()) {
            refuse_series_count(set);
            set.NS = j - 1;
            ok = 0;
            return;
        }
        set.ids(j) = id.str();
        int fyr = 0;
        st = console::read_list(iunit, {fyr});
        if (st == ReadStatus::end_of_file)
            console::stop(" Rd1col: the data file ends after the identifier of series " +
                          std::string(id.trimmed()) + ".");
        if (st != ReadStatus::ok) {
            console::write(f_year_error);
            console::write(f_series_line, {id, j});
            console::pause(" Hit return to continue ");
            set.NS = j - 1;
            ok = 0;
            return;
        }
        int m = 0;
        for (;;) {
            float v = no_value;
            st = console::read_list(iunit, {v});
            // The length of a series is not given in the file: its values run until a line does
            // not decode as a finite number. An identifier must therefore not read as a number
            // itself, or it would be taken for one more value.
            if (!decode_real(st, v)) break;  // the next identifier, or the end
            // Tested before m is raised, so a series of exactly max_years values is accepted.
            if (m == set.max_years()) {
                refuse_series_length(id, set);
                set.NS = j - 1;
                ok = 0;
                return;
            }
            ++m;
            // The final length is not known yet, so room is asked for value by value.
            set.fit(m, j);
            set.xdata(m, j) = v;
        }
        if (m == 0) {
            console::write_line(" Series " + std::string(id.trimmed()) + " has no values.");
            set.NS = j - 1;
            ok = 0;
            return;
        }
        if (!last_year_fits(id, fyr, m)) {
            set.NS = j - 1;
            ok = 0;
            return;
        }
        store_years(set, j, fyr, m, span);
        set.NS = j + 1;
        // The line that ended the values has already been consumed. Stepping back lets the next
        // round read it again as an identifier, or meet the end of the file again.
        console::unit(iunit).backspace();
    }
}

void rdmcol(SeriesSet& set, int iunit, int& ok) {
    int ncol = 0;
    ask_int(f_ncol_prompt, f_i4, ncol, columns_range);
    ReadStatus st = ReadStatus::ok;
    set.NS = 0;
    // Checked before the title line is read, because its names go straight into ids.
    if (ncol - 1 > set.max_series()) {
        console::write_line(" A file of " + std::to_string(ncol) + " columns holds more than " +
                            std::to_string(set.max_series()) + " series, the most that can be loaded.");
        ok = 0;
        return;
    }

    // Blanks cannot mark an empty cell (cells are split at blanks): ask again.
    Text typed(8);
    do {
        console::write(f_sentinel_prompt);
        st = console::read(f_line, {typed});
        if (st == ReadStatus::end_of_file) console::stop_end_of_input();
    } while (typed.is_blank());
    const Sentinel sentinel(typed);

    // The first column holds the years, so 6 columns make 5 series; 0 and 1 both make none.
    const int nser = ncol > 1 ? ncol - 1 : 0;
    // The heading of the year column has to be read as well, or every name would land one series
    // too early. It is not used further.
    Text year_name(8);
    st = nser > 0 ? console::read_list(iunit, {year_name, set.ids.span().sub(1, nser)})
                  : console::read_list(iunit, {year_name});
    if (st != ReadStatus::ok) console::stop(" The title line of the multiple-column file could not be read.");

    YearRange span;
    ok = 1;
    if (nser == 0) {
        // With NS at 0 store_totals cannot refuse, so its result is not looked at and ok stays 1.
        store_totals(set, span);
        return;
    }

    CellTable table(ncol);
    // Cells are read wider than they are kept, so that one too long for a
    // cell is told, never cut to a different number.
    console::Vec<Text> row(ncol, Text(cell_read_len));
    for (;;) {
        // Blanked before each read so that, at the end of the file, any cell with text in it must
        // come from an unfinished last line.
        for (int c = 1; c <= ncol; ++c) console::blank(row(c));
        st = console::read_list(iunit, {row.span()});
        if (st == ReadStatus::end_of_file) {
            for (int c = 1; c <= ncol; ++c)
                if (!row(c).is_blank()) {
                    console::write_line(" Warning: the last line of the file holds fewer than " +
                                        std::to_string(ncol) + " cells; it is not read.");
                    break;
                }
            break;
        }
        if (st != ReadStatus::ok) console::stop(" A year line of the multiple-column file could not be read.");
        // Has to come before add_row, which keeps only 8 characters of a cell and would turn a
        // longer number into another one.
        if (!cells_fit(row.span(), sentinel, console::unit(iunit).line_number())) {
            ok = 0;
            return;
        }
        if (!table.add_row(row.span(), set.max_years())) {
            console::write_line(" The file has more than " + std::to_string(set.max_years()) +
                                " year lines, the most that can be loaded.");
            ok = 0;
            return;
        }
    }

    for (int j = 1; j <= nser; ++j) {
        const int c = j + 1;
        // Rows count from 1, so 0 means no value found yet. For the cells *, *, 2.7, *, 1.4, * the
        // search gives r1 = 3 and r2 = 5: three years are stored, the middle one as missing, and
        // the padding outside them is dropped.
        int r1 = 0;
        int r2 = 0;
        for (int r = 1; r <= table.rows(); ++r)
            if (!sentinel.matches(table.cell(r, c))) {
                if (r1 == 0) r1 = r;
                r2 = r;
            }
        if (r1 == 0) {
            console::write_line(" Series " + std::string(set.ids(j).trimmed()) + " has no values.");
            set.NS = j - 1;
            ok = 0;
            return;
        }
        int m = 0;
        // Only the year cell of row r1 is read. Later rows are taken as consecutive years, so row
        // r1 + 2 is fyr + 2 whatever its own year cell says. Row r1 never holds the sentinel, so
        // the read at m == 1 is always reached.
        int fyr = 0;
        set.fit(r2 - r1 + 1, j);
        for (int r = r1; r <= r2; ++r) {
            ++m;
            if (sentinel.matches(table.cell(r, c))) {
                set.xdata(m, j) = console::rmiss;  // a gap keeps its own year
                continue;
            }
            float v = no_value;
            const ReadStatus vs = console::read_list_text(table.cell(r, c), {v});
            if (!decode_real(vs, v)) {
                console::write(f_value_error);
                set.NS = j - 1;
                ok = 0;
                return;
            }
            set.xdata(m, j) = v;
            // The year is read with the first value, before any later cell.
            if (m == 1 && console::read_list_text(table.cell(r, 1), {fyr}) != ReadStatus::ok) {
                console::write(f_year_cell_error);
                set.NS = j - 1;
                ok = 0;
                return;
            }
        }
        store_years(set, j, fyr, m, span);
        // Raised series by series, so NS never includes a column that is still being decoded.
        set.NS = j;
    }
    if (!store_totals(set, span)) ok = 0;
}

long long largest_data_file(const SeriesSet& set) {
    // Allows one line for each year of each series and three more per series: 2 series of 10 years
    // make 26 lines. The product is formed in long long.
    const long long lines = static_cast<long long>(set.max_series()) * (set.max_years() + 3);
    // The added 1 is the line end, which max_line_len leaves out.
    return lines * (max_line_len + 1);
}

bool data_file_fits(const SeriesSet& set, std::string_view name) {
    struct stat st {};
    if (::stat(std::string(name).c_str(), &st) != 0) return true;  // the open tells
    const long long limit = largest_data_file(set);
    // The size of a pipe or device says nothing about its contents, so only regular files are
    // measured.
    if (!S_ISREG(st.st_mode) || st.st_size <= limit) return true;
    console::write_line(" The data file " + std::string(name) + " holds " + std::to_string(st.st_size) +
                        " bytes; a set of " + std::to_string(set.max_series()) + " series of " +
                        std::to_string(set.max_years()) + " years, the most that can be loaded, takes at most " +
                        std::to_string(limit) + " bytes. It is not read.");
    return false;
}

void loaddat(SeriesSet& set, int iunit, int& ierr, LoadMemory& memory) {
    ierr = 0;
    for (;;) {
        console::write(f_menu);
        console::write(f_menu_prompt);
        // Q, or any answer that is not a number, is the menu's way out.
        if (read_int(memory.answer, any_int) != Typed::ok) console::stop_by_user();
        // Every int is accepted at this point, so 7 gets the menu's own warning instead of the
        // range line. The number stays in memory, where a later "/" takes it up again.
        const int answer = memory.answer;
        if (answer == 0) {
            dathlp(iunit);
            continue;
        }
        if (answer < 0 || answer > 4) {
            console::write(f_menu_warning);
            console::pause(hit_return_wide);
            continue;
        }
        // Clears what an earlier load may have left; fill_missing_headers recognises a missing
        // line by its blanks.
        for (int k = 1; k <= 3; ++k) console::blank(set.hdr(k));
        set.NS = 0;
        if (answer <= 2) {
            load_decadal(set, iunit, ierr, answer == 2);
            // load_decadal has already written its own success or failure message and set ierr, so
            // the reporting below is for choices 3 and 4.
            return;
        }
        skip_header_lines(iunit);
        int ok = 0;
        if (answer == 3)
            rd1col(set, iunit, ok);
        else
            rdmcol(set, iunit, ok);
        if (ok == 1) {
            warn_shared_identifiers(set);
            console::write(f_success);
        } else {
            console::write(f_failure);
            console::pause(hit_return_wide);
            // A failed load is not offered the menu again here; the caller learns of it from ierr
            // and decides what follows.
            ierr = 1;
        }
        return;
    }
}

}  // namespace series
