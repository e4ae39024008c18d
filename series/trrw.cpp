/*
 * Reads and writes one tree-ring series per call in decadal ring-width or index lines, and reads a
 * counted layout through datar. trrw blanks the title and branches on the mode: read_series
 * gathers lines until a stop value, the write routines lay values out by decade. A read answers
 * through the members of TrrwArgs, where a.n is a count, 0 for a series given up or -999 at the
 * end of the file. Reader and writers share the year-field rule, so decode_line and year_width
 * must change together.
 */
#include "series/trrw.h"

#include <cmath>
#include <string>

#include "console/answer_text.h"
#include "console/capacity.h"
#include "console/console.h"
#include "console/convert.h"
#include "console/format.h"
#include "console/units.h"
#include "series/format_help.h"
#include "series/series_set.h"

namespace series {
namespace {

using console::Format;
using console::ReadStatus;
using console::Span;
using console::Text;

const Format f_line = Format::parse("(a)");

// Ring-width lines by line year: read, write, write with the tag.
const Format f_rw_read8 = Format::parse("(a8,i4,10i6)");
const Format f_rw_read7 = Format::parse("(a7,i5,10i6)");
const Format f_rw_read6 = Format::parse("(a6,i6,10i6)");
const Format f_rw_tag8 = Format::parse("(a8,i4,10i6,t75,a)");
const Format f_rw_tag7 = Format::parse("(a7,i5,10i6,t75,a)");
const Format f_rw_tag6 = Format::parse("(a6,i6,10i6,t75,a)");

// Index lines by line year.
const Format f_ix_read6 = Format::parse("(a6,t7,i4,10(i4,i3))");
const Format f_ix_read5 = Format::parse("(a5,t6,i5,10(i4,i3))");
const Format f_ix_read4 = Format::parse("(a4,t5,i6,10(i4,i3))");
const Format f_ix_write6 = Format::parse("(a6,i4,10(i4,i3),2x,a)");
const Format f_ix_write5 = Format::parse("(a5,i5,10(i4,i3),2x,a)");
const Format f_ix_write4 = Format::parse("(a4,i6,10(i4,i3),2x,a)");
const Format f_cr_head4 = Format::parse("(a6,2i4)");
const Format f_cr_head5 = Format::parse("(a6,2i5)");

// Title lines met while reading.
const Format f_log_first = Format::parse("(/t10,'title of data:'/1x,a)");
const Format f_con_first = Format::parse("(/1x,'title of data:'/1x,a)");
const Format f_more = Format::parse("(1x,a)");
const Format f_log_counted = Format::parse("(/t10,'title of data:  ',a/)");

// The counted layout.
const Format f_line80 = Format::parse("(a)");
const Format f_count = Format::parse("(2(2x,i8),t23,a)");
const Format f_datar_error = Format::parse("('>> sbr datar:  error reading data')");
const Format f_datar_end = Format::parse("('>> sbr datar:  unexpected end reading data')");

// A ring-width series ends with -9999, which marks its values as thousandths, or with 999, which
// marks them as hundredths; in index lines a value of 9990 or more ends it.
constexpr int stop_thousandths = -9999;
constexpr int stop_hundredths = 999;
constexpr int ifill = 9990;
constexpr int max_title_lines = 25;

// y mod 10 in 0..9, also for negative years.
int mod10(int y) { return ((y % 10) + 10) % 10; }

enum class YearWidth { w4, w5, w6 };

// The year field's width of a line with this year.
YearWidth year_width(int year) {
    // The field widens leftwards into the identifier, and its minus sign tells the reader so:
    // -1500 in five columns puts the "-" in column 8 of a ring-width line, where decode_line
    // looks, while -999 in four columns puts it in column 9 and leaves the identifier whole.
    if (year >= -999) return YearWidth::w4;
    if (year <= -1001 && year >= -9999) return YearWidth::w5;
    return YearWidth::w6;  // -1000, and -10000 or below
}

// Field ranges of the written integers.
bool fits(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Identifier fields of two lines agree over the shorter width.
bool same_identifier(const Text& a, int wa, const Text& b, int wb) {
    // The identifier loses columns on lines with a wide year field. Ring-width lines of one series
    // have 7 identifier columns at -1010 and 8 at -990, so 7 are compared.
    const int w = wa < wb ? wa : wb;
    return a.sub(1, w) == b.sub(1, w);
}

struct LineFields {
    Text id{8};
    int year = 0;
    console::Vec<int> v{20};
    int id_width = 8;
    int bad_column = 0;  // where a line that does not decode stops decoding
};

// Decodes a ring-width (index = false) or index line with the format its
// minus signs choose: a "-" in the identifier's last column (8, index 6)
// or the one before it widens the year field by one or two columns to the
// left. False when the line does not decode (f.bad_column then says where).
bool decode_line(std::string_view line, bool index, LineFields& f) {
    const int full = index ? 6 : 8;
    int w = full;
    // The last column is tested before the one to its left. An index line with "-" in column 5
    // gets a 4-column identifier and a 6-column year.
    if (line[static_cast<std::size_t>(full - 1)] == '-')
        w = full - 1;
    else if (line[static_cast<std::size_t>(full - 2)] == '-')
        w = full - 2;
    f.id_width = w;
    const Format& fmt = index ? (w == 6 ? f_ix_read6 : w == 5 ? f_ix_read5 : f_ix_read4)
                              : (w == 8 ? f_rw_read8 : w == 7 ? f_rw_read7 : f_rw_read6);
    const Span<int> fields = index ? f.v.span() : f.v.span().sub(1, 10);
    return console::read_text(line, fmt, {f.id, f.year, fields}, &f.bad_column) == ReadStatus::ok;
}

// A title line that would decode as a data line once its asterisk fields
// are blank: a line written with values too wide for their fields.
bool overflowed_data_line(const Text& buf, bool index, LineFields& f) {
    // These are the columns of the ten value fields: ten widths of 6 from column 13, or ten pairs
    // of 4 + 3 from column 11. Asterisks elsewhere do not count.
    const int first = index ? 11 : 13;
    const int last = index ? 80 : 72;
    if (buf.sub(first, last).find('*') == std::string_view::npos) return false;
    std::string copy(buf.str());
    for (int c = first; c <= last; ++c)
        if (copy[static_cast<std::size_t>(c - 1)] == '*') copy[static_cast<std::size_t>(c - 1)] = ' ';
    return decode_line(copy, index, f);
}

// Where a series breaks off: " Line N of the file, series ID: what."
void report_break(const TrrwArgs& a, const Text& series_id, const std::string& what) {
    console::write_line(" Line " + std::to_string(console::unit(a.iunit).line_number()) +
                        " of the file, series " + std::string(series_id.trimmed()) + ": " + what + ".");
}

// The year of the line that follows a line of this year: the next decade.
int next_decade(int year) { return year - mod10(year) + 10; }

void show_title_line(const Text& buf, int count, int iolog) {
    if (count == 1) {
        if (iolog > 0) (void)console::write(iolog, f_log_first, {buf});
        console::write(f_con_first, {buf});
    } else {
        if (iolog > 0) (void)console::write(iolog, f_more, {buf});
        console::write(f_more, {buf});
    }
}

// Reads lines until one series is complete. Before the first data line, lines that do not decode
// are taken as titles; after it they end the read with n = 0. The first data line fixes the
// identifier and first year, and later lines are checked for identifier and expected year before
// their values are appended. The end of the file before a stop value discards what was gathered.
TrrwStatus read_series(const TrrwArgs& a, bool index) {
    Text buf(hdr_len);
    LineFields f;
    a.n = 0;
    int titles = 0;
    bool data_met = false;
    bool warned_joined = false;
    Text series_id(8);
    int series_id_width = 8;
    int next_year = 0;  // of the series' next line while its lines are its own
    // nsread at 0 or below marks the start of a file: the header lines are blanked and counting
    // begins at 1.
    if (a.nsread <= 0) {
        for (int k = 1; k <= 3; ++k) console::blank(a.hdr(k));
        a.nsread = 0;
    }
    ++a.nsread;

    for (;;) {
        const ReadStatus st = console::read(a.iunit, f_line, {buf});
        if (st == ReadStatus::end_of_file) {
            if (data_met)
                console::write_line(" Warning: the last series " +
                                    std::string(series_id.trimmed()) +
                                    " ends without a stop marker; it is not loaded.");
            a.n = -999;
            a.nsread = -999;
            return TrrwStatus::done;
        }
        if (st != ReadStatus::ok) {
            // Not the end: a failed read must never pass for a complete file.
            console::write_line(" The data file could not be read past series " +
                                std::to_string(a.nsread - 1) + ".");
            a.n = 0;
            return TrrwStatus::done;
        }

        // A "#" in column 80 before any value is stored announces the counted layout. datar has to
        // read this line itself, hence the step back; it returns its title in buf, whose first 8
        // columns give the identifier.
        if (a.n == 0 && buf(80) == '#') {
            console::unit(a.iunit).backspace();
            datar(buf, a.n, a.x, a.fyr, a.iunit);
            a.id = buf.sub(1, 8);
            if (a.iolog > 0) (void)console::write(a.iolog, f_log_counted, {buf});
            if (a.n > 0) {
                int bad = 0;
                for (int i = 1; i <= a.n; ++i)
                    if (!std::isfinite(a.x(i))) {
                        a.x(i) = console::rmiss;
                        ++bad;
                    }
                if (bad > 0)
                    console::write_line(" Warning: series " + std::string(a.id.trimmed()) + " has " +
                                        std::to_string(bad) +
                                        " values that are not numbers; they are read as -999.0.");
            }
            return TrrwStatus::done;
        }

        if (index ? buf.sub(7, 10) == "    " : buf.sub(9, 12) == "    ") continue;

        if (!decode_line(buf.str(), index, f)) {
            // Inside a series a line that does not decode would drop its
            // decade and date every later value a decade early.
            if (data_met) {
                report_break(a, series_id,
                             "the line does not decode at column " + std::to_string(f.bad_column));
                a.n = 0;
                return TrrwStatus::done;
            }
            if (overflowed_data_line(buf, index, f))
                console::write_line(" Warning: a line of series " + std::string(f.id.trimmed()) +
                                    " holds asterisks (fields that overflowed when it was"
                                    " written); it is read as a title line.");
            ++titles;
            if (titles > max_title_lines) return TrrwStatus::done;
            show_title_line(buf, titles, a.iolog);
            if (titles == 1) {
                a.title = buf.str();
                a.hdr(1) = buf.str();
            } else if (titles <= 3) {
                a.hdr(titles) = buf.str();
            }
            continue;
        }

        // Index lines reserve a slot for each year of the decade, while ring-width lines start
        // with the first value. For a first year of 1903 an index line is read from slot 4 to 10,
        // a ring-width line from 1 to 7; later lines use 1 to 10.
        int from = 1;
        int to = 10;
        if (!data_met) {
            data_met = true;
            a.id = f.id.str();
            a.fyr = f.year;
            series_id = f.id.str();
            series_id_width = f.id_width;
            if (index)
                from = mod10(a.fyr) + 1;
            else
                to = 10 - mod10(a.fyr);
        } else if (!same_identifier(f.id, f.id_width, series_id, series_id_width)) {
            if (!warned_joined)
                console::write_line(" Warning: series " + std::string(series_id.trimmed()) +
                                    " runs on into the lines of " + std::string(f.id.trimmed()) +
                                    " (no stop marker between them); they are read as one series.");
            // From here on the year check below is off, since the joined lines follow the other
            // series' own years.
            warned_joined = true;
        } else if (!warned_joined && f.year != next_year) {
            // Values are placed one after another: a repeated or missing
            // decade would shift every later year.
            report_break(a, series_id,
                         "the year " + std::to_string(next_year) + " was expected, " +
                             std::to_string(f.year) + " was found");
            a.n = 0;
            return TrrwStatus::done;
        }
        // A series starting in 1903 expects 1910 next; a line of -15 is followed by -10, as
        // mod10(-15) is 5.
        next_year = next_decade(f.year);

        if (!index) {
            for (int s = 1; s <= to; ++s) {
                const int v = f.v(s);
                // The unit is known only now, so values were stored as hundredths on the way. A
                // field of 1234 became 12.34 and is brought to 1.234 here.
                if (v == stop_thousandths) {
                    for (int i = 1; i <= a.n; ++i) a.x(i) = a.x(i) * 0.1f;
                    return TrrwStatus::done;
                }
                if (v == stop_hundredths) return TrrwStatus::done;
                // Tested after the stop values, so a series that exactly fills x still loads when
                // its marker comes next.
                if (a.n >= a.x.size()) {
                    a.n = 0;
                    return TrrwStatus::over_capacity;
                }
                ++a.n;
                a.x(a.n) = static_cast<float>(v) * 0.01f;
            }
        } else {
            for (int s = from; s <= to; ++s) {
                // Slot s holds the index at 2s - 1 and its depth at 2s; an index of 1000 is stored
                // as 1.0.
                const int v = f.v(2 * s - 1);
                if (v >= ifill) return TrrwStatus::done;
                if (a.n >= a.x.size() || a.n >= a.nsamp.size()) {
                    a.n = 0;
                    return TrrwStatus::over_capacity;
                }
                ++a.n;
                a.x(a.n) = static_cast<float>(v) * 0.001f;
                a.nsamp(a.n) = f.v(2 * s);
            }
        }
    }
}

// The rounded value times 1000 for a field; false when the value is not a
// finite number that an int can hold (the field then shows asterisks).
bool scaled(float value, int& out) { return console::nint(value * 1000.0f, out); }

constexpr int unwritable = 2147483647;  // fills any field with asterisks

void warn_unwritten(const Text& id, int count) {
    if (count > 0)
        console::write_line(" Warning: series " + std::string(id.trimmed()) + " has " +
                            std::to_string(count) +
                            " values that do not fit the file's fields; they are written as"
                            " asterisks.");
}

// Walks the values line by line, breaking at decades, and puts the marker in the field after the
// last value. When the values end exactly on a decade, the marker gets a line of its own: seven
// values from 1903 fill the first line, and a line for 1910 holds just -9999. Values go out as
// thousandths, which is what that marker tells read_series.
void write_ring_widths(const TrrwArgs& a, const Text& tag) {
    console::Vec<int> items(10);
    int line_year = a.fyr;
    int per_line = 10 - mod10(a.fyr);
    int k = 0;
    int unfit = 0;
    for (;;) {
        int count = 0;
        bool marker = false;
        while (count < per_line) {
            ++count;
            if (k == a.n) {
                items(count) = stop_thousandths;
                marker = true;
                break;
            }
            ++k;
            int v = 0;
            if (!scaled(a.x(k), v)) {
                v = unwritable;
                ++unfit;
            } else if (v == stop_hundredths) {
                // A value of 0.999 would read back as the hundredths stop and cut the series
                // short, so it is written as 1.000.
                v = 1000;
            } else if (!fits(v, -99999, 999999)) {
                ++unfit;
            }
            items(count) = v;
        }
        const Span<const int> vals = items.span().sub(1, count);
        const YearWidth w = year_width(line_year);
        // The tag goes on lines with ten fields, the marker counted as one; shorter lines carry no
        // tag.
        if (count == 10) {
            const Format& fmt = w == YearWidth::w4 ? f_rw_tag8 : w == YearWidth::w5 ? f_rw_tag7 : f_rw_tag6;
            (void)console::write(a.iunit, fmt, {a.id, line_year, vals, tag});
        } else {
            const Format& fmt = w == YearWidth::w4 ? f_rw_read8 : w == YearWidth::w5 ? f_rw_read7 : f_rw_read6;
            (void)console::write(a.iunit, fmt, {a.id, line_year, vals});
        }
        if (marker) break;
        line_year += per_line;
        per_line = 10;
    }
    warn_unwritten(a.id, unfit);
}

// Writes ten index and depth pairs to a line, a year's slot being mod10 of it plus 1. With
// counted_header a line with the first and last year comes first, and no line of filler alone is
// added at the end.
void write_indices(const TrrwArgs& a, const Text& tag, bool counted_header) {
    if (counted_header) {
        const int last = a.fyr + a.n - 1;
        const Format& fmt = a.fyr <= -1000 || last <= -1000 ? f_cr_head5 : f_cr_head4;
        (void)console::write(a.iunit, fmt, {a.id, a.fyr, last});
    }
    // The depths are used when they cover the series and start at 1 or more; otherwise a depth of
    // 1 is written for each value.
    const bool own_depths = a.nsamp.size() >= a.n && a.n >= 1 && a.nsamp(1) >= 1;
    console::Vec<int> pairs(20);
    int line_year = a.fyr;
    int first_slot = mod10(a.fyr) + 1;
    int k = 0;
    int unfit = 0;
    for (;;) {
        if (counted_header && k == a.n) break;
        for (int s = 1; s <= 10; ++s) {
            // Slots before the first year and after the last keep this filler. The reader skips
            // the leading ones and stops at the first trailing one.
            pairs(2 * s - 1) = ifill;
            pairs(2 * s) = 0;
        }
        int filled = 0;
        for (int s = first_slot; s <= 10 && k < a.n; ++s) {
            ++k;
            int v = 0;
            if (!scaled(a.x(k), v)) {
                v = unwritable;
                ++unfit;
            } else if (!fits(v, -999, ifill - 1)) {
                ++unfit;  // asterisks, or an index a reader takes for the end
            }
            const int depth = own_depths ? a.nsamp(k) : 1;
            if (!fits(depth, -99, 999)) ++unfit;
            pairs(2 * s - 1) = v;
            pairs(2 * s) = depth;
            ++filled;
        }
        const YearWidth w = year_width(line_year);
        const Format& fmt = w == YearWidth::w4 ? f_ix_write6 : w == YearWidth::w5 ? f_ix_write5 : f_ix_write4;
        (void)console::write(a.iunit, fmt, {a.id, line_year, pairs.span(), tag});
        // A free slot after the last value means that the closing filler is already there. Ten
        // values from 1900 leave none: the loop goes round once more, and the line for 1910 holds
        // filler alone unless counted_header ends it first.
        if (k == a.n && filled < 11 - first_slot) break;
        line_year = line_year - first_slot + 11;
        first_slot = 1;
    }
    warn_unwritten(a.id, unfit);
}

}  // namespace

TrrwStatus trrw(const TrrwArgs& a) {
    console::blank(a.title);
    const TrrwMode m = a.rwmode;
    if (m == TrrwMode::read_widths || m == TrrwMode::read_indices)
        return read_series(a, m == TrrwMode::read_indices);
    if (a.n < 1) return TrrwStatus::done;
    const Text tag(6, a.rwtag);
    if (m == TrrwMode::write_widths)
        write_ring_widths(a, tag);
    else
        write_indices(a, tag, m == TrrwMode::write_counted);
    return TrrwStatus::done;
}

// Scans for a count line giving n, the first year and a format in parentheses, then reads n values
// with that format. Lines not starting with "n  " overwrite the title on the way, so the last such
// line stays. n comes back as -999 when a read fails or the file ends before a usable count line.
void datar(Text& title, int& n, Span<float> x, int& fyr, int iunit) {
    Text line(80);
    Text fmt_text(8);
    const int most = x.size() < console::maxyrs ? x.size() : console::maxyrs;
    for (;;) {
        if (console::read(iunit, f_line80, {line}) != ReadStatus::ok) {
            n = -999;
            return;
        }
        if (line.sub(1, 3) != "n  ") title.put(1, line.str());
        const ReadStatus st = console::read_text(line.str(), f_count, {n, fyr, fmt_text});
        if (st == ReadStatus::end_of_file) {
            n = -999;
            return;
        }
        if (st != ReadStatus::ok) continue;
        const std::string_view ft = fmt_text.str();
        if (ft.find('(') == std::string_view::npos || ft.find(')') == std::string_view::npos) continue;
        if (n < 1 || n > most) {
            console::write_line(" The counted series announces " + std::to_string(n) +
                                " values; a series holds 1 to " + std::to_string(most) +
                                ". Its count line is passed over.");
            continue;
        }
        std::string why;
        const auto fmt = Format::try_parse(fmt_text.trimmed(), &why);
        if (!fmt) {
            console::write_line(" The counted series' format " + std::string(fmt_text.trimmed()) +
                                " is not valid (" + why + "). Its count line is passed over.");
            continue;
        }
        Span<float> values = x.sub(1, n);
        // Cells that a failed or short read does not reach keep rmiss; the failure is reported on
        // the console and n still stands at the announced count.
        values.fill(console::rmiss);
        const ReadStatus vs = console::read(iunit, *fmt, {values});
        if (vs == ReadStatus::error)
            console::write(f_datar_error);
        else if (vs == ReadStatus::end_of_file)
            console::write(f_datar_end);
        return;
    }
}

}  // namespace series
