// Parsing formats: every format the program writes parses; malformed ones
// typed by a user or read from a file give a clear message.
#include <gtest/gtest.h>

#include <string>

#include "console/format.h"

using console::Format;

namespace {

// Columns count from 1. When the text ends too soon, the column named is the one after its last
// character: "(10f8.3" has seven characters, so the missing bracket is reported at column 8.
TEST(FormatParse, MalformedFormatsSayWhatWasExpectedAndWhere) {
    const std::pair<const char*, const char*> cases[] = {
        {"10f8.3", "expected \"(\" at the start at column 1, found \"1\""},
        {"(10f8)", "expected \".\" and a number of decimals after F8 at column 6, found \")\""},
        {"(10f8.3", "expected \")\" at column 8, found the end of the text"},
        {"(i)", "expected a width after I at column 3, found \")\""},
        {"(i4,)", "expected a descriptor after \",\" at column 5, found \")\""},
        {"(q5)", "expected a descriptor at column 2, found \"q\""},
        {"(2'ab')", "expected no count before a quoted text at column 2, found \"2\""},
        {"('abc)", "expected the closing ' at column 7, found the end of the text"},
        {"(1p,e12.4)", "scale factors are not supported"},
        {"(0i4)", "expected a count above 0 at column 2, found \"0\""},
        {"(i0)", "expected a width above 0 for I at column 3, found \"0\""},
        {"(f2000.1)", "expected a width of at most 1000 for F"},
        {"(i4\t\x01)", "found \\x01"},
    };
    for (const auto& [text, want] : cases) {
        std::string err;
        EXPECT_FALSE(Format::try_parse(text, &err).has_value()) << text;
        // Rows hold only the part of the message that matters, so it is searched for anywhere in
        // the text; the check below pins the common beginning.
        EXPECT_NE(err.find(want), std::string::npos) << text << " -> " << err;
        EXPECT_EQ(err.rfind("format \"", 0), 0u) << err;
    }
    // parse() throws where try_parse() returns nothing. As a logic_error, a bad format counts here
    // as a fault of the program, so text from a user or a file belongs with try_parse().
    EXPECT_THROW(Format::parse("(i4"), std::logic_error);
}

// Nested counts multiply: a short format could ask for more work than any
// read or write could finish. Such a format is refused where its count is.
TEST(FormatParse, FormatsBeyondTheWorkOfOnePassAreRefusedAtTheirCount) {
    // Counts multiply through nested groups and add up along a list, and the message names the
    // count that first goes over a bound. In "(600000i1,600000i1)" the first item passes and the
    // second brings the sum to 1200000, so column 11 is named. In "(10(1000(200x)))" the inner
    // group covers 200000 columns, and only the outer 10 makes it 2000000. In the last row
    // 6*100*10*2 gives 12000 records, although the group inside the 6 ends just 2000.
    const std::pair<const char*, const char*> cases[] = {
        {"(999(999(999(999(999(999x))))),i4)",
         "expected a smaller repeat count (one pass of a format may take at most 1000000 edits) "
         "at column 14, found \"9\""},
        {"(600000i1,600000i1)",
         "expected a smaller repeat count (one pass of a format may take at most 1000000 edits) "
         "at column 11, found \"6\""},
        {"(2000a1000)",
         "expected a smaller repeat count or width (one pass of a format may cover at most 1000000 "
         "columns) at column 2, found \"2\""},
        {"(10(1000(200x)))",
         "expected a smaller repeat count or width (one pass of a format may cover at most 1000000 "
         "columns) at column 2, found \"1\""},
        {"(100(100(2/)))",
         "expected a smaller repeat count (one pass of a format may end at most 10000 records) "
         "at column 2, found \"1\""},
        {"(i4, 6(100(10(//))))",
         "expected a smaller repeat count (one pass of a format may end at most 10000 records) "
         "at column 6, found \"6\""},
    };
    for (const auto& [text, want] : cases) {
        std::string err;
        EXPECT_FALSE(Format::try_parse(text, &err).has_value()) << text;
        EXPECT_NE(err.find(want), std::string::npos) << text << " -> " << err;
    }
    // Work up to the bounds is accepted, as every realistic format is.
    for (const char* text : {"(a8,i4,10f6.0)", "(400f8.2)", "(a10,200(a15,1x))", "(1000(1000x))",
                             "(9999/)", "(1000000x)", "(500000i1,500000i1)", "(1000i1000)",
                             "(2x,3(i4,2x,10(f8.3)),/)"}) {
        std::string err;
        // The bounds themselves are still allowed: 1000 times 1000x covers exactly 1000000
        // columns, and two items of 500000i1 make exactly 1000000 edits.
        EXPECT_TRUE(Format::try_parse(text, &err).has_value()) << text << ": " << err;
    }
}

// Letter case does not matter, blanks may stand even inside a descriptor, as in "(f 8 . 3)", and
// text after the closing bracket does not make a format fail. In "(5hhello)" the count says how
// many characters after the h are literal text.
TEST(FormatParse, FormsAccepted) {
    for (const char* text : {"(10f8.3)", " (10F8.3)  ", "(10f8.3)extra", "(a6,t7,i4,10(i4,i3))",
                             "(I4)", "(2(2x,i8),t23,a)", "()", "(f 8 . 3)", "(bn,bz,s,sp,ss,i4)",
                             "(e12.4e2,g10.3,d17.10)", "(a,tl2,tr3,t1,:,/,$)", "(5hhello)"}) {
        std::string err;
        EXPECT_TRUE(Format::try_parse(text, &err).has_value()) << text << ": " << err;
    }
    EXPECT_EQ(Format::parse("(i4)").source(), "(i4)");
    // Only "$" as a descriptor leaves the record open; inside quotes it is plain text.
    EXPECT_FALSE(Format::parse("(i4,'$')").ends_open());
}

}  // namespace
