// Field-descriptor record formats.
//
// Every file and console line of the program is written or read under a
// format such as "(a8,i4,10i6)". A Format is parsed once and applied any
// number of times; formats written in our own code are parsed at start-up
// (namespace-scope constants), formats typed by the user or read from a data
// file go through try_parse and report a clear error.
//
// Descriptors: 'text' and "text" (doubled quote for one), nH text, nX, Tn,
// TLn, TRn, / (with a count), : (stop when no item is left), $ (last: the
// record stays open), A and Aw, Iw and Iw.m, Fw.d, Ew.d, Ew.dEe, Dw.d, Gw.d,
// BN/BZ, S/SP/SS, repeat counts, nested groups. Blanks outside texts are
// ignored, letters may be in either case, commas may be left out where no
// ambiguity arises ("t20'..'", "'..'a"), anything after the closing
// parenthesis is ignored. Not supported (a parse error): scale factors (kP),
// L, O, Z, ES, EN; numeric widths above 1000. One pass of a format (from
// its start to its end, every group at its full count) may take at most
// 1000000 edits, cover at most 1000000 columns and end at most 10000
// records; a format beyond that is a parse error at the count that exceeds
// it, so no read or write can run away on nested counts.
//
// Output: an item that does not fit its field fills it with '*'. F, E, D and
// G round to the nearest decimal, halves away from zero, decided on the
// exact binary value of the item; a negative value keeps its sign when it
// rounds to zero ("-0.000"); the 0 before the point is dropped only when the
// field has no room for it. Texts: a field wider than the item puts blanks
// first, narrower takes its leftmost characters. Positioning (X, T) adds no
// trailing blanks of its own. When items outlast the descriptors, the record
// ends and the format starts again from its last top-level group (with that
// group's repeat count), or from its start without one; a format whose
// repeated part holds no data descriptor is an error, never a loop. After
// the last item, texts and slashes are written up to the next data
// descriptor. An item of the wrong type for its descriptor is an error.
//
// Input: a short record reads as padded with blanks. I and F fields ignore
// blanks (BZ: blanks are zeros) and read an all-blank field as 0; I accepts
// an optional sign and digits, reports overflow of the int range as an
// error; F/E/D/G accept a sign, digits, a point and an exponent (E, D or a
// bare sign: 1.5e2, 1.5d2, 1.5+2); without a point the last d digits are
// decimals; "nan" and "inf" are errors (no hidden not-a-number from a file).
// A field wider than its text variable keeps its rightmost characters,
// narrower is padded with blanks. Quoted text in an input format is an error.
//
// Number text never depends on the locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/arrays.h"
#include "console/text.h"

namespace console {

enum class ReadStatus { ok, error, end_of_file };
enum class WriteStatus { ok, error };

// One item of an output list: a scalar, a text, or a whole 1-based array
// (the implied loop (x(i), i = 1, n) is a Span of x).
class OutItem {
public:
    enum class Kind : std::uint8_t { i32, f32, f64, text, span_i32, span_f32, span_f64, span_text };
    OutItem(int v) : kind_(Kind::i32), i_(v) {}
    OutItem(float v) : kind_(Kind::f32), f_(v) {}
    OutItem(double v) : kind_(Kind::f64), d_(v) {}
    OutItem(std::string_view v) : kind_(Kind::text), s_(v) {}
    OutItem(const char* v) : kind_(Kind::text), s_(v) {}
    OutItem(const std::string& v) : kind_(Kind::text), s_(v) {}
    OutItem(const Text& v) : kind_(Kind::text), s_(v.str()) {}
    OutItem(Span<const int> v) : kind_(Kind::span_i32), n_(v.size()), pi_(v.data()) {}
    OutItem(Span<const float> v) : kind_(Kind::span_f32), n_(v.size()), pf_(v.data()) {}
    OutItem(Span<const double> v) : kind_(Kind::span_f64), n_(v.size()), pd_(v.data()) {}
    OutItem(Span<const Text> v) : kind_(Kind::span_text), n_(v.size()), pt_(v.data()) {}
    OutItem(Span<int> v) : OutItem(Span<const int>(v)) {}
    OutItem(Span<float> v) : OutItem(Span<const float>(v)) {}
    OutItem(Span<double> v) : OutItem(Span<const double>(v)) {}
    OutItem(Span<Text> v) : OutItem(Span<const Text>(v)) {}

    Kind kind() const { return kind_; }
    int count() const { return n_; }
    int i32() const { return i_; }
    float f32() const { return f_; }
    double f64() const { return d_; }
    std::string_view text() const { return s_; }
    const int* span_i32() const { return pi_; }
    const float* span_f32() const { return pf_; }
    const double* span_f64() const { return pd_; }
    const Text* span_text() const { return pt_; }

private:
    Kind kind_;
    int n_ = 1;
    union {
        int i_;
        float f_;
        double d_;
        const int* pi_;
        const float* pf_;
        const double* pd_;
        const Text* pt_;
    };
    std::string_view s_;
};

// One item of an input list: where a value goes.
class InItem {
public:
    enum class Kind : std::uint8_t { i32, f32, f64, text, span_i32, span_f32, span_f64, span_text };
    InItem(int& v) : kind_(Kind::i32), pi_(&v) {}
    InItem(float& v) : kind_(Kind::f32), pf_(&v) {}
    InItem(double& v) : kind_(Kind::f64), pd_(&v) {}
    InItem(Text& v) : kind_(Kind::text), pt_(&v) {}
    InItem(Span<int> v) : kind_(Kind::span_i32), n_(v.size()), pi_(v.data()) {}
    InItem(Span<float> v) : kind_(Kind::span_f32), n_(v.size()), pf_(v.data()) {}
    InItem(Span<double> v) : kind_(Kind::span_f64), n_(v.size()), pd_(v.data()) {}
    InItem(Span<Text> v) : kind_(Kind::span_text), n_(v.size()), pt_(v.data()) {}

    Kind kind() const { return kind_; }
    int count() const { return n_; }
    int* i32() const { return pi_; }
    float* f32() const { return pf_; }
    double* f64() const { return pd_; }
    Text* text() const { return pt_; }

private:
    Kind kind_;
    int n_ = 1;
    union {
        int* pi_;
        float* pf_;
        double* pd_;
        Text* pt_;
    };
};

namespace detail {
struct Program;  // the parsed descriptor list
}

class Format {
public:
    // For formats written in our own code: a malformed one is a programming
    // error (std::logic_error naming the format).
    static Format parse(std::string_view text);
    // For formats typed by the user or read from a file: nullopt and a
    // message (what was expected, where, what was found) when malformed.
    static std::optional<Format> try_parse(std::string_view text, std::string* error = nullptr);

    std::string_view source() const;
    bool ends_open() const;  // a final '$': the record stays open (prompts)
    // False only for a default-constructed Format, which every read and
    // write refuses with an error status.
    bool valid() const { return prog_ != nullptr; }
    const detail::Program& program() const { return *prog_; }

private:
    std::shared_ptr<const detail::Program> prog_;
};

// Where formatted output goes, one record at a time. A format may produce
// several records ("/" or reversion); each complete one is put with
// end_line true, an open prompt record with end_line false.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void put_record(std::string_view text, bool end_line) = 0;
};

// Where formatted input comes from, one record at a time, without its line
// end (a carriage return already dropped, tabs already expanded).
class LineSource {
public:
    virtual ~LineSource() = default;
    [[nodiscard]] virtual ReadStatus next_record(std::string_view& line) = 0;
};

// Formatted output of the items under fmt.
WriteStatus write(LineSink& sink, const Format& fmt, std::initializer_list<OutItem> items = {});
// Formatted input: reads as many records as the format and items need.
[[nodiscard]] ReadStatus read(LineSource& src, const Format& fmt,
                              std::initializer_list<InItem> items);
// Free-form input: values separated by blanks, tabs or commas, across lines;
// an empty line gives no value; "/" ends the read leaving the rest unchanged.
// Two commas in a row, or a comma first, give a null value (the item keeps
// its value); r*v stands for r values v, r* for r nulls. A text item takes
// the next word (or a 'quoted' or "quoted" text, which may hold blanks),
// cut or padded to its length; a number item needs a number (an integer
// item no point or exponent). What is left of the last record read is
// dropped. With no items, one record is passed over. The end of input
// before every item has a value (or "/" came) is end_of_file.
[[nodiscard]] ReadStatus read_list(LineSource& src, std::initializer_list<InItem> items);

// Free-form output: one record beginning with a blank; texts as they are,
// each number (integers in full, reals in the fewest digits that read back
// to the same value) after a blank unless one stands before it already.
WriteStatus write_list(LineSink& sink, std::initializer_list<OutItem> items);

// Internal files: a text variable as the record.
// Writing into dest: an overflow of its length is an error (dest then holds
// what fitted). Reading from src: a single record.
WriteStatus write_text(Text& dest, const Format& fmt, std::initializer_list<OutItem> items);
WriteStatus write_string(std::string& dest, const Format& fmt, std::initializer_list<OutItem> items);
WriteStatus write_list_text(Text& dest, std::initializer_list<OutItem> items);
// failed_column (when given): after an error decoding a field, the column
// (1-based) of the first character that does not fit its descriptor (an
// integer's first stray character, or a sign that no digit follows), or the
// field's first column when the field as a whole does not fit.
[[nodiscard]] ReadStatus read_text(std::string_view src, const Format& fmt,
                                   std::initializer_list<InItem> items,
                                   int* failed_column = nullptr);
[[nodiscard]] ReadStatus read_list_text(std::string_view src, std::initializer_list<InItem> items);

}  // namespace console
