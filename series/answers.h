// The readers every numeric answer goes through.
//
// Each question names the range of values its later arithmetic can hold (a
// year that counts rows, a window, a stiffness ...). A decoded answer
// outside that range is refused like one that does not decode: the line
// " The answer must lie between LO and HI." names the range, and the
// question is asked again (its own way: the prompt again, or the caller's
// recovery when it has one). End of input at any of them ends the run
// (console::stop_end_of_input); nothing else does.
#pragma once

#include <initializer_list>
#include <limits>
#include <string_view>

#include "console/capacity.h"
#include "console/format.h"
#include "console/text.h"

namespace series {

// The whole numbers an answer may take, both ends included.
struct IntRange {
    int lo;
    int hi;
    bool holds(int v) const { return v >= lo && v <= hi; }
};

// For answers that are only compared with the codes a question offers, or
// whose arithmetic is carried out wide enough for every int.
inline constexpr IntRange any_int{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

// A number of years that a curve or window spans: at least one, at most the
// year capacity.
inline constexpr IntRange years_range{1, console::maxyrs};

// A curve or stabilization code: the splines come as a percentage of a
// length (codes -10 and below) or in years (10 and above). Percentages to
// 1000 and years to the year capacity keep every spline length well within
// an int; the codes between are the question's own to accept or refuse.
inline constexpr IntRange curve_code_range{-1000, console::maxyrs};

// A stabilization code: as a curve code, but a percentage of at most the
// chronology's whole length, so that the spline's years stay within that
// length and within the four columns the log gives them.
inline constexpr IntRange stabilization_code_range{-100, console::maxyrs};

// The stabilization codes both stabilization menus list: none (0), the
// age-dependent spline (1), a spline of fixed years (10 and above) or of a
// percentage of the length (-10 and below).
inline constexpr bool stabilization_code_listed(int code) {
    return code == 0 || code == 1 || code >= 10 || code <= -10;
}

// A count of header lines to pass over in a file, or of columns in one.
inline constexpr IntRange header_lines_range{0, 9999};
inline constexpr IntRange columns_range{0, 9999};

// The reals an answer may take, both ends included; not-a-number never.
struct RealRange {
    float lo;
    float hi;
    bool holds(float v) const { return v >= lo && v <= hi; }
};

// Free-form console read: end of input ends the run; ok or error is returned.
[[nodiscard]] console::ReadStatus read_list_or_stop(std::initializer_list<console::InItem> items);

// What became of one free-form numeric answer.
enum class Typed { ok, not_a_number, out_of_range };

// Reads one number free-form into value: ok when it decoded and lies within
// r; otherwise value is unchanged (out_of_range after the range line). "/"
// keeps value (ok when it lies in r).
[[nodiscard]] Typed read_int(int& value, IntRange r);
[[nodiscard]] Typed read_real(float& value, RealRange r);

// Writes prompt and reads a one-letter answer: only the first character
// counts, an empty answer gives a blank. End of input ends the run.
char ask_letter(const console::Format& prompt);

// Writes prompt and reads one integer free-form until an answer decodes
// within r.
void ask_int(const console::Format& prompt, int& value, IntRange r);
// The same with the answer read under field (one integer descriptor).
void ask_int(const console::Format& prompt, const console::Format& field, int& value, IntRange r);

// A numeric answer typed into a 10-character field with a default: the
// prompt is written and one line read; "/" as its first character ends the
// run with slash_text (the user's choice); an answer of blanks only takes
// default_text; any other answer is left-justified and decoded as one
// integer field (intfrm), so " 5" is 5. An answer that does not decode
// shows the prompt again, without a message; one outside r after the range
// line.
int ask_defaulted(const console::Format& prompt, std::string_view default_text, IntRange r,
                  std::string_view slash_text);

// What one typed file-name answer is.
enum class NameAnswer {
    name,      // a name that fits: it is in name, blank-padded
    slash,     // "/" alone (blanks around it allowed): the user ends the run
    too_long,  // longer than name's field: refused, name is blank
};

// Reads one line as a file name for the text field name. Only "/" alone is
// the user's way out, so a name may itself begin with "/" (an absolute
// path). A name longer than the field is refused whole, never cut to one
// that names another file: the line " The file name is longer than N
// characters." says so, and the caller asks again. End of input ends the run.
[[nodiscard]] NameAnswer read_file_name(console::Text& name);

}  // namespace series
