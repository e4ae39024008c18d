/*
 * Checks three building blocks through their public calls: fixed-length texts, one-based arrays
 * and the exception that ends a run. Texts keep their declared length whatever is stored in them,
 * and array views share the matrix's storage, so writes pass through.
 */
#include <gtest/gtest.h>

#include "console/arrays.h"
#include "console/stop.h"
#include "console/text.h"

using console::Mat;
using console::Text;
using console::Vec;

TEST(Text, AssignmentPadsAndCutsToDeclaredLength) {
    Text id(8, "ABC");
    EXPECT_EQ(id.str(), "ABC     ");
    id = "ABCDEFGHIJ";
    EXPECT_EQ(id.str(), "ABCDEFGH");
    EXPECT_EQ(id.trimmed(), "ABCDEFGH");
    Text empty(5);
    EXPECT_TRUE(empty.is_blank());
    EXPECT_EQ(empty.len_trim(), 0);
}

// A blank text's trimmed view is empty yet points into the text, so that
// whatever copies it (memcpy, a record field) never sees a null pointer.
TEST(Text, TrimmedViewOfABlankTextIsEmptyButNeverNull) {
    for (const Text& t : {Text(5), Text(40, "   "), Text(0), Text()}) {
        EXPECT_TRUE(t.trimmed().empty());
        EXPECT_NE(t.trimmed().data(), nullptr);
    }
}

TEST(Text, OneBasedPositionsAndPut) {
    Text hdr(100);
    hdr.put(85, "mnsl");
    EXPECT_EQ(hdr(85), 'm');
    EXPECT_EQ(hdr.sub(85, 88), "mnsl");
    // Positions 99 and 100 take 'x' and 'y'; 'z' would land on 101 and is dropped, so the length
    // stays 100.
    hdr.put(99, "xyz");  // cut at the declared length
    EXPECT_EQ(hdr.sub(99, 100), "xy");
    EXPECT_EQ(hdr.len(), 100);
}

TEST(Mat, ColumnMajorOneBasedWithColumnViews) {
    Mat<float> x(3, 2, -999.0f);
    x(2, 2) = 5.0f;
    auto c = x.col(2);
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c(2), 5.0f);
    c(3) = 7.0f;
    EXPECT_EQ(x(3, 2), 7.0f);
    // Zero-based offset of (3, 2): one full column of 3 rows, then 2 rows down, giving element 5.
    EXPECT_EQ(x.data()[3 + 2], 7.0f);  // column 2 follows column 1
    Vec<int> v(4, 0);
    v(4) = 9;
    // Here sub takes a start and a count, unlike Text::sub's first and last positions: elements 3
    // and 4, the second being v(4).
    EXPECT_EQ(v.span().sub(3, 2)(2), 9);
}

TEST(Stop, CarriesMessagePauseAndStatus) {
    try {
        console::stop("Error in Sbr ROBSUM: Max number of series exceeded", true);
        // Reached only if stop() returns instead of throwing.
        FAIL();
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, "Error in Sbr ROBSUM: Max number of series exceeded");
        EXPECT_TRUE(s.pause);
        EXPECT_EQ(s.status, console::kExitFatal);
    }
    try {
        console::stop_by_user();
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.status, console::kExitNormal);
    }
}
