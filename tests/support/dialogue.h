// Runs the built program as a user would: in a fresh temporary folder
// holding the given files, with a scripted standard input, and returns what
// it showed, how it ended and which files it wrote.
//
//   test_support::Dialogue d;
//   d.fixtures = {"ca533.rwl"};             // copied from tests/data
//   d.input = "ca533.rwl\n1\n";             // the answers, one per line
//   auto r = test_support::run_dialogue(d);
//   EXPECT_EQ(r.status, 0);
//   EXPECT_NE(r.transcript.find("==> ca533.rwl\n"), std::string::npos);
//   EXPECT_TRUE(r.files.count("ca533_crns_col.txt"));
//
// The program runs without a display (charts go straight to their plot
// options menu) unless `display` names one. Standard input is a file, not a terminal, so the program echoes every
// answer after its prompt and the transcript reads like a typed session.
// With interrupt_when set, input is a pipe kept open and the program gets
// Ctrl-C (SIGINT) once its output contains that text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_support {

struct Dialogue {
    std::map<std::string, std::string> files;  // name -> content, written into the folder
    std::vector<std::string> fixtures;         // names in tests/data, copied into the folder
    std::string input;                         // the whole standard input
    std::string interrupt_when;                // send Ctrl-C once the output shows this
    int hang_guard_seconds = 300;              // a run still going then is killed
    std::string display;                       // DISPLAY of the run; empty: none
};

struct DialogueResult {
    std::string transcript;  // standard output
    std::string errors;      // standard error
    int status = -1;         // exit status; 128 + n for a run ended by signal n
    bool killed = false;     // ended by the hang guard
    // Files in the folder after the run that were not given to it, or whose
    // content changed: name -> content.
    std::map<std::string, std::string> files;
    std::vector<std::string> listing;  // every file name left in the folder, sorted
};

DialogueResult run_dialogue(const Dialogue& d);

// The content of a fixture in tests/data.
std::string fixture(const std::string& name);

}  // namespace test_support
