// The opening of a run, driven as a user would: banner, data-file prompt,
// log file, loading, the negative-value test and the retry question.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/stop.h"
#include "console/text.h"
#include "console/units.h"
#include "driver/opening.h"
#include "tests/series/series_fixture.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::Dialogue;
using test_support::DialogueResult;
using test_support::run_dialogue;

// Here "ca533" is the typed name cut at its first point, and "Brisklowen_v45g" is the version tag.
// The LogNames test checks the whole rule, so a new tag changes this constant and that table
// together.
const std::string log_of_ca533 = "ca533_out_vBrisklowen_v45g.txt";
// A loaded set goes on to the index-mode question, where "/" ends the run.
const std::string not_yet =
    "\n Compute Indices by [R]atios or residual[S]      ==> /\n\n Program Terminating\n \n";
// A prompt from column 2 with its "==> " at column 50, after an empty line.
std::string prompt(const std::string& text) {
    // The leading blank puts the text in column 2, and padding to 49 characters makes the arrow
    // start in column 50. The resize would cut a text longer than 48 characters, so a new prompt
    // must stay within that.
    std::string p = " " + text;
    p.resize(49, ' ');
    return "\n" + p + "==> ";
}

const std::string file_prompt = prompt("Enter data file name to process (/ to exit)");
const std::string retry_prompt = prompt("[T]ry again or [Q]uit the program now?");

// The same text is expected twice in a run: first on the console, and again at the head of each
// new log. It begins and ends with a newline, and the tests that join it to the next piece of
// output count on both.
std::string banner() {
    const std::string p(16, ' ');
    return "\n" + p + "***********************************\n" + p + "***                             ***\n" + p +
           "***   Program Brisklowen_VORA   ***\n" + p + "***                             ***\n" + p +
           "***        Creation Date:       ***\n" + p + "***          02/15/2019         ***\n" + p +
           "***                             ***\n" + p + "***        Programmed by:       ***\n" + p +
           "***   The Brisklowen project    ***\n" + p + "***     and its contributors    ***\n" + p +
           "***                             ***\n" + p + "***     Max Series:  3001       ***\n" + p +
           "***     Max Years :  9001       ***\n" + p + "***                             ***\n" + p +
           "****  Version Brisklowen_v45g  ****\n" + p + "***********************************\n";
}

// On the console this stands directly between the banner and the first file prompt. The log does
// not get it: there log_head follows the banner at once.
const std::string gap_warning =
    "\n *******************************************************************\n"
    " *** WARNING: THERE IS NO GAP FILLING CAPACITY IN THIS PROGRAM.  ***\n"
    " *** SO IF YOU HAVE GAPS INDICATED BY NEGATIVE VALUES (NO -9999) ***\n"
    " *** RUN THE DATA THROUGH Qorvan FIRST AND USE THE SAVE SERIES   ***\n"
    " *** OPTION 18 AND THE TUCSON RWL FORMAT SAVE OPTION TO PROVIDE  ***\n"
    " *** THE GAP-FILLED DATA FOR USING IN THIS PROGRAM. CLEVER, HUH? ***\n"
    " *******************************************************************\n";

// There is no newline at the end because the file name follows on the same line, padded to 50
// characters.
const std::string log_head = "\n THE OFFICIAL SIGNAL FREE PROGRAM OUTPUT FILE\n\n DATA FILE TO PROCESS: ";

// This finds the part anywhere and says nothing of its place or how often it occurs. Checks that
// depend on position use substr or ends_with, and those that depend on number use occurrences.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

// The resize works both ways: a shorter string is filled with blanks and a longer one is cut to n.
// The expected texts use 50 for the name in the log and 25 for the name in a "not found" message.
std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// This checks the expected text above, not the program, so that a miscounted blank or star shows
// up here by itself and not only as a mismatch in a long transcript.
TEST(Opening, BannerLinesAreThirtyFiveWide) {
    const std::string b = banner();
    std::size_t lines = 0;
    // The walk starts at 1 to step over the banner's opening newline. It ends because the last
    // character is a newline, which takes p to b.size(). Without that newline find would give
    // npos, and adding 1 would wrap p round to 0.
    for (std::size_t p = 1; p < b.size(); p = b.find('\n', p) + 1, ++lines)
        EXPECT_EQ(b.find('\n', p) - p, 16u + 35u) << b.substr(p, b.find('\n', p) - p);
    // Without this count, a line dropped from the banner would go unseen, since the loop only
    // measures the lines that are there.
    EXPECT_EQ(lines, 16u);
}

TEST(Opening, LoadsARealFileAndWritesTheLogsFirstLines) {
    Dialogue d;
    d.fixtures = {"ca533.rwl"};
    // The answers in order: the file name, 1 for the ring-width layout, and "/" at the index-mode
    // question that follows a successful load.
    d.input = "ca533.rwl\n1\n/\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(r.errors, "");
    // Comparing from position 0 shows that nothing comes before the banner and nothing between the
    // three pieces.
    EXPECT_EQ(r.transcript.substr(0, banner().size() + gap_warning.size() + file_prompt.size()),
              banner() + gap_warning + file_prompt);
    // The transcript holds the answers as well as the prompts, so a typed name follows its arrow
    // directly. Many expected texts below are a prompt joined to an answer for this reason.
    EXPECT_TRUE(has(r.transcript, "==> ca533.rwl\n"));
    EXPECT_TRUE(has(r.transcript, "\n Input data read successfully\n"
                                  "\n Regardless of the warning, test for missing data flags:\n"
                                  "\n No missing data flags (negative numbers) encountered. Proceed!\n"));
    EXPECT_TRUE(r.transcript.ends_with(not_yet)) << r.transcript;
    // This has to be an ASSERT: the calls to at() below would throw if the log were absent.
    ASSERT_TRUE(r.files.count(log_of_ca533)) << r.transcript;
    // The log's first lines; the set's span follows them.
    const std::string head = banner() + log_head + padded("ca533.rwl", 50) + "\n";
    EXPECT_EQ(r.files.at(log_of_ca533).substr(0, head.size()), head);
    // The 55 characters are the length of the expected text with both its newlines. The figures
    // under these headings are not compared.
    EXPECT_EQ(r.files.at(log_of_ca533).substr(head.size(), 55),
              "\n                                 NS   IFY   ILY   NYR\n");
    EXPECT_EQ(r.files.size(), 1u);  // nothing else is written
}

TEST(Opening, HeaderLinesOfTheDataFileAreShown) {
    Dialogue d;
    d.fixtures = {"nm580.rwl"};
    d.input = "nm580.rwl\n1\n/\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "\n title of data:\n TUB    1 El Malpais update")) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "\n TUB    3 H. Grissino-Mayer"));
    EXPECT_TRUE(r.files.count("nm580_out_vBrisklowen_v45g.txt"));
}

// After a refused answer the run waits for RETURN before it asks again. The inputs of those cases
// are therefore the answer, an empty line for the pause, and "/" to end at the second prompt.
TEST(Opening, DataFilePromptAnswers) {
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::string shown;
    };
    const std::string entry_error =
        "\n There was an error reading your entry.\n Hit return to enter a new file name or / to exit program.\n";
    // The length limit is 50: a name of 50 characters is looked up, though only 25 of them are
    // shown, and one of 51 is refused with its own message. Two leading blanks make an answer
    // empty, yet "  /  " still ends the run, so the test for "/" must not come after the one for
    // an empty answer.
    const Case cases[] = {
        {"/ ends the run at once", "/\n", 0, file_prompt + "/\n \n"},
        {"so does / with blanks around it", "  /  \n", 0, file_prompt + "  /  \n \n"},
        {"a name that begins with / is a name", "/nofolder/ca533.rwl\n\n/\n", 0,
         "\n File > " + padded("/nofolder/ca533.rwl", 25) + " < not found\n"},
        {"an empty answer", "\n\n/\n", 0, file_prompt + "\n" + entry_error + "\n" + file_prompt},
        {"two leading blanks count as empty", "  ca533.rwl\n\n/\n", 0, entry_error},
        {"one leading blank is a name: not found", " ca533.rwl\n\n/\n", 0,
         "\n File > " + padded(" ca533.rwl", 25) + " < not found\n\n"
         " Hit return to enter a new file name or / exit program.\n"},
        {"a missing file", "nofile.rwl\n\n/\n", 0, "\n File > " + padded("nofile.rwl", 25) + " < not found\n\n"},
        {"a name of 50 characters is looked up, shown to 25", std::string(50, 'n') + "\n\n/\n", 0,
         "\n File > " + std::string(25, 'n') + " < not found\n"},
        {"a longer name is refused, never cut", std::string(51, 'n') + "\n\n/\n", 0,
         std::string(51, 'n') + "\n\n The file name is longer than 50 characters.\n"},
        {"a folder is not a data file", ".\n\n/\n", 0, "\n File > " + padded(".", 25) + " < not found\n"},
        {"end of input at the prompt", "", console::kExitEndOfInput, "End of input"},
    };
    for (const Case& c : cases) {
        Dialogue d;
        // No case loads this file, but its presence matters for the two cases with leading blanks.
        // If the program trimmed the answer, ca533.rwl would be found and loaded, and the expected
        // message would not appear.
        d.fixtures = {"ca533.rwl"};
        d.input = c.input;
        const DialogueResult r = run_dialogue(d);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.transcript;
        EXPECT_TRUE(has(r.transcript, c.shown)) << c.what << "\n" << r.transcript;
        // The fixture does not count here: r.files holds what the run wrote. The LoadsARealFile
        // test relies on the same when it expects one file.
        EXPECT_TRUE(r.files.empty()) << c.what;  // no log before an existing file is named
    }
}

// This calls log_name directly, without a run. The folder part is kept as typed, blanks included.
// The base after the last "/" is cut at its first point and loses its blanks, and the ending is
// then added.
TEST(Opening, LogNames) {
    struct Case {
        const char* typed;
        const char* log;
    };
    // "my oak  site.rwl" becomes "myoaksite", while "my data/oak site" keeps the blank in "my
    // data". The base may end up empty: ".rwl" gives a name that starts with "_out".
    const Case cases[] = {
        {"oak.rwl", "oak_out_vBrisklowen_v45g.txt"},
        {"oak", "oak_out_vBrisklowen_v45g.txt"},
        {"a.b.c", "a_out_vBrisklowen_v45g.txt"},
        {".rwl", "_out_vBrisklowen_v45g.txt"},
        {"my oak  site.rwl", "myoaksite_out_vBrisklowen_v45g.txt"},
        {"my data/oak site", "my data/oaksite_out_vBrisklowen_v45g.txt"},
        {"../data/oak.rwl", "../data/oak_out_vBrisklowen_v45g.txt"},  // points of the folder part are not the base's
        {"./.rwl", "./_out_vBrisklowen_v45g.txt"},
    };
    // The tag has exactly 15 characters, so it fills its field and no padding gets in between it
    // and ".txt".
    const console::Text vertag(15, "Brisklowen_v45g");
    for (const Case& c : cases)
        EXPECT_EQ(driver::log_name(console::Text(50, c.typed), vertag).trimmed(), c.log) << c.typed;
}

TEST(Opening, NameWithBlanksOpensAsTypedLogsWithout) {
    Dialogue d;
    // One short series is enough to get through loading. What matters is the blank in the file's
    // name, which has to survive until the file is opened.
    d.files["my oak.rwl"] = "A       1990   100   999\n";
    d.input = "my oak.rwl\n1\n/\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_TRUE(r.files.count("myoak_out_vBrisklowen_v45g.txt")) << r.transcript;
}

// The data file lies outside the folder the dialogue runs in, so this shows both that a leading
// "/" is not taken for the exit answer and where the log goes.
TEST(Opening, AnAbsolutePathIsAName) {
    const test_support::TempDir elsewhere;
    const std::string name = (elsewhere.path() / "oak.rwl").string();
    // A longer path would be refused at the prompt, and the test would then fail for a reason that
    // has nothing to do with absolute paths.
    ASSERT_LE(name.size(), 50u) << "the temporary folder's path is too long for this test";
    elsewhere.write("oak.rwl", "A       1990   100   999\n");
    Dialogue d;
    d.input = name + "\n1\n/\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, 0) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "Total series read in:")) << r.transcript;
    // The log name keeps the folder part of the typed name, so the log is created beside the data
    // file.
    EXPECT_TRUE(elsewhere.exists("oak_out_vBrisklowen_v45g.txt")) << elsewhere.listing();
}

TEST(Opening, NegativeValuesEndTheRun) {
    Dialogue d;
    // Two series in the single-column layout. ZERO holds only zeros, which are valid values; NEG
    // holds three values with one negative, so the expected count is 1.
    d.files["neg.txt"] = "ZERO\n1900\n0.0\n0.0\nNEG\n1900\n1.0\n-0.5\n2.0\n";
    d.input = "neg.txt\n3\n0\n";
    const DialogueResult r = run_dialogue(d);
    // The input is used up when "Hit RETURN to Quit" is asked. The status is still kExitFatal, not
    // the one for end of input.
    EXPECT_EQ(r.status, console::kExitFatal);
    EXPECT_TRUE(has(r.transcript,
                    "\n Regardless of the warning, test for missing data flags:\n"
                    " Series NEG      has   1 missing (negative) values\n"
                    "\n Missing (negative) values encountered:         1\n"
                    " Run the data set through Qorvan to fill the gaps and save the data.\n"
                    "\n Abnormal termination of Brisklowen_Version Brisklowen_v45g\n"
                    "\n Hit RETURN to Quit"))
        << r.transcript;
    // A test for "not positive" in place of "negative" would report this series.
    EXPECT_FALSE(has(r.transcript, "ZERO     has"));
    EXPECT_FALSE(has(r.transcript, "not available yet"));
    // Nothing of the test goes to the log.
    ASSERT_TRUE(r.files.count("neg_out_vBrisklowen_v45g.txt"));
    EXPECT_FALSE(has(r.files.at("neg_out_vBrisklowen_v45g.txt"), "missing"));
}

// Both columns contain -9.9, but in different places. A has it in 1942, between two values, and
// that is a gap. B has it in 1943, its last year, where it must not be reported.
TEST(Opening, GapsOfAMultipleColumnFileEndTheRunNamingTheSeries) {
    Dialogue d;
    d.files["cols.txt"] = "year A B\n1941 1.0 2.0\n1942 -9.9 2.1\n1943 1.2 -9.9\n";
    d.input = "cols.txt\n4\n0\n3\n-9.9\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, console::kExitFatal) << r.transcript;
    EXPECT_TRUE(has(r.transcript, " Series A        has   1 missing (negative) values\n")) << r.transcript;
    EXPECT_FALSE(has(r.transcript, " Series B "));
}

// A load that fails and one that finds no series both lead to the same question. Only t or T goes
// back to the file prompt; an empty answer quits, just as Q does.
TEST(Opening, AfterAFailedOrEmptyLoadTheRetryQuestion) {
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::string shown;
        // Tells whether the run gets as far as the index-mode question. The status cannot show
        // this, since quitting and a finished load both give 0.
        bool loaded;
    };
    const std::string bad_then = "bad.txt\n3\n0\n\n";  // a series without values, then the pause
    const Case cases[] = {
        {"t tries again", bad_then + "t\nca533.rwl\n1\n/\n", 0, retry_prompt + "t\n" + file_prompt, true},
        {"T too", bad_then + "T\nca533.rwl\n1\n/\n", 0, retry_prompt + "T\n" + file_prompt, true},
        {"an empty answer quits", bad_then + "\n", 0, retry_prompt + "\n\n Program Terminating\n \n", false},
        {"Q quits", bad_then + "Q\n", 0, "\n Program Terminating\n", false},
        {"end of input at the question", bad_then, console::kExitEndOfInput, retry_prompt, false},
        {"an empty data file loads no series", "empty.rwl\n1\nq\n", 0,
         "\n No missing data flags (negative numbers) encountered. Proceed!\n"
         "\n The data file holds no series.\n" + retry_prompt + "q\n",
         false},
    };
    for (const Case& c : cases) {
        Dialogue d;
        d.fixtures = {"ca533.rwl"};
        // Series A has a start year and is followed at once by the name B, so it has no values and
        // the load fails.
        d.files["bad.txt"] = "A\n1900\nB\n1950\n1.0\n";
        // An empty file is no load error: it passes the negative-value test first and is turned
        // down afterwards. There is no pause on this path, so its input goes straight from the
        // layout to "q".
        d.files["empty.rwl"] = "";
        d.input = c.input;
        const DialogueResult r = run_dialogue(d);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.transcript;
        EXPECT_TRUE(has(r.transcript, c.shown)) << c.what << "\n" << r.transcript;
        EXPECT_EQ(has(r.transcript, not_yet), c.loaded) << c.what;
    }
}

// The script fails on bad.txt twice, answering "t" each time, and then loads ca533.rwl. A log
// already started under the same name is continued, not emptied.
TEST(Opening, RetryWithTheSameNameKeepsTheLogAnotherNameStartsOne) {
    Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.files["bad.txt"] = "A\n1900\nB\n1950\n1.0\n";
    d.input = "bad.txt\n3\n0\n\nt\nbad.txt\n3\n0\n\nt\nca533.rwl\n1\n/\n";
    const DialogueResult r = run_dialogue(d);
    EXPECT_EQ(r.status, 0) << r.transcript;
    ASSERT_TRUE(r.files.count("bad_out_vBrisklowen_v45g.txt"));
    const std::string& bad_log = r.files.at("bad_out_vBrisklowen_v45g.txt");
    // The whole content is compared: two complete heads, one for each attempt, and nothing else.
    // The reason for the failed load therefore does not go to the log.
    EXPECT_EQ(bad_log, banner() + log_head + padded("bad.txt", 50) + "\n" + banner() + log_head +
                           padded("bad.txt", 50) + "\n");
    // The count is 1 although this was the third file named in the run, so the heads of the
    // earlier attempts stay in their own log.
    EXPECT_EQ(occurrences(r.files.at(log_of_ca533), "Program Brisklowen_VORA"), 1u);
}

// Anything at the log's name but a regular file is refused at once (a FIFO
// would otherwise hold the run at the prompt), naming the log and why.
TEST(Opening, ALogThatCannotBeCreatedIsNamed) {
    struct Case {
        const char* name;
        // Puts the obstacle in place before the name is typed. It returns void, which the ASSERT
        // inside the second lambda requires; a failure there leaves the lambda only, not the test.
        void (*plant)(const std::filesystem::path& log);
    };
    const Case cases[] = {
        {"Folder", [](const std::filesystem::path& log) { std::filesystem::create_directory(log); }},
        {"Fifo", [](const std::filesystem::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        dir.write("oak.rwl", "A       1990   100   999\n");
        c.plant(dir.path() / "oak_out_vBrisklowen_v45g.txt");
        // The name, RETURN at the pause after the refusal, and "/" at the second prompt, which
        // ends the run as a StopRun.
        series_test::ScriptedConsole con("oak.rwl\n\n/\n");
        auto run = std::make_unique<driver::ProgramState>();
        // The log name is built from this tag. It is set by hand because ask_data_file is called
        // without the steps that come before it in a whole run.
        run->vertag = "Brisklowen_v45g";
        try {
            driver::ask_data_file(*run);
            // A normal return would mean that the log was accepted in spite of the obstacle.
            ADD_FAILURE() << "the run went on";
        } catch (const console::StopRun& s) {
            EXPECT_EQ(s.status, console::kExitNormal);
        }
        EXPECT_TRUE(has(con.text(), "\n The log file oak_out_vBrisklowen_v45g.txt cannot be created "
                                    "(not a regular file).\n"
                                    " Hit return to enter a new file name or / to exit program.\n"))
            << con.text();
    }
}

// A hard link at the log's name: the new log replaces the name, and the
// other name keeps its content.
TEST(Opening, AHardLinkAtTheLogsNameKeepsItsContent) {
    test_support::TempDir dir;
    dir.write("oak.rwl", "A       1990   100   999\n");
    dir.write("keep.txt", "an earlier log\n");
    // Both names now lead to one file, so a log written into the existing file would change
    // keep.txt as well.
    std::filesystem::create_hard_link(dir.path() / "keep.txt",
                                      dir.path() / "oak_out_vBrisklowen_v45g.txt");
    series_test::ScriptedConsole con("oak.rwl\n");
    auto run = std::make_unique<driver::ProgramState>();
    run->vertag = "Brisklowen_v45g";
    driver::ask_data_file(*run);
    // The log is still open after the question. It has to be closed before it is read back, or
    // lines held in a buffer could be missing.
    console::close_all_units(true);
    EXPECT_EQ(dir.read("keep.txt"), "an earlier log\n");
    EXPECT_TRUE(has(dir.read("oak_out_vBrisklowen_v45g.txt"), "DATA FILE TO PROCESS: oak.rwl"));
    // The full listing also shows that replacing the log leaves no extra file behind.
    EXPECT_EQ(dir.listing(), "keep.txt\noak.rwl\noak_out_vBrisklowen_v45g.txt\n");
}

// Larger than any set could need (a sparse file: no room taken on the disk):
// refused before it is read, then the retry question as after a failed load.
TEST(Opening, ADataFileBeyondAnySetIsRefusedBeforeItIsRead) {
    test_support::TempDir dir;
    dir.write("huge.rwl", "");
    // This is 3221225472 bytes, the figure in the message, and above the limit of 2187972000. The
    // ULL suffix matters, as the value does not fit a 32-bit int.
    std::filesystem::resize_file(dir.path() / "huge.rwl", 3ULL << 30);
    series_test::ScriptedConsole con("q\n");
    auto run = std::make_unique<driver::ProgramState>();
    // load_data takes the name from the state, so the file prompt is skipped here.
    run->fname = "huge.rwl";
    try {
        (void)driver::load_data(*run);
        ADD_FAILURE() << "the run went on";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.status, console::kExitNormal);
    }
    // The comparison covers all the output, so it also shows that no layout question was asked.
    // The blank line that closes a whole run is absent because the StopRun is caught here.
    EXPECT_EQ(con.text(),
              " The data file huge.rwl holds 3221225472 bytes; a set of 3000 series of 9001 years, the most "
              "that can be loaded, takes at most 2187972000 bytes. It is not read.\n" +
                  retry_prompt + "q\n\n Program Terminating\n");
    // The refusal must not leave the data file's unit open, as the next attempt uses the same
    // unit.
    EXPECT_FALSE(console::unit(driver::iodata).is_open());
}

TEST(Opening, EveryLayoutLoadsThroughTheMenu) {
    struct Case {
        const char* what;
        std::string name;
        std::string content;
        std::string answers;
    };
    // Counted series have no menu number of their own: they go in under 1, like ring widths, and
    // are told apart by their content. Their first line needs COUNT1 at the start and "#" in
    // column 80, hence the 79 blanks of which the first six are replaced.
    const Case cases[] = {
        {"ring widths", "a.rwl", "A       1990   100   999\n", "1\n"},
        {"counted series", "c.txt",
         std::string(79, ' ').replace(0, 6, "COUNT1") + "#\nn        3      1900  (3f8.2)\n    1.00    2.00    3.00\n",
         "1\n"},
        {"indices", "i.crn", "crn   1990 998 12 999 139990  0\n", "2\n"},
        {"single column", "s.txt", "abscdef\n1771\n0.1\n0.2\n", "3\n0\n"},
        {"multiple columns", "m.txt", "year A B\n1941 1.0 *******\n1942 1.1 2.0\n", "4\n0\n3\n*\n"},
    };
    for (const Case& c : cases) {
        Dialogue d;
        d.files[c.name] = c.content;
        // The final "/" is meant for the index-mode question. If a layout asked one question more
        // than its answers cover, "/" would go there and the ending checked below would not
        // appear.
        d.input = c.name + "\n" + c.answers + "/\n";
        const DialogueResult r = run_dialogue(d);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.transcript;
        EXPECT_TRUE(r.transcript.ends_with(not_yet)) << c.what << "\n" << r.transcript;
    }
}

}  // namespace
