/*
 * Checks how a typed answer is made ready for decoding: intfrm shifts it left and writes an
 * integer format to match, Format::try_parse turns that text into a format, and read_text decodes
 * the answer under it. The helpers that squeeze out or fill in blanks are checked too. All of them
 * change their Text in place.
 */
#include <gtest/gtest.h>

#include "console/answer_text.h"
#include "console/format.h"
#include "console/text.h"

using console::Text;

namespace {

struct IntfrmCase {
    const char* answer;  // 10 characters as typed (padded)
    const char* moved;
    // The width follows the count of non-blank characters, not the columns they span: " 1 2" spans
    // three but gives i2, so the 2 is lost.
    const char* fmt;
};

TEST(Intfrm, LeftJustifiesAndBuildsTheOneFieldFormat) {
    const IntfrmCase cases[] = {
        {"   42", "42", "(i2)"},
        {"   -7", "-7", "(i2)"},
        {"1234567890", "1234567890", "(i10)"},
        {" 1 2", "1", "(i2)"},  // two characters move: the 1 and the blank after it
        {"8", "8", "(i1)"},
        {"", "", "(i0)"},
    };
    for (const auto& c : cases) {
        Text s(10, c.answer);
        // The old text is longer than any new format, so a tail left behind would show.
        Text fmt(20, "old format text");
        console::intfrm(s, fmt);
        EXPECT_EQ(s.str(), Text(10, c.moved).str()) << c.answer;
        EXPECT_EQ(fmt.str(), Text(20, c.fmt).str()) << c.answer;
    }
}

TEST(Intfrm, TheAnswerDecodesUnderItsFormat) {
    Text s(10, "   42");
    Text fmt(20);
    console::intfrm(s, fmt);
    const auto f = console::Format::try_parse(fmt.trimmed());
    ASSERT_TRUE(f.has_value());
    int v = 0;
    ASSERT_EQ(console::read_text(s.str(), *f, {v}), console::ReadStatus::ok);
    EXPECT_EQ(v, 42);
    // Not a number: the decode fails, so the caller asks again.
    Text bad(10, "  x1");
    // Two non-blank characters give (i2), which parses; it is the decoding of "x1" that fails.
    console::intfrm(bad, fmt);
    EXPECT_EQ(console::read_text(bad.str(), *console::Format::try_parse(fmt.trimmed()), {v}),
              console::ReadStatus::error);
    // All blank: the format of width 0 does not parse.
    Text none(10);
    console::intfrm(none, fmt);
    EXPECT_FALSE(console::Format::try_parse(fmt.trimmed()).has_value());
}

TEST(Stringclean, SqueezesBlanksOutWithinTheGivenLength) {
    Text title(60, "Ring  width of  ca533 sample");
    console::stringclean(title, 60);
    EXPECT_EQ(title.trimmed(), "Ringwidthofca533sample");
    EXPECT_EQ(title.len(), 60);
    Text same(8, "abcdefgh");
    console::stringclean(same, 8);
    EXPECT_EQ(same.str(), "abcdefgh");
    Text three(3, "a b");
    console::stringclean(three, 3);
    EXPECT_EQ(three.str(), "ab ");
    Text part(6, "a b c ");
    // "a b" becomes "ab " and columns 4 to 6, " c ", stay where they are.
    console::stringclean(part, 3);  // only 1..3
    EXPECT_EQ(part.str(), "ab  c ");
}

TEST(Blank, ClearsTheWholeDeclaredLength) {
    Text hdr(100, "CA533 Methuselah Walk");
    hdr.put(99, "xy");
    console::blank(hdr);
    EXPECT_EQ(hdr.str(), std::string(100, ' '));
}

}  // namespace
