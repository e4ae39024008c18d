// The dialogue harness on the program as it stands.
#include <gtest/gtest.h>

#include "tests/support/dialogue.h"

namespace {

TEST(Dialogue, RunsTheProgramInAFreshFolder) {
    test_support::Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.files["notes.txt"] = "left alone\n";
    d.input = "ca533.rwl\n";
    const auto r = test_support::run_dialogue(d);
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transcript, " Brisklowen: the interactive run is not available yet.\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(r.files.empty());  // the given files are not reported as written
    EXPECT_EQ(r.listing, (std::vector<std::string>{"ca533.rwl", "notes.txt"}));
}

}  // namespace
