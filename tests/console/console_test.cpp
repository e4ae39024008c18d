// The line console and the run frame: echo of piped answers, end of input,
// stops, and the stop request.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "console/console.h"
#include "console/run.h"
#include "console/stop.h"
#include "console/units.h"
#include "tests/support/temp_dir.h"

using console::Format;
using console::ReadStatus;
using test_support::TempDir;

namespace {

const Format kPrompt = Format::parse("(/1x,'Enter the MINIMUM segment length',t50,'==> ',$)");

// Points the console at in-memory streams for one test.
class Console : public ::testing::Test {
protected:
    void start(const std::string& input, bool echo = true) {
        in_.str(input);
        in_.clear();
        console::term().set_streams(in_, out_, echo);
    }
    void TearDown() override {
        console::term().set_streams(std::cin, std::cout, false);
        console::close_all_units(false);
    }
    std::istringstream in_;
    std::ostringstream out_;
};

TEST_F(Console, PipedAnswersAreEchoedAfterTheirPrompt) {
    start("25\n\tx\r\n");
    console::write(kPrompt);
    std::string a = console::read_answer_or_stop();
    console::write_line(" next");
    EXPECT_EQ(a, "25");
    console::write_prompt(" name ==> ");
    a = console::read_answer_or_stop();
    EXPECT_EQ(a, "        x");  // tab expanded, carriage return dropped
    std::string prompt_line = " Enter the MINIMUM segment length";
    prompt_line.resize(49, ' ');
    EXPECT_EQ(out_.str(), "\n" + prompt_line + "==> 25\n next\n name ==>         x\n");
}

// Text taken from a file (an identifier with an escape sequence, a binary
// line) never reaches the terminal raw: every control character of a record
// is shown as '?', on every path a record takes to the console.
TEST_F(Console, ControlCharactersOfEveryRecordAreShownAsQuestionMarks) {
    start("");
    const std::string id = std::string("C\x1b[2J") + '\0' + "\a\t\r\x7f\xc3\xa9";
    const std::string shown = "C?[2J?????\xc3\xa9";  // bytes above 0x7f are kept
    console::write_line(" Series " + id + ".");
    console::write(Format::parse("(1x,'Series  ',a8,'  truncation after')"), {id});
    console::write_prompt(id + " ==> ");
    console::write_line("");
    {
        console::CapturedOutput captured;
        {
            console::ThreadCapture scope(captured);
            console::write_line(" captured " + id);
        }
        captured.replay();
    }
    EXPECT_EQ(out_.str(), " Series " + shown + ".\n Series  " + shown.substr(0, 8) + "  truncation after\n" +
                              shown + " ==> \n captured " + shown + "\n");
}

TEST_F(Console, TypedAnswersAreNotEchoedAgain) {
    start("25\n", false);
    console::write_prompt("==> ");
    EXPECT_EQ(console::read_answer_or_stop(), "25");
    EXPECT_EQ(out_.str(), "==> ");
}

TEST_F(Console, EndOfInputIsItsOwnResult) {
    start("last line without line feed");
    std::string a;
    EXPECT_EQ(console::read_answer(a), ReadStatus::ok);
    EXPECT_EQ(a, "last line without line feed");
    EXPECT_EQ(console::read_answer(a), ReadStatus::end_of_file);
    EXPECT_EQ(console::read_answer(a), ReadStatus::end_of_file);  // and stays so
    int v = 5;
    EXPECT_EQ(console::read_list({v}), ReadStatus::end_of_file);
    EXPECT_THROW(console::read_answer_or_stop(), console::StopRun);
    console::pause("Hit Return to continue");  // at end of input a pause returns
    EXPECT_NE(out_.str().find(" Hit Return to continue\n"), std::string::npos);
}

TEST_F(Console, FreeFormAnswersWaitForAValueAndKeepItOnSlash) {
    start("\n\n 12\n/\n");
    int v = 0;
    ASSERT_EQ(console::read_list({v}), ReadStatus::ok);  // empty lines give no value
    EXPECT_EQ(v, 12);
    ASSERT_EQ(console::read_list({v}), ReadStatus::ok);
    EXPECT_EQ(v, 12);  // "/" leaves it unchanged
}

TEST_F(Console, EndOfInputAtAQuestionEndsTheRunOnALineOfItsOwn) {
    TempDir dir;
    start("");
    const int status = console::run_program([] {
        console::write(kPrompt);
        const std::string a = console::read_answer_or_stop();
        return a.empty() ? 5 : 6;
    });
    EXPECT_EQ(status, console::kExitEndOfInput);
    std::string prompt_line = " Enter the MINIMUM segment length";
    prompt_line.resize(49, ' ');
    EXPECT_EQ(out_.str(), "\n" + prompt_line + "==> \nEnd of input: no answer could be read, the run ends.\n");
}

TEST_F(Console, HowARunEndsDecidesWhichResultsAreKept) {
    TempDir dir;
    dir.write("a.txt", "previous a\n");
    dir.write("b.txt", "previous b\n");
    const Format line = Format::parse("(a)");
    start("\n");
    // A normal end keeps every result written.
    EXPECT_EQ(console::run_program([&] {
                  if (!console::unit(30).open_unknown("a.txt")) return 9;
                  (void)console::write(30, line, {"new a"});
                  return 0;
              }),
              0);
    EXPECT_EQ(dir.read("a.txt"), "new a\n");
    // A stop (here the user's own, status 0) keeps results closed before
    // it, and leaves an unfinished one as it was.
    EXPECT_EQ(console::run_program([&] {
                  if (!console::unit(9).open_unknown("log.txt", true)) return 9;
                  (void)console::write(9, line, {"logged"});
                  if (!console::unit(30).open_unknown("a.txt")) return 9;
                  (void)console::write(30, line, {"newer a"});
                  console::unit(30).close();
                  if (!console::unit(31).open_unknown("b.txt")) return 9;
                  (void)console::write(31, line, {"half of b"});
                  console::stop_by_user(" ");
              }),
              0);
    EXPECT_EQ(dir.read("a.txt"), "newer a\n");
    EXPECT_EQ(dir.read("b.txt"), "previous b\n");
    EXPECT_EQ(dir.read("log.txt"), "logged\n");
    EXPECT_EQ(dir.listing(), "a.txt\nb.txt\nlog.txt\n");
    // A fatal stop with a pause waits for one line, then ends with status 1.
    start("\nnot read\n");
    EXPECT_EQ(console::run_program([]() -> int { console::stop("Error in Sbr ROBSUM: Max number of series exceeded", true); }),
              console::kExitFatal);
    EXPECT_EQ(out_.str().substr(out_.str().size() - 52), "Error in Sbr ROBSUM: Max number of series exceeded\n\n");
    std::string rest;
    EXPECT_EQ(console::read_answer(rest), ReadStatus::ok);
    EXPECT_EQ(rest, "not read");
}

// Ctrl-C while the program waits for an answer: the run ends at once with
// status 130, the unfinished result keeps its previous version, no
// temporary is left and the log holds every record written.
TEST(StopRequest, CtrlCEndsTheRunAtOnceAndLeavesConsistentFiles) {
    TempDir dir;
    dir.write("r.txt", "complete\n");
    int in_pipe[2];
    ASSERT_EQ(::pipe(in_pipe), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::close(in_pipe[1]);
        const int status = console::run_program([] {
            const Format line = Format::parse("(a)");
            if (!console::unit(9).open_unknown("log.txt", true)) return 9;
            if (!console::unit(30).open_unknown("r.txt")) return 9;
            (void)console::write(30, line, {"half"});
            (void)console::write(9, line, {"waiting"});
            console::write_prompt("==> ");
            (void)console::read_answer_or_stop();
            return 8;
        });
        ::_exit(status);
    }
    ::close(in_pipe[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dir.read("log.txt") != "waiting\n" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(dir.read("log.txt"), "waiting\n");
    EXPECT_NE(dir.listing().find(".brisk-tmp"), std::string::npos);  // the result is being written
    ::kill(pid, SIGINT);
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    ::close(in_pipe[1]);
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), console::kExitInterrupt);
    EXPECT_EQ(dir.read("r.txt"), "complete\n");
    EXPECT_EQ(dir.listing(), "log.txt\nr.txt\n");
}

}  // namespace
