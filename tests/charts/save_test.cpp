// Saving charts as colour PostScript from the plot options menu, without a
// display: the file name, a page ghostscript can render with the data
// colours on it, the chart's texts, and the menu's answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "chart_data.h"
#include "chart_harness.h"
#include "charts/frame.h"
#include "console/stop.h"
#include "tests/support/interrupt.h"

namespace {

using chart_test::ChartData;
using chart_test::count_of;
using chart_test::DisplaySetting;
using chart_test::ScratchFolder;
using chart_test::ScriptedConsole;

// The line that plt3's longer menu has in common with the standard one, so counting it tells how
// often a menu was shown whichever routine ran.
const std::string kMenuTitle = " |************* plot options menu ***************|";
// Has no newline at its end: tests that compare a whole line or the start of the output add it.
// The bracketed reason is part of the text, so this does not match the notice for a display that
// is set but cannot be opened.
const std::string kNoScreen =
    " Charts are not shown on screen (no display); each can still be saved "
    "from the plot options menu.";

struct SaveCase {
    // Becomes the last part of the test's name, so googletest needs it unique in the table and
    // made of letters, digits and underscores: hence spaghetti_OneColumn for the second spaghetti
    // case.
    const char* routine;
    std::function<void(const ChartData&)> run;
    const char* file;
    // Each text goes through ps_string before the search, so parentheses are written here without
    // escapes, as in scatplt's "0.6(x)".
    std::vector<std::string> texts;  // as they stand in the PostScript
    // False is a claim too: the page may then hold at most 50 pixels of the colour.
    bool blue;
    bool red;
};

// googletest finds this by the argument's type, so it must stay in the same namespace as SaveCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.routine;
}

class SaveChart : public ::testing::TestWithParam<SaveCase> {};

// Runs one routine through a save, then checks the same file twice: as text for its markers and
// labels, and as a rendered image for size and colours.
TEST_P(SaveChart, WritesRenderablePostScriptUnderItsName) {
    const SaveCase& c = GetParam();
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // Declared outside the block because the console's text is needed after the console itself is
    // gone.
    std::string out;
    {
        // "s" saves and brings the menu back, "c" leaves it. That makes the two menus counted
        // below.
        ScriptedConsole con("s\nc\n");
        c.run(data);
        out = con.text();
    }
    // The menu comes back after the save; the no-screen notice stands once.
    EXPECT_EQ(count_of(out, kMenuTitle), 2) << out;
    EXPECT_EQ(count_of(out, kNoScreen), 1) << out;

    const auto file = folder.path() / c.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << c.file;
    const std::string ps = chart_test::read_file(file);
    // A search from the end limited to position 0 can match only at the very start, so this is a
    // prefix test.
    EXPECT_EQ(ps.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(ps.find("%%EOF"), std::string::npos);
    for (const std::string& t : c.texts)
        EXPECT_NE(ps.find(chart_test::ps_string(t)), std::string::npos) << t;

    // No resolution is passed, and the default gives 50 dpi: 8.5 x 11 inches become 425 x 550
    // pixels. The assertion has to stop the test on failure, since the lines after it dereference
    // the image.
    const auto img = chart_test::render_postscript(file);
    ASSERT_TRUE(img.has_value()) << "ghostscript could not render " << c.file;
    EXPECT_EQ(img->width, 425);  // a letter page at 50 dpi
    EXPECT_EQ(img->height, 550);
    EXPECT_GT(img->count(chart_test::kBlack), 500);  // frame, axes, labels
    // Comparing two truth values checks both directions: a colour that is missing fails, and so
    // does one that should not be there.
    EXPECT_EQ(img->count(chart_test::kBlue) > 50, c.blue);
    EXPECT_EQ(img->count(chart_test::kRed) > 50, c.red);
}

// Some routines share a file name (plt3, plt4 and plt5 use fig1). That does no harm here, as each
// test saves a single chart in its own scratch folder; SharedSaveName covers such charts saved in
// one run.
const SaveCase kSaveCases[] = {
    {"plot1",
     [](const ChartData& d) { d.plot1(); },
     "MeanSegmentLengthAndMeanTreeAge.ps",
     {"Mean Segment Length And Mean Tree Age", " Mean Segment Length", "Mean Approx Tree Age",
      "Years"},
     true,
     true},
    {"spaghetti",
     [](const ChartData& d) { d.spaghetti(); },
     "BiweightsForSignalFreeChronology.ps",
     {"Biweights For Signal Free Chronology", "Iteration:   3  hh,med,hl,min biwgts", "Indices"},
     true,
     true},
    // A single column is blue (and the blank second legend shows nothing).
    {"spaghetti_OneColumn",
     [](const ChartData& d) { d.spaghetti(1); },
     "BiweightsForSignalFreeChronology.ps",
     {"Biweights For Signal Free Chronology"},
     true,
     false},
    {"plt1",
     [](const ChartData& d) { d.plt1(); },
     "fig11.ps",
     {"Initial RC and MVF fit", "Biological Year"},
     true,
     true},
    {"plt3",
     [](const ChartData& d) {
         // plt3 takes its flag by reference and may change it, so it needs a variable. The value
         // it leaves is not looked at here; PlotOptionsMenu checks it.
         int iplot = 1;
         d.plt3(iplot);
     },
     "fig1",
     {"Iteration #   12", "CA534B", "Calendar Year", "Biological Year"},
     true,
     true},
    {"plt4",
     [](const ChartData& d) { d.plt4(); },
     "fig1",
     {"Initial RC and Fit", "Iteration #    1", "Iteration #    2"},
     true,
     true},
    {"plt5",
     [](const ChartData& d) { d.plt5(); },
     "fig1",
     {"Regional Curves", "Initial", "/Final"},
     true,
     true},
    {"plt2",
     [](const ChartData& d) { d.plt2(); },
     "fig11.ps",
     {"First Detrending", "Average Indices", "Calendar Year"},
     false,
     true},
    {"plt6",
     [](const ChartData& d) { d.plt6(); },
     "fig1b.ps",
     {"STD Power Spectrum", "SSF Power Spectrum", "Frequency (cycles/yr.)", "log10 Power"},
     true,
     true},
    {"scatplt",
     [](const ChartData& d) { d.scatplt(); },
     "fig1b.ps",
     {" Y= -1.25 + 0.6(x)  Rho= 0.8765432", "log(LEVEL)", "log(SPREAD)"},
     true,
     true},
};

INSTANTIATE_TEST_SUITE_P(EveryRoutine, SaveChart, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.routine); });

// A row is one scripted conversation with plt3's menu and the state it must leave behind.
struct MenuCase {
    const char* name;
    // One line for each time the menu is shown, the last being the one that leaves it. A script
    // that is too short would run into the end of input, which stops the run with an exception.
    const char* answers;
    // One more than the number of save and replot answers, since each of these brings the menu
    // back: "s", "r", "c" gives 3.
    int menus;   // times the menu is shown
    bool saved;  // the file exists afterwards
    // Drops to 0 for "n" in either case; the other answers in the table leave it at 1.
    int iplot;   // plt3's flag on return (starting from 1)
};

// The plain TESTs further down use the same suite name without this fixture. They do not clash,
// because googletest runs the parameterised ones under the prefix "Answers/".
class PlotOptionsMenu : public ::testing::TestWithParam<MenuCase> {};

// plt3 carries the one extra answer ("[n]o more plots"); the other answers
// behave alike for every routine.
TEST_P(PlotOptionsMenu, AnswersSaveReplotOrLeave) {
    const MenuCase& c = GetParam();
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // Starts at 1 so that a 0 afterwards can have come only from the call.
    int iplot = 1;
    std::string out;
    {
        ScriptedConsole con(c.answers);
        data.plt3(iplot);
        out = con.text();
    }
    // This options line belongs to plt3's menu; the standard menu has a different one without
    // "[n]o more plots".
    EXPECT_EQ(count_of(out, " | [s]ave  [c]ontinue  [r]eplot  [n]o more plots |"), c.menus) << out;
    EXPECT_EQ(std::filesystem::exists(folder.path() / "fig1"), c.saved);
    EXPECT_EQ(iplot, c.iplot);
}

// Letters count in either case, and an empty line, "/" or an unknown letter leaves the menu as "c"
// does. ReplotTwice, traced: "r" shows menu 2, "R" shows menu 3, "x" leaves, so there are 3 menus
// and no file.
const MenuCase kMenuCases[] = {
    {"SaveThenContinue", "S\nc\n", 2, true, 1},
    {"SaveReplotContinue", "s\nr\nc\n", 3, true, 1},  // no screen: the replot draws nothing
    {"SaveTwice", "s\ns\nC\n", 3, true, 1},           // the second save writes fig1-2
    {"EmptyAnswer", "\n", 1, false, 1},
    {"Slash", "/\n", 1, false, 1},
    {"OtherLetter", "y\n", 1, false, 1},
    {"NoMorePlots", "N\n", 1, false, 0},
    {"SaveThenNoMorePlots", "s\nn\n", 2, true, 0},
    {"ReplotTwice", "r\nR\nx\n", 3, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Answers, PlotOptionsMenu, ::testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlotOptionsMenu, StandardMenuLinesAndPrompt) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    ScriptedConsole con("n\n");  // not an option of the standard menu: it continues
    data.plot1();
    // The complete output is compared, so an extra line or a changed blank anywhere fails. The
    // text ends right after the prompt: the answer is not echoed into it.
    EXPECT_EQ(con.text(), kNoScreen +
                                "\n"
                                " Chart: Mean Segment Length And Mean Tree Age\n"
                                "\n"
                                " |************* plot options menu ***************|\n"
                                " |-----------------------------------------------|\n"
                                " |       [s]ave   <[c]ontinue>   [r]eplot        |\n"
                                " |_______________________________________________|\n"
                                "\n"
                                "  enter option number > ");
    // Leaving without a save must create nothing at all, whatever the name, so the folder is
    // checked rather than one file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// When the answers run out the menu has to end the run through StopRun; taking the end of input
// for an empty answer would let plt6 return as if the user had continued.
TEST(PlotOptionsMenu, EndOfInputEndsTheRun) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // One answer for two menus: the save uses it up, and the menu that comes back finds no input.
    ScriptedConsole con("s\n");
    try {
        data.plt6();
        // Reached only if plt6 returns normally. FAIL records the failure and returns from the
        // test; it throws nothing here that the catch below could take for the expected stop.
        FAIL() << "the menu must not wait past the end of input";
    } catch (const console::StopRun& stop) {
        EXPECT_EQ(stop.status, console::kExitEndOfInput);
    }
    // The save was finished before the input ended, so the stop must not take the chart away.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "fig1b.ps"));
}

TEST(NoDisplay, NoticeOncePerRunAndScreenOnlyChartIsSkipped) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // Two answers for three charts: linguine2 must not show a menu, or it would use up the first
    // answer and spaghetti would meet the end of input.
    ScriptedConsole con("c\nc\n");
    data.linguine2();  // screen only: nothing but the notice
    data.plot1();
    data.spaghetti();
    const std::string out = con.text();
    EXPECT_EQ(out.rfind(kNoScreen + "\n", 0), 0u) << out;
    // Searches for the part of the notice before the bracketed reason, so a second notice would be
    // counted even if it gave another reason.
    EXPECT_EQ(count_of(out, "Charts are not shown"), 1);
    EXPECT_EQ(count_of(out, kMenuTitle), 2);
}

TEST(NoDisplay, UnreachableDisplayIsNamed) {
    ScratchFolder folder;
    // A display is set here but cannot be opened, so the notice must give its name in place of "no
    // display".
    DisplaySetting unreachable(std::string(":9999"));
    ChartData data;
    ScriptedConsole con("c\n");
    data.plt5();
    EXPECT_EQ(
        con.text().rfind(" Charts are not shown on screen (display :9999 cannot be opened)", 0),
        0u)
        << con.text();
}

// Titles are passed as 60-character texts, as wide as the longest one in the table. Blanks are
// dropped wherever they stand, while commas and equals signs stay.
TEST(SaveName, TitleWithoutBlanksThenPs) {
    using console::Text;
    struct Case {
        const char* title;
        const char* file;
    };
    // The last two rows test the full width. The first of them has 59 characters with one blank
    // inside, so 58 remain before ".ps"; the other fills all 60 without a blank and must lose
    // nothing. An empty title leaves just the ending.
    const Case cases[] = {
        {"Mean Segment Length And Mean Tree Age", "MeanSegmentLengthAndMeanTreeAge.ps"},
        {" Iteration  Convergence Statistics, Iter =  12",
         "IterationConvergenceStatistics,Iter=12.ps"},
        {"", ".ps"},
        {"A23456789B123456789C123456789D123456789E123456789F1234567 9",
         "A23456789B123456789C123456789D123456789E123456789F12345679.ps"},
        {"A23456789B123456789C123456789D123456789E123456789F123456789X",
         "A23456789B123456789C123456789D123456789E123456789F123456789X.ps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charts::detail::title_file_name(Text(60, c.title)), c.file);
}

TEST(ChartText, EscapeCharacterTrailingBlanksAndNonAscii) {
    using charts::detail::plot_text;
    // "#" starts an escape sequence in plotted text, so it is doubled to be drawn as itself. The
    // three blanks inside stay and the six at the end go.
    EXPECT_EQ(plot_text("Iteration #   12      "), "Iteration ##   12");
    // A leading blank is kept, unlike trailing ones.
    EXPECT_EQ(plot_text(" Mean Segment Length"), " Mean Segment Length");
    // Each byte outside printable ASCII becomes one "?", the tab included, so four bytes stay four
    // characters. The hex escape ends before "t" because that is not a hex digit; a letter from a
    // to f there would be read as part of it.
    EXPECT_EQ(plot_text("\xE9t\xE9\t"), "?t??");
    EXPECT_EQ(plot_text("    "), "");
}

TEST(ChartText, Plt1ShowsTheFirstThirtyCharactersOfItsTitle) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // 34 characters long: the 30th is the "t" that begins "title", so the cut falls inside the
    // word.
    data.rc_title = "Initial RC and MVF fit, long title";
    ScriptedConsole con("s\nc\n");
    data.plt1();
    const std::string ps = chart_test::read_file(folder.path() / "fig11.ps");
    // The parentheses delimit a PostScript string, so the closing one right after "t" shows that
    // the text ends there.
    EXPECT_NE(ps.find("(Initial RC and MVF fit, long t)"), std::string::npos);
    EXPECT_EQ(ps.find("long title"), std::string::npos);
}

TEST(SaveName, UnwritableFileIsReportedAndTheMenuGoesOn) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // Squeezing removes blanks but keeps the slash, so "no such folder/x" becomes the path
    // nosuchfolder/x.ps.
    data.title = "no such folder/x";  // the squeezed name points into a missing folder
    ScriptedConsole con("s\nc\n");
    data.plot1();
    const std::string out = con.text();
    EXPECT_NE(out.find(" The chart cannot be saved: file nosuchfolder/x.ps cannot be written "
                       "(no such file or directory)."),
              std::string::npos)
        << out;
    // The failed save brings the menu back just as a successful one does, and "c" then leaves it:
    // two menus.
    EXPECT_EQ(count_of(out, kMenuTitle), 2);
}

// The three lists run in parallel and must have the same length, since the test uses one index for
// a chart, its file and its text.
struct SharedNameCase {
    const char* name;
    std::vector<std::function<void(const ChartData&)>> charts;  // saved in turn
    // The first entry is the shared name itself. The test also creates that file beforehand, and
    // later messages refer to it.
    std::vector<std::string> files;   // the file each save writes
    // Must not occur in the other charts of the row, unless their entry is the very same string.
    std::vector<std::string> texts;   // a text of each chart
};

void PrintTo(const SharedNameCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedSaveName : public ::testing::TestWithParam<SharedNameCase> {};

// Charts that share a name never replace one another's file in a run: each
// later save goes to the next free name, and every save says where it went.
// A file of that name that was there before the run is replaced.
TEST_P(SharedSaveName, ALaterSaveGoesToTheNextFreeName) {
    const SharedNameCase& c = GetParam();
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    // Stands for a file left by an earlier run. If its mere presence made the name count as taken,
    // the first chart would go to the "-2" name and the test would fail.
    chart_test::write_file(folder.path() / c.files[0], "from an earlier run\n");
    ChartData data;
    std::string answers;
    // Each chart needs its own save and continue, all read from one console.
    for (std::size_t k = 0; k < c.charts.size(); ++k) answers += "s\nc\n";
    ScriptedConsole con(answers);
    for (const auto& chart : c.charts) chart(data);
    const std::string out = con.text();
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        SCOPED_TRACE(c.files[k]);
        const std::string ps = chart_test::read_file(folder.path() / c.files[k]);
        EXPECT_NE(ps.find(chart_test::ps_string(c.texts[k])), std::string::npos);
        // The other charts' texts must be absent, which shows that no file was overwritten or
        // mixed. Equal texts are skipped, or the SameTitle row could not pass.
        for (std::size_t other = 0; other < c.texts.size(); ++other)
            if (c.texts[other] != c.texts[k])
                EXPECT_EQ(ps.find(chart_test::ps_string(c.texts[other])), std::string::npos);
        // The first save names just its file; later ones also name the chart file that made them
        // move on.
        const std::string line =
            k == 0 ? " The chart is saved in " + c.files[0] + ".\n"
                   : " The chart is saved in " + c.files[k] + " (" + c.files[0] +
                         " holds a chart saved earlier in this run).\n";
        EXPECT_EQ(count_of(out, line), 1) << out;
    }
    EXPECT_EQ(count_of(out, " The chart is saved in "), static_cast<int>(c.files.size()));
    // One name per line, so the number of newlines is the number of entries. Equality with the
    // expected files shows that no temporary is left, and the listing itself is printed on
    // failure.
    std::string listing;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        listing += e.path().filename().string() + "\n";
    EXPECT_EQ(count_of(listing, "\n"), static_cast<int>(c.files.size())) << listing;
}

// The number goes before the ".ps" ending, as in fig1b-2.ps, or at the end of a name without one:
// fig1, fig1-2, fig1-3.
const SharedNameCase kSharedNameCases[] = {
    {"Spectra",
     {[](const ChartData& d) { d.plt6(); }, [](const ChartData& d) { d.scatplt(); }},
     {"fig1b.ps", "fig1b-2.ps"},
     {"STD Power Spectrum", "log(LEVEL)"}},
    {"Fig11",
     {[](const ChartData& d) { d.plt1(); }, [](const ChartData& d) { d.plt2(); }},
     {"fig11.ps", "fig11-2.ps"},
     {"Biological Year", "First Detrending"}},
    {"Fig1WithoutPs",
     {[](const ChartData& d) {
          int iplot = 1;
          d.plt3(iplot);
      },
      [](const ChartData& d) { d.plt4(); }, [](const ChartData& d) { d.plt5(); }},
     {"fig1", "fig1-2", "fig1-3"},
     {"CA534B", "Initial RC and Fit", "Regional Curves"}},
    // The same title twice (the RBAR and EPS charts share theirs).
    {"SameTitle",
     {[](const ChartData& d) { d.plot1(); }, [](const ChartData& d) { d.plot1(); }},
     {"MeanSegmentLengthAndMeanTreeAge.ps", "MeanSegmentLengthAndMeanTreeAge-2.ps"},
     {"Mean Segment Length And Mean Tree Age", "Mean Segment Length And Mean Tree Age"}},
};

INSTANTIATE_TEST_SUITE_P(Charts, SharedSaveName, ::testing::ValuesIn(kSharedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Links planted at the chart's name and at the next temporary names, to a
// file with content or to a name that does not exist: no target is written.
TEST(SaveFile, LinksPlantedAtTheChartsNameAreNotFollowed) {
    // Both kinds of link are needed: writing through the first would change the target's content,
    // and writing through the dangling one would create the target.
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "link to a file" : "dangling link");
        ScratchFolder folder;
        DisplaySetting no_display(std::nullopt);
        if (target_exists) chart_test::write_file(folder.path() / "victim.txt", "precious\n");
        namespace fs = std::filesystem;
        // Relative names work here because the scratch folder is the working directory while it
        // exists.
        fs::create_symlink("victim.txt", "fig1b.ps");
        // Temporary numbers are taken in turn: the next ones are planted too.
        for (int k = 0; k < 50; ++k)
            fs::create_symlink("victim.txt", "fig1b.ps.~" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(k) + ".brisk-tmp");
        ChartData data;
        ScriptedConsole con("s\nc\n");
        data.plt6();
        // The link itself must have been replaced by a regular file; otherwise the next line could
        // be reading the page through it.
        EXPECT_FALSE(fs::is_symlink("fig1b.ps"));
        EXPECT_EQ(chart_test::read_file("fig1b.ps").rfind("%!PS-Adobe", 0), 0u);
        // For the dangling link this requires that the target still does not exist after the save.
        EXPECT_EQ(fs::exists("victim.txt"), target_exists);
        if (target_exists) EXPECT_EQ(chart_test::read_file("victim.txt"), "precious\n");
        // A link at the name does not count as a chart saved in this run, so the plain name is
        // used and not "-2".
        EXPECT_NE(con.text().find(" The chart is saved in fig1b.ps.\n"), std::string::npos);
    }
}

// An interrupt while the page is being written leaves the chart's name as
// it was (a complete earlier chart), and no temporary.
TEST(SaveFile, AnInterruptedSaveLeavesNoHalfPage) {
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    chart_test::write_file(folder.path() / "fig1b.ps", "an earlier chart\n");
    // The interrupt comes before the temporary is renamed to the chart's name, the point where a
    // careless save could leave both a temporary and a damaged chart.
    const int status =
        test_support::run_interrupted_at(console::detail::TempMoment::before_rename, [] {
            ChartData data;
            ScriptedConsole con("s\nc\n");
            data.plt6();
        });
    // A run ended by a signal gives 128 plus its number, here 128 + 15 = 143. Another status means
    // that the checks below say nothing about an interrupted save.
    EXPECT_EQ(status, 128 + SIGTERM) << "the interrupt did not come";
    EXPECT_EQ(chart_test::read_file(folder.path() / "fig1b.ps"), "an earlier chart\n");
    // The earlier chart is the one entry allowed; a temporary left behind would make it 2.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

struct TitleCase {
    const char* routine;
    std::function<void(const ChartData&)> run;
    // As the menu prints it, which can differ from the drawn text: scatplt's begins without the
    // blank that its label on the page has. For charts with two panels it names both.
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.routine;
}

class MenuTitle : public ::testing::TestWithParam<TitleCase> {};

// Without a display each menu says which chart it would save, before the
// menu, every time it is shown.
TEST_P(MenuTitle, EachMenuOfAChartNotShownNamesIt) {
    const TitleCase& c = GetParam();
    ScratchFolder folder;
    DisplaySetting no_display(std::nullopt);
    ChartData data;
    // A replot brings the menu back without saving, so the name must be printed for the second
    // menu as well.
    ScriptedConsole con("r\nc\n");
    c.run(data);
    const std::string out = con.text();
    // The searched text joins the chart's line, the blank line and the menu's title, so a name
    // printed elsewhere does not count. The next check rules out further "Chart:" lines.
    EXPECT_EQ(count_of(out, " Chart: " + std::string(c.title) + "\n\n" + kMenuTitle), 2) << out;
    EXPECT_EQ(count_of(out, " Chart: "), 2) << out;
}

const TitleCase kTitleCases[] = {
    {"plot1", [](const ChartData& d) { d.plot1(); }, "Mean Segment Length And Mean Tree Age"},
    {"spaghetti", [](const ChartData& d) { d.spaghetti(); },
     "Biweights For Signal Free Chronology"},
    {"plt1", [](const ChartData& d) { d.plt1(); }, "Initial RC and MVF fit"},
    {"plt3",
     [](const ChartData& d) {
         // Needed because plt3 takes the flag by reference; "r" and "c" leave it at 1.
         int iplot = 1;
         d.plt3(iplot);
     },
     "Iteration #   12, series CA534B"},
    {"plt4", [](const ChartData& d) { d.plt4(); }, "Regional Curves and Fits"},
    {"plt5", [](const ChartData& d) { d.plt5(); }, "Regional Curves"},
    {"plt2", [](const ChartData& d) { d.plt2(); }, "First Detrending and Average Indices"},
    {"plt6", [](const ChartData& d) { d.plt6(); }, "STD Power Spectrum and SSF Power Spectrum"},
    {"scatplt", [](const ChartData& d) { d.scatplt(); }, "Y= -1.25 + 0.6(x)  Rho= 0.8765432"},
};

INSTANTIATE_TEST_SUITE_P(EveryRoutine, MenuTitle, ::testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.routine); });

}  // namespace
