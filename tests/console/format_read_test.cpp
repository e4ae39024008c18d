// Input under record formats and free-form input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/arrays.h"
#include "console/format.h"
#include "tests/support/record_sink.h"

using console::Format;
using console::ReadStatus;
using console::Text;
using test_support::LinesSource;

namespace {

struct IntField {
    const char* text;
    ReadStatus status;
    int value;  // when ok
};

TEST(FormatRead, IntegerFields) {
    const IntField cases[] = {
        {"   ", ReadStatus::ok, 0},  // all blank
        {" 1 2", ReadStatus::ok, 12},    // blanks ignored
        {" - 5", ReadStatus::ok, -5},
        {"+7", ReadStatus::ok, 7},
        {"2147483647", ReadStatus::ok, 2147483647},
        {"-2147483648", ReadStatus::ok, -2147483647 - 1},
        {"2147483648", ReadStatus::error, 0},  // overflow is reported
        {"99999999999", ReadStatus::error, 0},
        {"-", ReadStatus::error, 0},
        {"5-", ReadStatus::error, 0},
        {"1.5", ReadStatus::error, 0},
        {"1e2", ReadStatus::error, 0},
        {"abc", ReadStatus::error, 0},
    };
    for (const auto& c : cases) {
        const std::string fmt = "(i" + std::to_string(std::string_view(c.text).size()) + ")";
        int v = -77;
        EXPECT_EQ(console::read_text(c.text, Format::parse(fmt), {v}), c.status) << c.text;
        EXPECT_EQ(v, c.status == ReadStatus::ok ? c.value : -77) << c.text;
    }
}

// Where a formatted read of one record fails: the first character that
// cannot belong to an integer field, or the first column of a field that
// does not fit as a whole.
TEST(FormatRead, AFailedFieldTellsItsColumn) {
    using namespace std::string_literals;
    struct Case {
        const char* format;
        std::string text;
        int column;
    };
    const Case cases[] = {
        {"(2i4)", "   1  6o", 8},         // a letter in the second field
        {"(2i4)", "   1 - x", 8},         // after a sign
        {"(2i4)", "   1   -", 8},         // a sign that no digit follows: the sign
        {"(2i4)", "   1 -  ", 6},
        {"(2i4)", "   1  +-", 8},         // a second sign
        {"(2i4)", "   1 \0 2"s, 6},       // a NUL byte
        {"(t3,i3,i2)", "  ++1 1", 4},     // after a tab
        {"(i2,f4.1)", " 1 a.b", 3},       // a real field
    };
    for (const Case& c : cases) {
        int a = 0;
        float x = 0.0f;
        int b = 0;
        int column = 0;
        const Format f = Format::parse(c.format);
        const ReadStatus st = std::string_view(c.format).find('f') != std::string_view::npos
                                  ? console::read_text(c.text, f, {a, x}, &column)
                                  : console::read_text(c.text, f, {a, b}, &column);
        EXPECT_EQ(st, ReadStatus::error) << c.format << " [" << c.text << "]";
        EXPECT_EQ(column, c.column) << c.format << " [" << c.text << "]";
    }
}

struct RealField {
    const char* fmt;
    const char* text;
    ReadStatus status;
    float value;
};

TEST(FormatRead, RealFields) {
    const RealField cases[] = {
        {"(f5.2)", "  123", ReadStatus::ok, 1.23f},      // no point: the last 2 digits are decimals
        {"(f5.2)", " 1.5 ", ReadStatus::ok, 1.5f},       // a point is read as written
        {"(f5.2)", "1 2 3", ReadStatus::ok, 1.23f},
        {"(f3.2)", "   ", ReadStatus::ok, 0.0f},
        {"(f5.2)", "1.5e2", ReadStatus::ok, 150.0f},
        {"(f5.2)", "1.5+2", ReadStatus::ok, 150.0f},
        {"(f4.2)", "15d1", ReadStatus::ok, 1.5f},        // implied decimals, then the exponent
        {"(f6.1)", "1.5D-2", ReadStatus::ok, 0.015f},
        {"(f8.2)", "12345678", ReadStatus::ok, 123456.78f},
        {"(f3.2)", "-.5", ReadStatus::ok, -0.5f},
        {"(f8.3)", "  -0.125", ReadStatus::ok, -0.125f},
        {"(f10.3)", "0.1000000", ReadStatus::ok, 0.1f},
        {"(f5.2)", "1.2.3", ReadStatus::error, 0},
        {"(f2.2)", "1e", ReadStatus::error, 0},
        {"(f3.2)", "nan", ReadStatus::error, 0},       // no hidden not-a-number from a file
        {"(f3.2)", "abc", ReadStatus::error, 0},
        {"(f6.1)", "1.0e99", ReadStatus::error, 0},    // beyond single precision
        {"(e10.3)", " 0.125E+02", ReadStatus::ok, 12.5f},
        {"(g8.3)", "   2.5  ", ReadStatus::ok, 2.5f},
    };
    for (const auto& c : cases) {
        float v = -77.0f;
        EXPECT_EQ(console::read_text(c.text, Format::parse(c.fmt), {v}), c.status) << c.fmt << " [" << c.text << "]";
        EXPECT_EQ(v, c.status == ReadStatus::ok ? c.value : -77.0f) << c.fmt << " [" << c.text << "]";
    }
}

TEST(FormatRead, RealsAreCorrectlyRoundedInBothPrecisions) {
    double d = 0;
    ASSERT_EQ(console::read_text("0.1000000000000000055511151231257827", Format::parse("(f40.0)"), {d}),
              ReadStatus::ok);
    EXPECT_EQ(d, 0.1);
    float f = 0;
    ASSERT_EQ(console::read_text("3.4028234e38", Format::parse("(f12.0)"), {f}), ReadStatus::ok);
    EXPECT_EQ(f, 3.4028234e38f);
    ASSERT_EQ(console::read_text("16777217", Format::parse("(f8.0)"), {f}), ReadStatus::ok);
    EXPECT_EQ(f, 16777216.0f);  // ties to even at the binary level
}

TEST(FormatRead, TextFieldsWiderAndNarrowerThanTheVariable) {
    Text c4(4);
    ASSERT_EQ(console::read_text("abcdefgh", Format::parse("(a6)"), {c4}), ReadStatus::ok);
    EXPECT_EQ(c4.str(), "cdef");  // wider: the rightmost characters of the field
    // A short record reads as padded with blanks, so the rightmost
    // characters of the field are blanks here.
    ASSERT_EQ(console::read_text("ab", Format::parse("(a6)"), {c4}), ReadStatus::ok);
    EXPECT_EQ(c4.str(), "    ");
    ASSERT_EQ(console::read_text("abcd", Format::parse("(a6)"), {c4}), ReadStatus::ok);
    EXPECT_EQ(c4.str(), "cd  ");
    ASSERT_EQ(console::read_text("abcdefgh", Format::parse("(a2)"), {c4}), ReadStatus::ok);
    EXPECT_EQ(c4.str(), "ab  ");  // narrower: padded with blanks
    Text s(20);
    ASSERT_EQ(console::read_text("abcdefgh", Format::parse("(t5,a2,tl4,a2)"), {c4, s}), ReadStatus::ok);
    EXPECT_EQ(c4.str(), "ef  ");
    EXPECT_EQ(s.trimmed(), "cd");
    Text line(100);
    ASSERT_EQ(console::read_text("", Format::parse("(a)"), {line}), ReadStatus::ok);
    EXPECT_TRUE(line.is_blank());  // an empty record gives a blank text
}

TEST(FormatRead, DecadalLinesAndTitleLines) {
    const Format rw = Format::parse("(a8,i4,10i6)");
    Text id(8);
    int yr = 0;
    console::Vec<int> v(10, -1);
    ASSERT_EQ(console::read_text("CA533A  1951   123   456   789 -9999", rw, {id, yr, v.span()}), ReadStatus::ok);
    EXPECT_EQ(id.trimmed(), "CA533A");
    EXPECT_EQ(yr, 1951);
    EXPECT_EQ(v(4), -9999);
    EXPECT_EQ(v(5), 0);  // a short line reads as padded with blanks
    // A title line does not decode.
    EXPECT_EQ(console::read_text("Methuselah Walk, White Mountains, California", rw, {id, yr, v.span()}),
              ReadStatus::error);
    // The counted layout's count line, with its typed format.
    int n = 0;
    int fyr = 0;
    Text fmt(8);
    ASSERT_EQ(console::read_text("n      120      1850  (10f8.3)", Format::parse("(2(2x,i8),t23,a)"), {n, fyr, fmt}),
              ReadStatus::ok);
    EXPECT_EQ(n, 120);
    EXPECT_EQ(fyr, 1850);
    EXPECT_EQ(fmt.str(), "(10f8.3)");
    // Index line: year field positioned with t.
    Text id6(8);
    int y = 0;
    console::Vec<int> pairs(20, 0);
    ASSERT_EQ(console::read_text("CA533 19509990  0 998 12", Format::parse("(a6,t7,i4,10(i4,i3))"),
                                 {id6, y, pairs.span()}),
              ReadStatus::ok);
    EXPECT_EQ(y, 1950);
    EXPECT_EQ(pairs(1), 9990);
    EXPECT_EQ(pairs(3), 998);
    EXPECT_EQ(pairs(4), 12);
}

TEST(FormatRead, RecordsSlashesReversionAndEnd) {
    LinesSource src({"  1.000   2.000   3.000", "  4.000   5.000", "6"});
    console::Vec<float> x(5, 0.0f);
    ASSERT_EQ(console::read(src, Format::parse("(3f8.3)"), {x.span()}), ReadStatus::ok);
    EXPECT_EQ(x(5), 5.0f);
    EXPECT_EQ(src.consumed(), 2u);  // reversion started the second line
    int a = 0;
    EXPECT_EQ(console::read(src, Format::parse("(i1)"), {a}), ReadStatus::ok);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(console::read(src, Format::parse("(i1)"), {a}), ReadStatus::end_of_file);
    // A format asking for a second record of a single text.
    int b = 0;
    EXPECT_EQ(console::read_text("12", Format::parse("(i2/i2)"), {a, b}), ReadStatus::end_of_file);
    // No data descriptor left for an item: an error, never a loop.
    LinesSource many({"1", "2", "3"});
    EXPECT_EQ(console::read(many, Format::parse("(i1,(1x))"), {a, b}), ReadStatus::error);
    // Wrong item type.
    float f = 0;
    EXPECT_EQ(console::read_text("12", Format::parse("(i2)"), {f}), ReadStatus::error);
}

struct ListCase {
    std::vector<std::string> lines;
    ReadStatus status;
    std::vector<int> values;  // three items, each -1 before the read
};

TEST(FormatRead, FreeFormIntegers) {
    const ListCase cases[] = {
        {{"1 2 3"}, ReadStatus::ok, {1, 2, 3}},
        {{"4,5,6"}, ReadStatus::ok, {4, 5, 6}},
        {{"5\t6\t7"}, ReadStatus::ok, {5, 6, 7}},
        {{"7", "", "8 9"}, ReadStatus::ok, {7, 8, 9}},  // across lines; an empty line gives no value
        {{"1,,3"}, ReadStatus::ok, {1, -1, 3}},         // a null value leaves the item
        {{"1 /"}, ReadStatus::ok, {1, -1, -1}},         // "/" ends the read
        {{"/"}, ReadStatus::ok, {-1, -1, -1}},
        {{",2,3"}, ReadStatus::ok, {-1, 2, 3}},
        {{"1,", "2,3"}, ReadStatus::ok, {1, 2, 3}},     // a comma ending a line is only a separator
        {{"2*5 6"}, ReadStatus::ok, {5, 5, 6}},
        {{"2* 6"}, ReadStatus::ok, {-1, -1, 6}},
        {{"1 2 3 4"}, ReadStatus::ok, {1, 2, 3}},
        {{" 1 , 2 ,3"}, ReadStatus::ok, {1, 2, 3}},
        {{"1.5 2 3"}, ReadStatus::error, {-1, -1, -1}},
        {{"Q"}, ReadStatus::error, {-1, -1, -1}},
        {{"1 2"}, ReadStatus::end_of_file, {1, 2, -1}},
        {{}, ReadStatus::end_of_file, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        LinesSource src(c.lines);
        int i = -1, j = -1, k = -1;
        EXPECT_EQ(console::read_list(src, {i, j, k}), c.status) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ((std::vector<int>{i, j, k}), c.values) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(FormatRead, FreeFormRestOfLineIsDroppedAndWordsAreTexts) {
    LinesSource src({"1771 extra words", "0.1", "bbscdef", "'a b', 2.5, \"q\"", "abcdefghijk 3 xx"});
    int year = 0;
    ASSERT_EQ(console::read_list(src, {year}), ReadStatus::ok);
    EXPECT_EQ(year, 1771);
    float v = 0;
    ASSERT_EQ(console::read_list(src, {v}), ReadStatus::ok);
    EXPECT_EQ(v, 0.1f);
    EXPECT_EQ(console::read_list(src, {v}), ReadStatus::error);  // a word is not a number
    Text a(8), b(8);
    float x = 0;
    ASSERT_EQ(console::read_list(src, {a, x, b}), ReadStatus::ok);
    EXPECT_EQ(a.str(), "a b     ");
    EXPECT_EQ(x, 2.5f);
    EXPECT_EQ(b.str(), "q       ");
    ASSERT_EQ(console::read_list(src, {a, x, b}), ReadStatus::ok);
    EXPECT_EQ(a.str(), "abcdefgh");  // the leftmost characters of a long word
    EXPECT_EQ(b.str(), "xx      ");
}

TEST(FormatRead, FreeFormRealForms) {
    const std::pair<const char*, double> ok[] = {
        {"1e2", 100.0}, {"1.5d2", 150.0}, {"1+2", 100.0}, {".5", 0.5}, {"-.5e-1", -0.05}, {"5.", 5.0}, {"+3", 3.0},
    };
    for (const auto& [t, want] : ok) {
        double d = 0;
        EXPECT_EQ(console::read_list_text(t, {d}), ReadStatus::ok) << t;
        EXPECT_EQ(d, want) << t;
    }
    for (const char* bad : {"-", ".", "e5", "1e", "inf", "nan", "1.2.3", "0x10"}) {
        double d = 7;
        EXPECT_EQ(console::read_list_text(bad, {d}), ReadStatus::error) << bad;
        EXPECT_EQ(d, 7) << bad;
    }
}

}  // namespace
