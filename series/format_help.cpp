/*
 * Shows example pages of the input layouts and pages through the data file on the console. dathlp
 * loops over a menu: 1 to 4 lead through show_page to constant tables of text, and an answer that
 * does not decode leads to snoop. snoop reads the unit line by line, pausing after every fifth
 * line, and calls show_lines to read the end of the file a second time. Both work on the position
 * of the open unit, so snoop rewinds it before reading and before returning.
 */
#include "series/format_help.h"

#include <cctype>

#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/text.h"
#include "console/units.h"

namespace series {
namespace {

using console::Format;
using console::ReadStatus;
using console::Text;

const Format f_select = Format::parse("(/1x,'Select a file type to see an example.')");
const Format f_help_menu = Format::parse(
    "(/1x,'_____   Input Format Help Menu    _____'"
    "/1x,'Raw ring-widths (mm-decade)          [1] '"
    "/1x,'Chronologies (index-decade)          [2] '"
    "/1x,'Single Column                        [3]'"
    "/1x,'Multiple Columns                     [4]'"
    "/1x,'Enter zero when finished             [0]'"
    "/1x,'Enter H for further help'"
    "/1x,'________________________________________'"
    "/1x,'Enter a value between  [0-4]       : ',$)");
// Only one column is read, so the first character alone decides: "12" is taken as 1.
const Format f_i1 = Format::parse("(i1)");
const Format f_range = Format::parse("(/1x,'You must enter a value between 0 and 4'/)");
const Format f_text = Format::parse("(1x,a)");
const Format f_heading = Format::parse("(/1x,a)");
const Format f_example = Format::parse("(/1x,'Example:'/)");

// Without a width, the descriptor takes as many characters as the text it fills, here the first
// 100 of a line.
const Format f_line = Format::parse("(a)");
const Format f_snoop_heading = Format::parse("(/1x,a,a)");
// The five blanks equal the 1x, i3 and 1x that f_numbered puts before its text (1 + 3 + 1), so
// ruler column 1 stands over the first character of a line. Change the two formats together.
const Format f_ruler = Format::parse("(5x,a,a)");
const Format f_numbered = Format::parse("(1x,i3,1x,a)");
const Format f_page_prompt = Format::parse("(/1x,a,a,$)");
const Format f_end_snoop = Format::parse("(/1x,'end-of-snoop: ',i5,' lines read')");
// Ends with a blank line, unlike f_end_snoop, because a question follows it.
const Format f_end_snoop_gap = Format::parse("(/1x,'end-of-snoop: ',i5,' lines read'/)");
const Format f_again_prompt = Format::parse("(1x,'more <ret> or return to main program <m> ',$)");
const Format f_last_five = Format::parse("(/1x,'last 5 lines in file (first 100 characters of each line):')");

// The halves are printed as one ruler. The first has 45 characters, so the 5 that opens the
// second, after four dots, falls on column 50, and the final 10 starts in column 100.
constexpr std::string_view ruler_1 = ".........1.........2.........3.........4.....";
constexpr std::string_view ruler_2 = "....5.........6.........7.........8.........9.........10";
constexpr std::string_view closing = "und so veite, und so veite, ... ";
constexpr std::string_view hit_return = " <Hit Return to continue>";

// f_text puts one blank before each row, so on the screen these columns stand one place further
// right than they do in the table.
constexpr std::string_view page_ring_widths[] = {
    "HBM01A  1940   176   198   164   188   214   148   188    66   150    88",
    "HBM01A  1950   142    98   161   226    72    78   197    84   153   209",
    "HBM01A  1960    74   189   114    69    82   171   167    77   121    83",
    "HBM01A  1970   201   168    75   204    91   117   221   220   209    75",
    "HBM01A  1980   207   209   161    72   116    71   202    94   134   167",
    "HBM01A  1990    96   198    90   206   138   203   234   106    86   208",
    "HBM01A  2000   206 -9999",
    "HBM01B  1740   243   128   175   104   220   262    96   224    95   238",
    "HBM01B  1750   132   207   254   216   189   278   160   199   229   196",
    "HBM01B  1760   172   156   143   283   126   258   279   142   100   227",
    "HBM01B  1770   156   214   206   167   266   194   153   235    98   110",
    "HBM01B  1780   211   187   122   273   167   118   205   187    90   251",
    "HBM01B  1790   156 -9999",
};
constexpr std::string_view page_chronologies[] = {
    "tst1a.raw -- no data title --                             1st itrdb line missing  raw",
    "2nd itrdb line missing                                    2nd itrdb line missing  raw",
    "3rd itrdb line missing                                    3rd itrdb line missing  raw",
    "tst1a.1950 458 321442 321473 32 942 32 996 321017 321517 321317 321487 321234 32  raw",
    "tst1a.1960 440 32 491 32 852 321270 321660 32 433 32 424 32 934 321625 321483 32  raw",
    "tst1a.19701695 321212 32 882 321090 321669 321010 32 346 321245 321027 32 644 32  raw",
    "tst1a.19801551 32 539 321311 32 420 32 746 32 888 32 564 32 807 321114 321100 32  raw",
    "tst1a.19901316 32 465 32 640 321219 321122 321425 32 869 32 580 321181 321426 32  raw",
    "tst1a.2000 507 32 295 32 505 329990  09990  09990  09990  09990  09990  09990  0  raw",
    "tst1a.std -- no data title --                             1st itrdb line missing  std",
    "2nd itrdb line missing                                    2nd itrdb line missing  std",
    "3rd itrdb line missing                                    3rd itrdb line missing  std",
    "tst1a.1950 885 321323 321025 32 967 321299 32 989 32 836 32 754 32 684 32 780 32  std",
    "tst1a.1960 754 32 837 321274 32 838 32 612 321096 321203 32 786 32 869 32 888 32  std",
    "tst1a.1970 604 32 749 321029 321147 32 978 321224 321179 32 926 32 728 321307 32  std",
    "tst1a.19801127 321232 321270 321292 321357 32 655 321067 321398 321296 321172 32  std",
    "tst1a.19901001 321007 321008 321003 32 706 321093 321249 321010 32 663 32 795 32  std",
    "tst1a.2000 874 32 702 32 911 329990  09990  09990  09990  09990  09990  09990  0  std",
};
// Padding keeps one row per year for all series: the fourth one ends in 1955, so its cells for
// 1956 and 1957 hold asterisks.
constexpr std::string_view page_columns_1[] = {
    " 1944  *******  *******   3.2260   6.0800  *******   ",
    " 1945  *******   1.1839   1.9900   1.7251  *******   ",
    " 1946   2.7383   1.0997   0.8013   1.6622  *******   ",
    " 1947   1.3783   2.8726   0.9454   5.7837  *******   ",
    " 1948   4.3002   1.6467   2.2379   2.7801   2.8757   ",
    " 1949   1.5002   5.6389   6.4607   3.4561   3.5579   ",
    " 1950   1.2895   1.3825   2.7530   2.3091   5.5245   ",
    " 1951   1.7202   0.9316   6.2206   3.8111   1.6356   ",
    " 1952   3.8961   0.9541   3.8102   6.3775   5.7210   ",
    " 1953   4.7683   2.2884   2.8902   1.7521   5.2000   ",
    " 1954   3.8358   5.2406   2.6791   2.0713   5.4256   ",
    " 1955   6.4141   5.6600   5.3946   5.4645   5.0173   ",
    " 1956   2.0924   3.7505   2.8267  *******   0.9652   ",
    " 1957   0.9592   2.3927   2.2773  *******   4.7474   ",
};
constexpr std::string_view page_columns_2[] = {
    "  1941  -9.9     -9.9      2.8200   3.3580  -9.9  ",
    "  1942  -9.9      6.2521   3.3492   6.1410  -9.9  ",
    "  1943   6.4318   6.2435   2.8784   2.0566  -9.9  ",
    "  1944   2.0930   1.9212   1.9649   4.3572   5.9318",
    "  1945   5.5905   3.5330   4.5220   5.3580   1.2832",
    "  1946   4.5653   5.9857   5.2591   5.0758   3.5248",
    "  1947   1.8176   5.2981   2.6953   5.3647   6.3384",
    "  1948   3.0563   3.0879   6.1967   4.9314   1.7690",
    "  1949   1.5241   1.6616   5.9577   5.3971   1.6332",
    "  1950   5.5111   6.3877   4.5464   2.7973   3.9274",
    "  1951   1.5466   0.8812   6.3341   4.5031   3.8015",
    "  1952   6.1217   3.2727   5.7689  -9.9      5.5091",
    "  1953   2.0029   2.2355   2.4699  -9.9      2.1711",
};

// Each source row is one series, but show prints every string on its own line, which is the layout
// being explained: identifier, first year, then one value per line.
constexpr std::string_view page_single_column[] = {
    "abscdef", "1771", "0.1", "0.2", "0.3", "...", "..",
    "bbscdef", "1772", "0.4", "0.5", "0.6", "...", "..",
    "cbscdef", "1773", "0.7", "0.8", "0.9", "...", "..",
};

constexpr std::string_view columns_explained[] = {
    "This format requires you to provide the total number ",
    "of columns in your file (e.g., 6 in the examples below)",
    "along with the sentinel value or character string used ",
    "as a spacer to keep the rows correctly aligned by year. ",
};

// The length is deduced from the array, so rows can be added to a table without keeping a count
// anywhere.
template <std::size_t N>
void show(const std::string_view (&lines)[N]) {
    for (std::string_view l : lines) console::write(f_text, {l});
}

// body is a plain function pointer, so the lambdas passed in cannot capture; the tables they print
// are constants of this namespace.
void example_page(std::string_view heading, void (*body)()) {
    console::write(f_heading, {heading});
    body();
    console::write(f_text, {closing});
    console::pause(hit_return);
}

void show_page(int k) {
    switch (k) {
    case 1:
        example_page("rrw - decade format", [] {
            console::write(f_example);
            show(page_ring_widths);
        });
        break;
    case 2:
        example_page("chronology - index format", [] {
            console::write(f_example);
            show(page_chronologies);
        });
        break;
    case 3:
        example_page("Single Column", [] {
            console::write(f_example);
            show(page_single_column);
        });
        break;
    // The caller admits only 1 to 4, so this is page 4. It shows two examples with a pause after
    // each, which the single pause of example_page cannot do.
    default:
        console::write(f_heading, {"Multiple Columns"});
        show(columns_explained);
        console::write(f_heading, {"Example 1:  Sentinel = ******* "});
        console::write_line("");
        console::write(f_text, {" YEAR   HKTC01A  HKTC01B  HKTC01C  HKTC01D  HKTC25A "});
        show(page_columns_1);
        console::write(f_text, {" ......................................................"});
        console::write(f_text, {closing});
        console::pause("  <Hit Return to continue>");
        console::write(f_heading, {"Example 2:  Sentinel = -9.9 "});
        console::write_line("");
        console::write(f_text, {"  year   HKTC01A  HKTC01B  HKTC01C  HKTC01D  HKTC25A "});
        show(page_columns_2);
        console::write(f_text, {"  ....................................................."});
        console::write(f_text, {closing});
        console::pause(hit_return);
        break;
    }
}

// The first character of an answer, lower case; blank for an empty one.
char first_lower(const std::string& answer) {
    // tolower is undefined for negative values, which a plain char above 127 can have, hence the
    // cast to unsigned char. The blank for an empty answer matches neither "m" nor "e", so Return
    // alone means go on.
    return answer.empty() ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
}

void show_ruler() { console::write(f_ruler, {ruler_1, ruler_2}); }

void show_line(int number, const Text& line) { console::write(f_numbered, {number, line}); }

// Lines first .. last of the file (from its start), numbered.
void show_lines(int iunit, int first, int last) {
    console::File& file = console::unit(iunit);
    file.rewind();
    Text line(100);
    for (int k = 1; k <= last; ++k) {
        if (console::read(iunit, f_line, {line}) != ReadStatus::ok) return;
        if (k >= first) show_line(k, line);
    }
}

}  // namespace

void dathlp(int iunit) {
    console::write(f_select);
    for (;;) {
        console::write(f_help_menu);
        // Set anew in each round, so an earlier choice cannot be taken for the present one.
        int k = 0;
        const ReadStatus st = console::read(f_i1, {k});
        if (st == ReadStatus::end_of_file) console::stop_end_of_input();
        // End of input was handled just above, so what remains is an answer that is no digit.
        // After the viewer the menu is shown again.
        if (st != ReadStatus::ok) {
            snoop(iunit);
            continue;
        }
        if (k == 0) return;
        if (k >= 1 && k <= 4)
            show_page(k);
        else
            console::write(f_range);
    }
}

void snoop(int iunit) {
    console::File& file = console::unit(iunit);
    file.rewind();
    console::write(f_snoop_heading, {"snooping in the data file ", "(first 100 characters/line):"});
    show_ruler();
    Text line(100);
    for (;;) {
        // Both are reset for each pass over the file: the line count starts again, and an earlier
        // "e" does not suppress the paging of the next pass.
        int count = 0;
        char last = ' ';
        // Any status but ok ends the pass, so a read error is treated like the end of the file.
        while (console::read(iunit, f_line, {line}) == ReadStatus::ok) {
            ++count;
            // After "e" the lines are still read and counted, without being shown, because the
            // closing total and the last five lines depend on count.
            if (last == 'e') continue;
            show_line(count, line);
            if (count % 5 != 0) continue;
            console::write(f_page_prompt, {"more <ret>, read to end <e>, ", "return to main program <m> "});
            last = first_lower(console::read_answer_or_stop());
            if (last == 'm') {
                // Leaving in the middle of the file needs its own rewind, or the load would start
                // at the line after the last one shown.
                file.rewind();
                console::write(f_end_snoop, {count});
                return;
            }
            // The next five lines get a fresh ruler; after "e" none follow here, and the closing
            // listing writes its own.
            if (last != 'e') show_ruler();
        }
        if (last == 'e') {
            console::write(f_last_five);
            show_ruler();
            show_lines(iunit, count - 4 > 1 ? count - 4 : 1, count);
        }
        // Serves both ways on: the return below and another pass from the first line.
        file.rewind();
        console::write(f_end_snoop_gap, {count});
        console::write(f_again_prompt);
        // Any answer but "m", an empty one included, shows the file again from the top.
        if (first_lower(console::read_answer_or_stop()) == 'm') return;
    }
}

}  // namespace series
