// A set with years that no series covers, through the whole dialogue: told
// at the span report, removable by the screening options, and refused where
// the chronology is formed, naming the first uncovered year.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/dialogue.h"

namespace {

using test_support::Dialogue;
using test_support::DialogueResult;

// ca533 with every second series moved 3000 years on: one group ends in
// 1983, the other starts in 3626.
std::string two_groups() {
    std::istringstream in(test_support::fixture("ca533.rwl"));
    std::string out, line, last_id;
    int series = 0;
    while (std::getline(in, line)) {
        if (line.substr(0, 8) != last_id) {
            last_id = line.substr(0, 8);
            ++series;
        }
        if (series % 2 == 0) line.replace(8, 4, std::to_string(std::stoi(line.substr(8, 4)) + 3000));
        out += line + "\n";
    }
    return out;
}

DialogueResult run(const std::string& answers) {
    Dialogue d;
    d.files["gap.rwl"] = two_groups();
    d.input = "gap.rwl\n1\n" + answers + std::string(80, '\n');
    return test_support::run_dialogue(d);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string told =
    " Total series read in:           34   710  4983  4274\n"
    "\n"
    " *** Warning: No series cover the years  1984 to  3625\n"
    "     The chronology needs every year covered: keep the series of one\n"
    "     side with the series processing options (3 or 4) below.\n";

TEST(UncoveredYearsDialogue, ToldAtTheSpanReportAndStoppedAtTheChronologyNamingTheYear) {
    const DialogueResult r = run("r\n");
    EXPECT_TRUE(has(r.transcript, told)) << r.transcript.substr(0, 4000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.transcript, " No series covers the year 1984: the chronology needs every year covered."))
        << r.transcript.substr(r.transcript.size() > 3000 ? r.transcript.size() - 3000 : 0);
    EXPECT_FALSE(has(r.transcript, "biwgt"));
    EXPECT_FALSE(r.files.count("gap_crns_col.txt"));
}

TEST(UncoveredYearsDialogue, KeepingOneSideWithTheScreeningOptionsRunsToTheEnd) {
    struct Case {
        const char* what;
        std::string answers;
        std::string kept_year;   // a year of the side kept
        std::string other_year;  // a year of the side removed
    };
    const Case cases[] = {
        {"series before a maximum start year", "r\n3\n2000\n", "1983", "3626"},
        {"series after a minimum start year", "r\n4\n3000\n", "3626", "1983"},
    };
    for (const Case& c : cases) {
        const DialogueResult r = run(c.answers);
        EXPECT_TRUE(has(r.transcript, told)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what << "\n"
                               << r.transcript.substr(r.transcript.size() > 3000 ? r.transcript.size() - 3000 : 0);
        const auto col = r.files.find("gap_crns_col.txt");
        ASSERT_NE(col, r.files.end()) << c.what;
        EXPECT_TRUE(has(col->second, "\n  " + c.kept_year + " ")) << c.what;
        EXPECT_FALSE(has(col->second, "\n  " + c.other_year + " ")) << c.what;
    }
}

}  // namespace
