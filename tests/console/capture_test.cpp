// Console lines and unit records kept aside by one thread and handed on
// later in the order the caller chooses.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/units.h"
#include "tests/support/temp_dir.h"

namespace {

using console::Format;

// The number is right-justified in three columns, so 1 comes out as " series   1".
const Format kLine = Format::parse("(1x,'series ',i3)");

class Capture : public ::testing::Test {
protected:
    void SetUp() override { console::term().set_streams(in_, out_, true); }
    // The streams are members of the fixture and die with it, so the console must go back to the
    // standard ones first. This also runs after a failed ASSERT, so no unit stays open for the
    // next test.
    void TearDown() override {
        console::term().set_streams(std::cin, std::cout, false);
        console::close_all_units(true);
    }
    std::istringstream in_{"typed\n"};
    std::ostringstream out_;
};

// Each thread fills a store of its own, and only replay() on the test's thread writes to the
// console. The second thread has ended before the first one starts, yet its lines come out last.
TEST_F(Capture, LinesAndPausesOfOtherThreadsShowInTheCallersOrder) {
    console::CapturedOutput store[2];
    auto work = [&](int k) {
        console::ThreadCapture capture(store[k]);
        console::write(kLine, {k + 1});
        if (k == 0) console::pause("Hit Return");
        console::write_line(" done");
    };
    std::thread second(work, 1);  // finishes first or not: the order is the caller's
    second.join();
    std::thread first(work, 0);
    first.join();
    EXPECT_EQ(out_.str(), "");
    // The input line is read during this replay, not when the thread called pause(): "typed" is
    // echoed between the prompt and " done".
    store[0].replay();
    store[1].replay();
    // The pause waited for its line where it stood.
    EXPECT_EQ(out_.str(), " series   1\n Hit Return\ntyped\n done\n series   2\n done\n");
    EXPECT_TRUE(store[0].empty());
}

// A pause can be put off because nothing depends on the line it reads. An answer is needed at
// once, so asking for one under a capture throws instead of reading.
TEST_F(Capture, ReadingAnAnswerWhileCapturedIsAFault) {
    console::CapturedOutput store;
    console::ThreadCapture capture(store);
    std::string line;
    EXPECT_THROW((void)console::read_answer(line), std::logic_error);
}

TEST_F(Capture, UnitRecordsGoToTheStoreAndOnToTheFileLater) {
    test_support::TempDir dir;
    ASSERT_TRUE(console::unit(30).open_unknown("kept.txt"));
    console::RecordBlock kept, inner;
    {
        // A capture lasts as long as its scope. Records 1 and 3 go to kept, 2 goes to inner, and
        // 4, written after both scopes have closed, goes straight to the unit.
        console::UnitCapture c(30, kept);
        (void)console::write(30, kLine, {1});
        {
            console::UnitCapture c2(30, inner);  // the innermost capture wins
            (void)console::write(30, kLine, {2});
        }
        (void)console::write(30, kLine, {3});
    }
    (void)console::write(30, kLine, {4});
    // Blocks land behind what the unit already holds, in the order they are put: 4, then 1 and 3,
    // then 2.
    console::unit(30).put_block(kept);
    console::unit(30).put_block(inner);
    console::unit(30).close(true);
    EXPECT_EQ(dir.read("kept.txt"), " series   4\n series   1\n series   3\n series   2\n");
}

// Records of several kinds: one per write, several from one write ("/"),
// and a record left open by "$" that the next write ends.
void write_records(int unit, int k) {
    (void)console::write(unit, kLine, {k});
    (void)console::write(unit, Format::parse("(i2/i2,'/',i2)"), {k, k + 1, k + 2});
    (void)console::write(unit, Format::parse("(' open ',i2,$)"), {k});
    (void)console::write(unit, Format::parse("(' ended')"));
    (void)console::write(unit, Format::parse("(a)"), {std::string(200 + 37 * k, 'x')});
}

TEST_F(Capture, BlocksFormattedOnThreadsGiveTheBytesOfRecordsWrittenInTurn) {
    test_support::TempDir dir;
    constexpr int kSeries = 6;
    ASSERT_TRUE(console::unit(31).open_unknown("direct.txt"));
    // The second pass writes the numbers 11 to 16, so a record from the wrong pass or series
    // changes the bytes.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 1; k <= kSeries; ++k) write_records(31, k + 10 * pass);
    console::unit(31).close(true);

    ASSERT_TRUE(console::unit(31).open_unknown("blocks.txt"));
    console::RecordBlock block[kSeries];
    for (int pass = 0; pass < 2; ++pass) {  // the blocks are reused by the second pass
        std::vector<std::thread> threads;
        // Threads start from the last series down, against the order wanted in the file.
        for (int k = kSeries; k >= 1; --k)
            threads.emplace_back([&, k] {
                // All threads write to unit 31, but each into its own block. The capture ends with
                // the lambda, so a joined thread's block is complete.
                console::UnitCapture c(31, block[k - 1]);
                write_records(31, k + 10 * pass);
            });
        for (std::thread& t : threads) t.join();
        for (console::RecordBlock& b : block) {
            console::unit(31).put_block(b);
            // Without this the first pass's records would still be in the block when the second
            // pass adds its own.
            b.clear();
        }
    }
    console::unit(31).close(true);
    const std::string direct = dir.read("direct.txt");
    EXPECT_EQ(dir.read("blocks.txt"), direct);
    // Equal files could both be wrong in the same way; this shows that the record left open by "$"
    // was really joined to the next write.
    EXPECT_NE(direct.find(" open 11 ended\n"), std::string::npos);
}

}  // namespace
