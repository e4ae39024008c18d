// Output under record formats. Expected texts are written out by hand from
// the edit descriptors' rules (console/format.h); ties of F and E fields
// round away from zero on the exact binary value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "console/arrays.h"
#include "console/format.h"
#include "tests/support/record_sink.h"

using console::Format;
using console::Text;
using console::WriteStatus;
using test_support::RecordSink;

namespace {

// Runs one format through a fresh sink and hands back everything written, so the result includes
// the line feed that ends each record. The status is checked with EXPECT, not ASSERT, so a failed
// write still returns its partial text and the caller's comparison is reported too.
std::string one(const char* fmt, std::initializer_list<console::OutItem> items) {
    RecordSink sink;
    EXPECT_EQ(console::write(sink, Format::parse(fmt), items), WriteStatus::ok) << fmt;
    return sink.text();
}

// The value is a double, so tables of this type test double precision only; float items have their
// own test. The expected text leaves out the record's line feed, which the loops append.
struct RealCase {
    const char* fmt;
    double value;
    const char* expected;
};

// The width decides the form after rounding. -0.5 under f5.3 would need six characters as -0.500,
// so the optional leading zero goes and -.500 fits. -9.96 under f4.1 rounds to -10.0, five
// characters with no optional zero, so the field is filled with stars. 0.4 under f1.0 has no room
// for a digit beside the point. Infinity is spelled out from eight characters, nine with a sign;
// below that the short form is used.
TEST(FormatWrite, FixedPointFields) {
    const RealCase cases[] = {
        {"(f8.3)", 3.14159, "   3.142"},
        {"(f6.3)", 0.0625, " 0.063"},      // exact binary tie: away from zero
        {"(f6.3)", 1.0625, " 1.063"},
        {"(f6.3)", -0.0625, "-0.063"},
        {"(f4.2)", 0.125, "0.13"},
        {"(f6.0)", 2.5, "    3."},
        {"(f6.0)", -2.5, "   -3."},
        {"(f7.4)", 2.5e-4, " 0.0003"},     // the double is just above the half
        {"(f4.3)", 0.5, ".500"},           // no room for the leading 0
        {"(f5.3)", 0.5, "0.500"},
        {"(f5.3)", -0.5, "-.500"},
        {"(f6.3)", -0.5, "-0.500"},
        {"(f6.3)", -0.0001, "-0.000"},     // a negative value rounded to zero keeps its sign
        {"(f6.3)", -0.0, "-0.000"},
        {"(f6.0)", -0.4, "   -0."},
        {"(f3.0)", 0.4, " 0."},
        {"(f2.1)", 0.04, ".0"},
        {"(f1.0)", 0.4, "*"},
        {"(f5.1)", 99.96, "100.0"},
        {"(f4.1)", -9.96, "****"},
        {"(f8.3)", 1.0e30, "********"},
        {"(f10.3)", 123456.789, "123456.789"},
        {"(f12.10)", 0.1, "0.1000000000"},
        {"(f8.3)", 0.0, "   0.000"},
        {"(sp,f7.2)", 1.5, "  +1.50"},
        {"(f8.3)", std::numeric_limits<double>::quiet_NaN(), "     NaN"},
        {"(f8.3)", std::numeric_limits<double>::infinity(), "Infinity"},
        {"(f8.3)", -std::numeric_limits<double>::infinity(), "    -Inf"},
        {"(f3.1)", std::numeric_limits<double>::infinity(), "Inf"},
        {"(f2.1)", std::numeric_limits<double>::quiet_NaN(), "**"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.fmt, {c.value}), std::string(c.expected) + "\n") << c.fmt << " " << c.value;
}

TEST(FormatWrite, SinglePrecisionValuesRoundOnTheirOwnBinaryValue) {
    // 2.5e-4f is 2.50000012e-4, just above the half.
    EXPECT_EQ(one("(f7.4)", {2.5e-4f}), " 0.0003\n");
    // 2.675 is 2.67499999999999982 in binary: below the half.
    EXPECT_EQ(one("(f5.2)", {2.675}), " 2.67\n");
    // 0.0625 is a power of two and exact in both precisions, so the float meets the same tie as
    // the double in the table above.
    EXPECT_EQ(one("(f6.3)", {0.0625f}), " 0.063\n");
    // 0.35f is 0.349999994: one decimal gives 0.3, not 0.4.
    EXPECT_EQ(one("(f4.1)", {0.35f}), " 0.3\n");
    EXPECT_EQ(one("(f8.3)", {1.0f / 3.0f}), "   0.333\n");
}

// The mantissa is written as 0.ddd, so 1234.5678 becomes 0.1235 with exponent 4. An exponent of
// three digits takes the place of the letter: 1.0e150 is 0.1 times 10 to the 151, written +151.
// Under g12.5, 123.456 has three digits before the point, which leaves two decimals in eight
// columns and four blanks where the exponent would stand. 99999.9 rounds to 100000 at five digits,
// too large for that form, so it falls back to the exponent form.
TEST(FormatWrite, ExponentFields) {
    const RealCase cases[] = {
        {"(e12.4)", 1234.5678, "  0.1235E+04"},
        {"(e10.4)", 1234.5678, "0.1235E+04"},
        {"(e9.4)", 1234.5678, ".1235E+04"},
        {"(e11.4)", -1234.5678, "-0.1235E+04"},
        {"(e12.4)", 0.0, "  0.0000E+00"},
        {"(e12.4)", 0.125e10, "  0.1250E+10"},
        {"(e9.1)", 0.25, "  0.3E+00"},   // exact tie: away from zero
        {"(e9.1)", 0.95, "  0.9E+00"},   // 0.95 is just below the half
        {"(e9.1)", 0.96, "  0.1E+01"},   // rounding carries into the exponent
        {"(e12.4e3)", 1234.5678, " 0.1235E+004"},
        {"(g12.5)", 0.0, "  0.0000    "},
        {"(g12.5)", 99999.9, " 0.10000E+06"},
        {"(d17.10)", 1.0, " 0.1000000000D+01"},
        {"(d17.10)", 1.0e150, " 0.1000000000+151"},
        {"(d17.10)", -1.0e-150, "-0.1000000000-149"},
        {"(d17.10)", -3.25, "-0.3250000000D+01"},
        {"(e8.4)", 1234.5678, "********"},
        {"(g12.5)", 123.456, "  123.46    "},
        {"(g12.5)", 0.001234, " 0.12340E-02"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.fmt, {c.value}), std::string(c.expected) + "\n") << c.fmt << " " << c.value;
}

struct IntCase {
    const char* fmt;
    int value;
    const char* expected;
};

// The number after the point is the least count of digits: i5.3 pads 7 to 007, and i5.0 lets zero
// print as all blanks. A minus sign counts towards the width, so -12 fits i3 but not i2. The
// smallest int is built by subtraction because 2147483648 itself does not fit an int.
TEST(FormatWrite, IntegerFields) {
    const IntCase cases[] = {
        {"(i6)", 42, "    42"},
        {"(i6)", -42, "   -42"},
        {"(i3)", 1234, "***"},
        {"(i3)", -12, "-12"},
        {"(i2)", -12, "**"},
        {"(i5)", 0, "    0"},
        {"(i5.3)", 7, "  007"},
        {"(i5.0)", 0, "     "},
        {"(i11)", -2147483647 - 1, "-2147483648"},
        {"(sp,i4)", 5, "  +5"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.fmt, {c.value}), std::string(c.expected) + "\n") << c.fmt;
}

TEST(FormatWrite, TextFields) {
    Text id(8, "ABC");
    EXPECT_EQ(one("(a)", {id}), "ABC     \n");       // the variable's own length
    EXPECT_EQ(one("(a10)", {id}), "  ABC     \n");   // wider: blanks first
    EXPECT_EQ(one("(a2)", {id}), "AB\n");            // narrower: leftmost characters
    // A literal has no declared length, so a plain a writes just its three characters, inner blank
    // included.
    EXPECT_EQ(one("('[',a,']')", {"x y"}), "[x y]\n");
    // A quote doubled inside its own kind of quotes stands for one.
    EXPECT_EQ(one("('it''s',\"q\"\"q\")", {}), "it'sq\"q\n");
    // The count in 3h takes exactly three characters, so the blank before the comma belongs to the
    // text.
    EXPECT_EQ(one("(3hab ,a)", {"z"}), "ab z\n");
}

// An empty text (a view with no data at all among them) is a field of
// blanks or of nothing, under every descriptor that takes text.
TEST(FormatWrite, EmptyTextsUnderEveryTextDescriptor) {
    const std::string_view none;  // data() is null
    const struct {
        const char* fmt;
        const char* expected;
    } cases[] = {
        {"('[',a,']')", "[]\n"},
        {"('[',a3,']')", "[   ]\n"},
        {"('[',g4.1,']')", "[    ]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(c.fmt, {none}), c.expected) << c.fmt;
        EXPECT_EQ(one(c.fmt, {std::string_view("")}), c.expected) << c.fmt;
    }
    EXPECT_EQ(one("(a,a2)", {Text(4).trimmed(), Text(4).trimmed()}), "  \n");
}

TEST(FormatWrite, PositioningRightAndLeft) {
    EXPECT_EQ(one("(a,t10,a)", {"ab", "c"}), "ab       c\n");
    EXPECT_EQ(one("(a,t2,a)", {"abcdef", "X"}), "aXcdef\n");   // going left overwrites
    // After six characters the next position is 7; three to the left is 4, so X replaces the d.
    EXPECT_EQ(one("(a,tl3,a)", {"abcdef", "X"}), "abcXef\n");
    EXPECT_EQ(one("(a,tr2,a)", {"ab", "c"}), "ab  c\n");
    // The skipped columns become blanks only because a later text is written beyond them; compare
    // the two cases below that end in a move.
    EXPECT_EQ(one("('[',a,3x,']')", {"ab"}), "[ab   ]\n");
    // Positioning alone adds nothing at the end of a record.
    EXPECT_EQ(one("(a,3x)", {"ab"}), "ab\n");
    EXPECT_EQ(one("(a,t10)", {"ab"}), "ab\n");
    // The decadal ring-width line: the tag in columns 75-80.
    EXPECT_EQ(one("(a8,i4,10i6,t75,a)", {Text(8, "CA533A"), 1950, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "STDRAW"}),
              "CA533A  1950     1     2     3     4     5     6     7     8     9    10  STDRAW\n");
}

TEST(FormatWrite, RecordsSlashesAndTheOpenPrompt) {
    // The leading slash ends an empty record. The closing slash ends the title's record, and the
    // end of the format then ends one more, empty, hence two line feeds at the end.
    EXPECT_EQ(one("(/t10,'title of data: ',a/)", {"abc"}), "\n         title of data: abc\n\n");
    EXPECT_EQ(one("(/1x,'Program Terminating')", {}), "\n Program Terminating\n");
    EXPECT_EQ(one("(1x,2/,'a')", {}), "\n\na\n");
    RecordSink sink;
    const Format prompt = Format::parse("(/1x,'Enter the MINIMUM segment length',t50,'==> ',$)");
    // The $ leaves the last record open, so the cursor can stay behind the prompt. Only the slash
    // gives a line feed here.
    EXPECT_TRUE(prompt.ends_open());
    EXPECT_EQ(console::write(sink, prompt, {}), WriteStatus::ok);
    std::string want = " Enter the MINIMUM segment length";
    want.resize(49, ' ');  // "==> " from column 50
    EXPECT_EQ(sink.text(), "\n" + want + "==> ");
    EXPECT_FALSE(sink.last_ended());
}

TEST(FormatWrite, RepeatsGroupsAndReversion) {
    EXPECT_EQ(one("(t21,42('*'))", {}), std::string(20, ' ') + std::string(42, '*') + "\n");
    // When items remain at the end of the format, a new record starts and the format is used
    // again, so five items at two a record take three records.
    EXPECT_EQ(one("(2i3)", {1, 2, 3, 4, 5}), "  1  2\n  3  4\n  5\n");
    // Reversion goes back to the group, not to the start: i3 is used for the first item only, and
    // items 4 to 6 go through i4 and i5.
    EXPECT_EQ(one("(i3,(i4,i5))", {1, 2, 3, 4, 5, 6}), "  1   2    3\n   4    5\n   6\n");
    // Reversion takes the last top-level group with its repeat count.
    EXPECT_EQ(one("(i3,2(i4),i5)", {1, 2, 3, 4, 5, 6, 7, 8}), "  1   2   3    4\n   5   6    7\n   8\n");
    EXPECT_EQ(one("(i3,2(i4,i5))", {1, 2, 3, 4, 5, 6, 7, 8}), "  1   2    3   4    5\n   6    7   8\n");
    // Texts after the last item are written up to the next data descriptor.
    EXPECT_EQ(one("(1x,'Series ',a,' has',i4,' missing (negative) values')", {"AB", 3}),
              " Series AB has   3 missing (negative) values\n");
    // Output stops at the second i2, which finds no item; the x before it has already been
    // written.
    EXPECT_EQ(one("(1x,3(i2,'x'))", {1}), "  1x\n");
    EXPECT_EQ(one("(f8.3,f8.3)", {1.0}), "   1.000\n");
    // The colon ends the output when no items are left, so the text after it is dropped.
    EXPECT_EQ(one("(i2,:,' after')", {1}), " 1\n");
    // Commas may be left out next to texts and slashes.
    EXPECT_EQ(one("(/t20' >> file contains more than program limit of',i4, ' series')", {3001}),
              "\n                    >> file contains more than program limit of3001 series\n");
    EXPECT_EQ(one("(/1x,'DATA FILE TO PROCESS: 'a)", {"x.rwl"}), "\n DATA FILE TO PROCESS: x.rwl\n");
    EXPECT_EQ(one("(1X,'CURVE FIT OPTION:' , I4 )", {8}), " CURVE FIT OPTION:   8\n");
}

TEST(FormatWrite, ArraysAsItems) {
    console::Vec<float> x(12, 0.0f);
    for (int i = 1; i <= 12; ++i) x(i) = static_cast<float>(i) * 0.5f;
    // The span counts as twelve separate items, so ten fill the first record and reversion puts
    // two in the next.
    EXPECT_EQ(one("(10f6.2)", {x.span()}),
              "  0.50  1.00  1.50  2.00  2.50  3.00  3.50  4.00  4.50  5.00\n  5.50  6.00\n");
    console::Vec<int> none(0);
    // An empty array supplies no item at all, so the output ends after the 7 as if it had not been
    // passed.
    EXPECT_EQ(one("(i3,10i4)", {7, none.span()}), "  7\n");
    console::Vec<Text> ids(2, Text(8));
    ids(1) = "A1";
    ids(2) = "B2";
    // Each Text holds eight characters, and a3 takes the leftmost three, padding blank included.
    EXPECT_EQ(one("(2(a3,'|'))", {ids.span()}), "A1 |B2 |\n");
}

TEST(FormatWrite, TableLinesOfIntegersAndDecimals) {
    console::Vec<float> x(6);
    for (int i = 1; i <= 6; ++i) x(i) = 0.123456f * static_cast<float>(i);
    EXPECT_EQ(one("(i5,i7,6f8.3)", {1000, 42, x.span()}),
              " 1000     42   0.123   0.247   0.370   0.494   0.617   0.741\n");
}

TEST(FormatWrite, ErrorsNeverLoop) {
    RecordSink sink;
    // No data descriptor for the item: an error, the text still written.
    EXPECT_EQ(console::write(sink, Format::parse("(1x,'abc')"), {5}), WriteStatus::error);
    EXPECT_EQ(sink.text(), " abc\n");
    // Reversion to a group without data descriptors.
    RecordSink s2;
    // The first item uses i2; the second would go round the 1x group forever, as it takes no item.
    EXPECT_EQ(console::write(s2, Format::parse("(i2,(1x))"), {1, 2}), WriteStatus::error);
    // An item of the wrong type.
    RecordSink s3;
    // A real is not converted to fit an integer field; the mismatch comes back as a status, not as
    // an exception.
    EXPECT_EQ(console::write(s3, Format::parse("(i4)"), {1.5f}), WriteStatus::error);
    RecordSink s4;
    EXPECT_EQ(console::write(s4, Format::parse("(f8.3)"), {"text"}), WriteStatus::error);
}

TEST(FormatWrite, IntoTextVariables) {
    Text name(20);
    EXPECT_EQ(console::write_text(name, Format::parse("(a,'_crns_col.txt')"), {"ca533"}), WriteStatus::ok);
    // 18 characters are written and the rest of the 20 are blanks.
    EXPECT_EQ(name.str(), "ca533_crns_col.txt  ");
    Text small(5);
    // The field is three blanks and 12345, eight characters for a variable of five.
    EXPECT_EQ(console::write_text(small, Format::parse("(i8)"), {12345}), WriteStatus::error);
    EXPECT_EQ(small.str(), "   12");  // what fitted
    Text two(10);
    // A text variable holds one record, so the slash fails although both numbers would fit in ten
    // characters.
    EXPECT_EQ(console::write_text(two, Format::parse("(i2/i2)"), {1, 2}), WriteStatus::error);
    std::string s;
    EXPECT_EQ(console::write_string(s, Format::parse("(i2/i2)"), {1, 2}), WriteStatus::ok);
    // A string can take several records; the line feed stands between them, with none after the
    // last.
    EXPECT_EQ(s, " 1\n 2");
}

TEST(FormatWrite, FreeForm) {
    Text title(55);
    EXPECT_EQ(console::write_list_text(title, {"Y=", 0.5f, " + ", 1.25f, "(x)  Rho= ", 0.75f}),
              WriteStatus::ok);
    // The line opens with a blank. A number gets a blank before it unless one is already there, as
    // after the plus sign, while a text is joined on directly, as (x) is to 1.25.
    EXPECT_EQ(title.trimmed(), " Y= 0.5 + 1.25(x)  Rho= 0.75");
    RecordSink sink;
    EXPECT_EQ(console::write_list(sink, {1, 2, "ab", 3}), WriteStatus::ok);
    EXPECT_EQ(sink.text(), " 1 2ab 3\n");
}

}  // namespace
