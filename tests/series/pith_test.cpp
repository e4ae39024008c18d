/*
 * Runs the pith offset dialogue, series::pithy, from start to end against scripted answers and
 * small offset files. Each test writes its files to a temporary folder, joins the user's answers
 * into one string with a newline after each, and calls run_pithy, which returns the offsets, the
 * console text and any stop. The order of the answers matters: whether to use a file, the file
 * name, the reading method, the number of header lines, then a format if method 2 was chosen.
 * After a refusal an empty line answers the request to hit RETURN, and the dialogue goes on from
 * the question it repeats.
 */
#include "series/pith.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/stop.h"
#include "tests/series/series_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using console::Text;
using console::Vec;

// The unit number handed to pithy in each run.
constexpr int kUnit = 70;

// Formats one offset per line. The default puts the number right-aligned in columns 1-4, so 7
// becomes three blanks and a 7, and 8902 fills the field. A format such as "xx%3d" puts filler in
// front, for the tests that type their own record format.
std::string lines_of(const std::vector<int>& offsets, const char* fmt = "%4d") {
    std::string s;
    char buf[32];
    for (int v : offsets) {
        std::snprintf(buf, sizeof buf, fmt, v);
        s += buf;
        s += '\n';
    }
    return s;
}

// Value i stands at position i, so an offset that lands in the wrong place shows up as a wrong
// number.
std::vector<int> one_to(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

// The set as the dialogue passes it: ns series, series i from position
// origin[i-1] of the data file with count[i-1] values.
struct Kept {
    // Both arrays have the full capacity and hold 0 above ns; only the first ns entries describe a
    // series.
    Vec<int> origin{console::maxser, 0};
    Vec<int> count{console::maxser, 0};
    int ns = 0;
    // Nothing is screened out by default: series i comes from position i of the data file. A test
    // that wants gaps changes origin afterwards.
    explicit Kept(int n, int len = 100) : ns(n) {
        for (int i = 1; i <= n; ++i) {
            origin(i) = i;
            count(i) = len;
        }
    }
    // The spans point into this object, so the Kept must outlive the use of the view. A temporary
    // Kept(3) passed to run_pithy lives until that call has returned.
    series::KeptSeries view() const { return {ns, origin.span(), count.span()}; }
};

// The fields start at -1, which differs from the 0 that pithy stores for "no offset", so an entry
// it left untouched can be told from one it set to zero. The stop field means something only when
// stopped is true.
struct Result {
    Vec<int> pith{console::maxser, -1};
    int usepith = -1;
    std::string out;
    bool stopped = false;
    console::StopRun stop;
};

// Plays the answers through one call of pithy. The scripted console has to exist before the call,
// and its text is taken while it still exists, after a normal return and after a stop alike. A
// StopRun is copied into the result so that a test can look at its status; any other exception
// goes through to the test framework.
Result run_pithy(const std::string& answers, const Kept& kept) {
    Result r;
    series_test::ScriptedConsole con(answers);
    const Text fname(50, "site.rwl");
    try {
        series::pithy(console::maxser, kUnit, r.pith.span(), r.usepith, fname, kept.view());
    } catch (const console::StopRun& s) {
        r.stopped = true;
        r.stop = s;
    }
    r.out = con.text();
    return r;
}

// Counts how often a prompt or message was shown, which tells how many times the dialogue came
// back to a question. The search moves on by one character after each hit.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The empty answer takes the default shown in the prompt, which is F.
TEST(Pithy, NoFileGivesZeroOffsetsWithoutFurtherQuestions) {
    for (const char* answer : {"", "F", "f", "false"}) {
        SCOPED_TRACE(answer);
        const Result r = run_pithy(std::string(answer) + "\n", Kept(3));
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(r.usepith, 0);
        // All entries up to the capacity must be zero, not just the three kept series. ASSERT ends
        // the test at the first wrong one instead of reporting thousands.
        for (int i = 1; i <= console::maxser; ++i) ASSERT_EQ(r.pith(i), 0);
        // The whole output is compared, so one more question or message would fail here. The
        // answer appears after the prompt because the console echoes it.
        EXPECT_EQ(r.out, "\n Use a pith offset file? [T]rue or <[F]>alse     ==> " +
                             std::string(answer) + "\n");
    }
}

TEST(Pithy, ReadsOffsetsAfterHeaderLines) {
    test_support::TempDir dir;
    dir.write("off.txt", "site offsets\nsecond title\n" + lines_of(one_to(35)));
    // The answers say: use a file, its name, method 1, two header lines. Method 1 asks for no
    // format.
    const Result r = run_pithy("T\noff.txt\n1\n2\n", Kept(35));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.usepith, 1);
    for (int i = 1; i <= 35; ++i) EXPECT_EQ(r.pith(i), i);
    // One place past the kept series must have gone from -1 to 0.
    EXPECT_EQ(r.pith(36), 0);
    EXPECT_NE(r.out.find("\n NOTE: the order of pith offsets must follow the order\n"
                         " of the file raw ring width records: site.rwl"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n Reading offset file: off.txt"), std::string::npos);
    EXPECT_NE(r.out.find("\n  1Title Line: site offsets"), std::string::npos);
    EXPECT_NE(r.out.find("\n  2Title Line: second title"), std::string::npos);
}

// A byte-order mark in front of the offset file is skipped, with header
// lines (they echo without it) and without (the first offset reads).
TEST(Pithy, AByteOrderMarkInFrontOfTheFileIsSkipped) {
    // The three bytes of the UTF-8 byte-order mark.
    const std::string bom = "\xEF\xBB\xBF";
    // With 0 header lines the mark stands right before the columns of the first offset, where it
    // would shift them; with 1 it stands before the title text.
    for (const int headers : {0, 1}) {
        test_support::TempDir dir;
        const std::string body = (headers ? "site offsets\n" : "") + lines_of({7, 8, 9});
        const std::string answers = "T\noff.txt\n1\n" + std::to_string(headers) + "\n";
        dir.write("off.txt", body);
        const Result plain = run_pithy(answers, Kept(3));
        // The same name is written again with the mark in front, because the name appears in the
        // output and the two outputs must match exactly.
        dir.write("off.txt", bom + body);
        const Result marked = run_pithy(answers, Kept(3));
        ASSERT_FALSE(marked.stopped) << marked.out;
        EXPECT_EQ(marked.out, plain.out) << headers;
        // The offsets are 7, 8 and 9, so series i has 6 + i.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(marked.pith(i), 6 + i) << headers;
    }
}

// The header lines' echo shows text of the file escaped: an escape sequence
// that retitles the window reaches the terminal as question marks.
TEST(Pithy, TheHeaderEchoShowsControlCharactersEscaped) {
    test_support::TempDir dir;
    // The title holds two control characters, the escape that opens the sequence and the bell that
    // ends it. Each becomes one question mark, and the printable "]0;owned" between them stays.
    dir.write("off.txt", "site\x1b]0;owned\a offsets\n" + lines_of({7}));
    const Result r = run_pithy("T\noff.txt\n1\n1\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("\n  1Title Line: site?]0;owned? offsets  "), std::string::npos) << r.out;
    // No raw escape character may be left anywhere in the output, not just in the title line.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Pithy, OffsetsFollowTheDataFileThroughScreening) {
    test_support::TempDir dir;
    // Typed format: skip two columns, read three.
    dir.write("off.txt", lines_of({11, 22, 33, 44, 55}, "xx%3d"));
    // Offsets are picked by the position of a series in the data file, not by its place among the
    // kept ones. Kept series 1 has origin 2 and gets the second offset, 22; kept series 2 has
    // origin 4 and gets 44.
    Kept kept(2);
    kept.origin(1) = 2;  // the screening kept data-file series 2 and 4
    kept.origin(2) = 4;
    // Method 2 asks for a format after the header count. In "xx 22" the format (2x,i3) passes over
    // "xx" and reads " 22". The lower-case t counts as yes.
    const Result r = run_pithy("t\noff.txt\n2\n0\n(2x,i3)\n", kept);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.pith(1), 22);
    EXPECT_EQ(r.pith(2), 44);
    // The offsets 11, 33 and 55 belong to series that were not kept and must not turn up further
    // along.
    for (int i = 3; i <= console::maxser; ++i) ASSERT_EQ(r.pith(i), 0);
}

// A file with too few lines is no error: series 3 and 4 have no line of their own and get 0.
TEST(Pithy, FewerOffsetsThanSeriesLeaveTheRestAtZero) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({5, 6}));
    const Result r = run_pithy("T\noff.txt\n1\n0\n", Kept(4));
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.pith(1), 5);
    EXPECT_EQ(r.pith(2), 6);
    EXPECT_EQ(r.pith(3), 0);
    EXPECT_EQ(r.pith(4), 0);
}

// The limit counts the offsets in the file, not the kept series: one line over the capacity stops
// the run although only three series are kept.
TEST(Pithy, CapacityOfTheOffsetArray) {
    test_support::TempDir dir;
    dir.write("full.txt", lines_of(std::vector<int>(console::maxser, 7)));
    dir.write("over.txt", lines_of(std::vector<int>(console::maxser + 1, 7)));
    const Result full = run_pithy("T\nfull.txt\n1\n0\n", Kept(3));
    ASSERT_FALSE(full.stopped);
    EXPECT_EQ(full.pith(3), 7);

    // The message must be on the console before the stop is thrown, since run_pithy still finds it
    // in the text.
    const Result over = run_pithy("T\nover.txt\n1\n0\n", Kept(3));
    ASSERT_TRUE(over.stopped);
    EXPECT_NE(over.out.find("The number of pith offset values read exceeds the"),
              std::string::npos);
    EXPECT_NE(over.out.find("          This is a fatal error, there is no recovery \n"
                            "          Program Terminating \n"),
              std::string::npos);
}

TEST(Pithy, WrongMethodAsksAgainAfterTheHeaderQuestion) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({1, 2}));
    // The 3 is no method, yet the header question is still asked and takes the 0. Then comes the
    // refusal, the empty line answers its RETURN, and 1 and 0 go to the repeated questions. A
    // refusal given earlier would leave the later answers one question out of step.
    const Result r = run_pithy("T\noff.txt\n3\n0\n\n1\n0\n", Kept(2));
    ASSERT_FALSE(r.stopped) << r.out;
    const auto header_q = r.out.find("Enter number of header lines to skip [none=0]");
    const auto refusal = r.out.find("\n          Please enter 1 or 2 \n"
                                    "           Hit RETURN and try again.\n");
    ASSERT_NE(refusal, std::string::npos);
    // This fails as well if the header question was never shown, because npos is larger than any
    // position.
    EXPECT_LT(header_q, refusal);
    EXPECT_EQ(count_of(r.out, "Select method to read the offset information:"), 2);
    EXPECT_EQ(r.pith(2), 2);
}

TEST(Pithy, FileNamePrompt) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({9}));
    // "/" as the first answer asks for the file; a missing file asks again.
    const Result r = run_pithy("/\nnothere.txt\n\noff.txt\n1\n0\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("\n\n          File > nothere.txt               < not found\n"
                         "           Hit return to enter a new file name or / to quit program.\n"),
              std::string::npos);
    // Asked once for the missing file and once for the good one.
    EXPECT_EQ(count_of(r.out, "Okay? So enter pith offset file name here"), 2);
    EXPECT_EQ(r.pith(1), 9);

    // "/" as the file name ends the run, as the user's choice.
    const Result q = run_pithy("T\n/\n", Kept(1));
    ASSERT_TRUE(q.stopped);
    EXPECT_EQ(q.stop.status, console::kExitNormal);
}

TEST(Pithy, FileNamesBeginningWithASlashAndNamesTooLong) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({9}));
    const std::string absolute = (dir.path() / "off.txt").string();
    // The rest depends on the folder's path fitting the 50-character answer field; a longer one
    // would be refused for its length, and the test would fail for the wrong reason.
    ASSERT_LE(absolute.size(), 50u);
    // An absolute path is a name; a name longer than the answer field is
    // refused whole and the name asked again, never cut to another file's.
    const std::string too_long = std::string(47, 'x') + "off.txt";
    const Result r = run_pithy("T\n" + too_long + "\n\n" + absolute + "\n1\n0\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("\n The file name is longer than 50 characters.\n"
                         "           Hit return to enter a new file name or / to quit program.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, "Okay? So enter pith offset file name here"), 2);
    EXPECT_EQ(r.pith(1), 9);

    // "/" alone, blanks around it allowed, is still the user's end.
    const Result q = run_pithy("T\n  /  \n", Kept(1));
    ASSERT_TRUE(q.stopped);
    EXPECT_EQ(q.stop.status, console::kExitNormal);
}

// An offset that can't be used leads to a dialogue with two ways on: a backslash quits, another
// answer goes back to the method menu. In each case the first line is good and the second is bad,
// so the messages name offset 2.
TEST(Pithy, BadOffsetsLeadToTheErrorDialogue) {
    struct Case {
        const char* name;
        std::string file;
        int len;              // values of each kept series
        const char* message;  // shown before the dialogue, or "" for none
    };
    // Unreadable letters have no message of their own here. The last case is one past the limit:
    // 8902 + 100 values = 9002, where 8901 + 100 = 9001 is still accepted.
    const std::vector<Case> cases = {
        {"letters", "  12\nabcd\n", 100, ""},
        {"negative offset", "  12\n  -3\n", 100, "Pith offset     2 of the file is below 0:    -3"},
        {"ages beyond the year capacity", "  12\n8902\n", 100,
         "Pith offset     2 (  8902) with its series of   100 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        dir.write("off.txt", c.file);
        // The last answer is a single backslash, doubled in the source, and it quits the dialogue.
        const Result quit = run_pithy("T\noff.txt\n1\n0\n\\\n", Kept(2, c.len));
        ASSERT_TRUE(quit.stopped);
        EXPECT_NE(quit.out.find("\n          There was an error reading the pith offset \n"
                                "          values in file  : off.txt"),
                  std::string::npos);
        EXPECT_NE(quit.out.find("          enter [\\] to quit  : \\\n"), std::string::npos);
        EXPECT_NE(quit.out.find("This is a fatal error, there is no recovery"),
                  std::string::npos);
        if (*c.message) {
            EXPECT_NE(quit.out.find(c.message), std::string::npos) << quit.out;
        }

        // Any other answer reads the file again from the method menu.
        const Result retry = run_pithy("T\noff.txt\n1\n0\nr\n1\n0\n\\\n", Kept(2, c.len));
        ASSERT_TRUE(retry.stopped);
        EXPECT_EQ(count_of(retry.out, "There was an error reading the pith offset"), 2);
        EXPECT_EQ(count_of(retry.out, "Select method to read the offset information:"), 2);
    }
}

// The largest sum that passes: 8901 + 100 values = 9001. An offset of 0 is valid too, as only
// values below 0 are refused.
TEST(Pithy, OffsetReachingExactlyTheYearCapacityIsAccepted) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({0, 8901}));
    const Result r = run_pithy("T\noff.txt\n1\n0\n", Kept(2, 100));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.pith(2), 8901);
}

TEST(Pithy, TypedFormatThatIsNotAFormatAsksForTheMethodAgain) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({4}));
    // "(i4" lacks its closing bracket. The empty line answers the RETURN, and method 1 then reads
    // the same file.
    const Result r = run_pithy("T\noff.txt\n2\n0\n(i4\n\n1\n0\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("          Not a valid record format: (i4\n"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "Select method to read the offset information:"), 2);
    EXPECT_EQ(r.pith(1), 4);
}

// An answer with no visible character is no format: it is refused like any
// text that is not one (and never reaches the record writer as a text
// without data).
TEST(Pithy, BlankTypedFormatsAreRefusedAndTheMethodAskedAgain) {
    // An empty line, a lone tab, and blanks that fill the 40-character format field exactly.
    for (const std::string& blank : {std::string(), std::string("\t"), std::string(40, ' ')}) {
        test_support::TempDir dir;
        dir.write("off.txt", lines_of({4}));
        const Result r = run_pithy("T\noff.txt\n2\n0\n" + blank + "\n\n1\n0\n", Kept(1));
        ASSERT_FALSE(r.stopped) << r.out;
        // Nothing follows the colon and its blank, so the tab and the 40 blanks are not repeated
        // in the message.
        EXPECT_NE(r.out.find("          Not a valid record format: \n"), std::string::npos) << r.out;
        EXPECT_EQ(count_of(r.out, "Select method to read the offset information:"), 2);
        EXPECT_EQ(r.pith(1), 4);
    }
}

// A typed format longer than its field is refused whole, never cut to a
// format that reads other columns; blanks after it do not count.
TEST(Pithy, TypedFormatsLongerThanTheirFieldAreRefused) {
    // The lengths are 1 + 33 + 6 = 40, which just fits, then 41, then 7 characters with 50 blanks
    // after them. Blanks inside the brackets count towards the length; those after the format
    // don't.
    const struct {
        std::string format;
        bool taken;
    } cases[] = {
        {"(" + std::string(33, ' ') + "2x,i3)", true},  // 40 characters
        {"(" + std::string(34, ' ') + "2x,i3)", false},
        {"(2x,i3)" + std::string(50, ' '), true},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        dir.write("off.txt", lines_of({11, 22}, "xx%3d"));
        // The answers after the format serve the refused case. When the format is taken, the run
        // ends before it gets to them and they stay unread.
        const Result r = run_pithy("T\noff.txt\n2\n0\n" + c.format + "\n\n2\n0\n(2x,i3)\n", Kept(2));
        ASSERT_FALSE(r.stopped) << r.out;
        EXPECT_EQ(r.pith(2), 22) << c.format;
        const bool refused =
            r.out.find("\n The format is longer than 40 characters.\n           Hit RETURN and try again.\n") !=
            std::string::npos;
        EXPECT_EQ(refused, !c.taken) << c.format << r.out;
        EXPECT_EQ(count_of(r.out, "Select method to read the offset information:"), c.taken ? 1 : 2) << c.format;
        // The refusal has to come from the length alone: the 41-character text would be a valid
        // format if it were read.
        EXPECT_EQ(count_of(r.out, "Not a valid record format"), 0) << c.format;
    }
}

// An offset file far larger than any set of offsets is refused before it is
// read (a file of several GB would be read whole at every try), naming its
// size and the limit; the name is asked again.
TEST(Pithy, AnOffsetFileTooLargeIsRefusedBeforeItIsRead) {
    test_support::TempDir dir;
    dir.write("big.txt", "");
    // The limit comes from the code under test, so the test follows it when the capacity changes;
    // only the 3001 in the message is written out.
    const long long limit = series::largest_pith_file(console::maxser);
    // Grows the empty file to one byte over the limit without the test having to write that much
    // data.
    std::filesystem::resize_file(dir.path() / "big.txt", static_cast<std::uintmax_t>(limit + 1));
    dir.write("off.txt", lines_of({9}));
    const Result r = run_pithy("T\nbig.txt\n\noff.txt\n1\n0\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("\n The pith offset file big.txt holds " + std::to_string(limit + 1) +
                         " bytes; the offsets of 3001 series take at most " + std::to_string(limit) +
                         " bytes. It is not read.\n"
                         "           Hit return to enter a new file name or / to quit program.\n"),
              std::string::npos)
        << r.out;
    // Only off.txt is announced; big.txt was turned away before that step.
    EXPECT_EQ(count_of(r.out, "Reading offset file: "), 1);
    EXPECT_EQ(r.pith(1), 9);
    EXPECT_LT(limit, 64LL << 20);  // a few MB, against files of GB
}

TEST(Pithy, TypedFormatOfUnboundedWorkIsRefusedAndTheMethodAskedAgain) {
    test_support::TempDir dir;
    dir.write("off.txt", lines_of({4}));
    // Six nested counts of 999 ask for 999 to the sixth power, about 10 to the 18th, skipped
    // columns. The format is well formed, so it has to be refused for its work and not for its
    // spelling.
    const Result r = run_pithy("T\noff.txt\n2\n0\n(999(999(999(999(999(999x))))),i4)\n\n1\n0\n", Kept(1));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("          Not a valid record format: (999(999(999(999(999(999x))))),i4)\n"
                         "          format \"(999(999(999(999(999(999x))))),i4)\": expected a smaller "
                         "repeat count"),
              std::string::npos)
        << r.out;
    // The method menu comes up twice, but the file is announced just once.
    EXPECT_EQ(count_of(r.out, "Reading offset file: "), 1);
    EXPECT_EQ(count_of(r.out, "Select method to read the offset information:"), 2);
    EXPECT_EQ(r.pith(1), 4);
}

TEST(Pithy, EndOfInputEndsTheRun) {
    // The input ends where the file name is asked for. The run must stop there with the
    // end-of-input status instead of asking for ever.
    const Result r = run_pithy("T\n", Kept(1));
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.stop.status, console::kExitEndOfInput);
}

}  // namespace
