#include "charts/frame.h"

#include <X11/Xutil.h>
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "charts/screen.h"
#include "console/answer_text.h"
#include "console/console.h"
#include "console/format.h"
#include "console/units.h"

namespace charts::detail {

namespace {

constexpr const char* kScreenDevice = "xwin";
constexpr const char* kFileDevice = "psc";
constexpr const char* kWindowName = "Brisklowen chart: press a key or click to continue";

// Steps shared by every drawing: the colours, then the library's start.
void begin_drawing() {
    plscol0(kWhite, 255, 255, 255);
    plscol0(kBlack, 0, 0, 0);
    plscolbg(255, 255, 255);
    plinit();
}

// The chart window waits for the user with the window device's own wait at
// the end of the page, which shows the chart as drawn (its locate mode
// would draw a crosshair that inverts the colours under the pointer). The
// device hands each key and click to these handlers first: while the chart
// is being drawn they are dropped (a key would otherwise end the wait
// before it began, and Q would end the program); once the drawing is done,
// any key but a lone modifier, or any click, dismisses the chart.
struct WindowWait {
    bool drawn = false;
};

void on_window_key(PLGraphicsIn* gin, void* data, int* exit_eventloop) {
    const bool modifier = IsModifierKey(gin->keysym);
    // The device acts on some keys itself (Return, L for locate mode, Q):
    // it sees none.
    gin->keysym = 0;
    gin->string[0] = '\0';
    if (static_cast<const WindowWait*>(data)->drawn && !modifier) *exit_eventloop = 1;
}

void on_window_click(PLGraphicsIn* gin, void* data, int* exit_eventloop) {
    gin->button = 0;  // the device ends its wait on button 3 itself
    if (static_cast<const WindowWait*>(data)->drawn) *exit_eventloop = 1;
}

bool can_draw() {
    if (fonts_available()) return true;
    screen().notice_no_fonts();
    return false;
}

bool draw_on_screen(const Drawing& draw, bool menu_follows) {
    if (!can_draw()) return false;
    const std::string reason = screen().unavailable_reason();
    if (!reason.empty()) {
        screen().notice_no_screen(reason);
        return false;
    }
    const std::string failure = run_in_window_process([&draw] {
        plsdev(kScreenDevice);
        // For the window device the file name is the display.
        plsfnam(std::getenv("DISPLAY"));
        plspage(0.0, 0.0, kScreenWidth, kScreenHeight, 0, 0);
        plsetopt("plwindow", kWindowName);
        WindowWait wait;
        plspause(1);
        plsKeyEH(on_window_key, &wait);
        plsButtonEH(on_window_click, &wait);
        begin_drawing();
        draw();
        // The page ends in plend, which waits there for a key or a click.
        wait.drawn = true;
        plend();
    });
    if (failure.empty()) return true;
    screen().notice_not_shown(failure, menu_follows);
    return false;
}

void cannot_save(const std::string& file, int err) {
    console::write_line(" The chart cannot be saved: file " + file + " cannot be written (" +
                        console::reason_text(err) + ").");
}

bool draw_to_file(const Drawing& draw, const std::string& name) {
    if (!fonts_available()) {
        console::write_line(
            " The chart cannot be saved: the plotting library's font file plxtnd5.fnt is missing.");
        return false;
    }
    if (!has_device(kFileDevice)) {
        console::write_line(
            " The chart cannot be saved: the plotting library has no PostScript device.");
        return false;
    }
    Screen& run = screen();
    const std::string file = run.save_name(name);
    // The page goes to a new temporary through a stream of our own (the
    // library then opens no file itself, and would end the process if it
    // could not), and onto its name only once it is complete.
    console::NewFile out;
    int err = out.create(file);
    std::FILE* stream = err == 0 ? out.open_stream() : nullptr;
    if (err == 0 && stream == nullptr) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        cannot_save(file, err);
        return false;
    }
    plsdev(kFileDevice);
    plsfile(stream);
    begin_drawing();
    draw();
    plend();  // closes the stream
    err = out.stream_error();
    if (err == 0) err = out.close_fd();
    if (err == 0) err = out.rename_onto_name();
    if (err != 0) {
        out.discard();
        cannot_save(file, err);
        return false;
    }
    run.note_saved(file);
    console::write_line(file == name ? " The chart is saved in " + file + "."
                                     : " The chart is saved in " + file + " (" + name +
                                           " holds a chart saved earlier in this run).");
    return true;
}

using console::Format;
const Format kMenuTop = Format::parse("(/1x,'|************* plot options menu ***************|')");
const Format kMenuRule = Format::parse("(1x,'|-----------------------------------------------|')");
const Format kMenuChoices =
    Format::parse("(1x,'|       [s]ave   <[c]ontinue>   [r]eplot        |')");
const Format kMenuChoicesNoMore =
    Format::parse("(1x,'| [s]ave  [c]ontinue  [r]eplot  [n]o more plots |')");
const Format kMenuBottom =
    Format::parse("(1x,'|_______________________________________________|')");
const Format kMenuPrompt = Format::parse("(/1x,' enter option number > ',$)");
const Format kAnswer = Format::parse("(a1)");

void write_menu(Menu menu) {
    console::write(kMenuTop);
    console::write(kMenuRule);
    console::write(menu == Menu::no_more_plots ? kMenuChoicesNoMore : kMenuChoices);
    console::write(kMenuBottom);
    console::write(kMenuPrompt);
}

// The answer's first character ("C" before the read, so only a typed
// character decides); end of input ends the run.
char read_menu_answer() {
    console::Text answer(1, "C");
    console::check_answer(console::read(kAnswer, {answer}));
    return answer(1);
}

}  // namespace

Choice show(const Drawing& draw, const ChartName& name, Menu menu) {
    bool shown = draw_on_screen(draw, true);
    for (;;) {
        // Without the chart on the screen, the title tells which one the
        // menu would save.
        if (!shown) console::write_line(" Chart: " + name.title);
        write_menu(menu);
        const char c = read_menu_answer();
        if (c == 's' || c == 'S') {
            (void)draw_to_file(draw, name.file);
        } else if (c == 'r' || c == 'R') {
            shown = draw_on_screen(draw, true);
        } else if (menu == Menu::no_more_plots && (c == 'n' || c == 'N')) {
            return Choice::no_more_plots;
        } else {
            return Choice::go_on;
        }
    }
}

void show_on_screen(const Drawing& draw) {
    (void)draw_on_screen(draw, false);
}

std::string title_file_name(const console::Text& ctitle) {
    console::Text squeezed = ctitle;
    console::stringclean(squeezed, squeezed.len());
    return std::string(squeezed.trimmed()) + ".ps";
}

ChartName title_chart_name(const console::Text& ctitle) {
    return {.title = console_title(ctitle.str()), .file = title_file_name(ctitle)};
}

std::string console_title(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string plot_text(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        if (c == '#') {
            out += "##";
        } else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            out.push_back('?');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Range usable_range(double lo, double hi, bool any, double flat_pad) {
    if (!any || !std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) {
        double pad = flat_pad > 0.0 ? flat_pad : 0.1 * std::fabs(lo);
        if (pad == 0.0) pad = 1.0;
        return {lo - pad, hi + pad};
    }
    return {lo, hi};
}

namespace {

// Margins of the frame in text heights: the library's standard ones, with
// one more line at the top, where the library writes a value axis' scale
// factor about four and a half lines above the frame.
constexpr double kLeftMargin = 8.0;
constexpr double kRightMargin = 5.0;
constexpr double kBottomMargin = 5.0;
constexpr double kTopMargin = 6.0;

void whole_number_label(PLINT, PLFLT value, char* text, PLINT length, PLPointer) {
    std::snprintf(text, static_cast<std::size_t>(length), "%.0f", std::round(value));
}

// The major tick step of a whole-number axis over span: 1, 2 or 5 times a
// power of ten, as the library would choose it, but never below 1.
double whole_number_tick(double span) {
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double lg = std::log10(span);
    double power = std::floor(lg);
    const double rest = lg - power;
    double step;
    if (rest > std::log10(6.0)) {
        step = 2.0;
    } else if (rest > std::log10(3.0)) {
        step = 1.0;
    } else if (rest > std::log10(1.5)) {
        step = 5.0;
        power -= 1.0;
    } else {
        step = 2.0;
        power -= 1.0;
    }
    return std::max(1.0, step * std::pow(10.0, power));
}

}  // namespace

void env(double xmin, double xmax, double ymin, double ymax, int axis, XAxis xaxis) {
    const Range x = usable_range(xmin, xmax, true, 1.0);
    const Range y = usable_range(ymin, ymax, true);
    pladv(0);
    PLFLT def = 0.0, height = 0.0;
    plgchr(&def, &height);
    PLFLT sx0 = 0.0, sx1 = 1.0, sy0 = 0.0, sy1 = 1.0;
    plgspa(&sx0, &sx1, &sy0, &sy1);
    const double w = sx1 - sx0;
    const double h = sy1 - sy0;
    plvpor(kLeftMargin * height / w, 1.0 - kRightMargin * height / w, kBottomMargin * height / h,
           1.0 - kTopMargin * height / h);
    plwind(x.lo, x.hi, y.lo, y.hi);

    // The box options plenv gives each axis code.
    std::string xopt = "bcnst";
    std::string yopt = "bcnstv";
    if (axis == kAxesGrid) {
        xopt = "abcgnst";
        yopt = "abcgnstv";
    } else if (axis == kAxesLogY) {
        yopt = "bclnstv";
    }
    PLFLT xtick = 0.0;
    PLINT nxsub = 0;
    if (xaxis == XAxis::whole_numbers) {
        xopt += 'o';
        plslabelfunc(whole_number_label, nullptr);
        xtick = whole_number_tick(x.hi - x.lo);
        if (xtick == 1.0) nxsub = 1;
    }
    plbox(xopt.c_str(), xtick, nxsub, yopt.c_str(), 0.0, 0);
    plslabelfunc(nullptr, nullptr);
}

namespace {

struct Window {
    double xlo, xhi, ylo, yhi;
};

Window current_window() {
    PLFLT x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    plgvpw(&x0, &x1, &y0, &y1);
    Window w{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
    // A hair wider, so a line lying exactly on an edge (a zero line at the
    // bottom of the frame) is kept.
    const double px = (w.xhi - w.xlo) * 1e-9;
    const double py = (w.yhi - w.ylo) * 1e-9;
    return {w.xlo - px, w.xhi + px, w.ylo - py, w.yhi + py};
}

// Liang-Barsky: the part t0..t1 of the segment p + t (q - p) inside w.
bool clip(const Window& w, double px, double py, double qx, double qy, double& t0, double& t1) {
    t0 = 0.0;
    t1 = 1.0;
    const double dx = qx - px;
    const double dy = qy - py;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px - w.xlo, w.xhi - px, py - w.ylo, w.yhi - py};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    return t0 <= t1;
}

}  // namespace

void line(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) return;
    const Window w = current_window();
    std::vector<PLFLT> rx;
    std::vector<PLFLT> ry;
    rx.reserve(n);
    ry.reserve(n);
    auto flush = [&] {
        if (rx.size() >= 2) plline(static_cast<PLINT>(rx.size()), rx.data(), ry.data());
        rx.clear();
        ry.clear();
    };
    for (std::size_t i = 1; i < n; ++i) {
        const double px = x[i - 1], py = y[i - 1], qx = x[i], qy = y[i];
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy)) {
            flush();
            continue;
        }
        double t0 = 0.0, t1 = 1.0;
        if (!clip(w, px, py, qx, qy, t0, t1)) {
            flush();
            continue;
        }
        if (t0 > 0.0 || rx.empty()) {
            flush();
            rx.push_back(px + t0 * (qx - px));
            ry.push_back(py + t0 * (qy - py));
        }
        rx.push_back(t1 < 1.0 ? px + t1 * (qx - px) : qx);
        ry.push_back(t1 < 1.0 ? py + t1 * (qy - py) : qy);
        if (t1 < 1.0) flush();
    }
    flush();
}

void points(std::span<const double> x, std::span<const double> y, int code) {
    const std::size_t n = std::min(x.size(), y.size());
    const Window w = current_window();
    std::vector<PLFLT> px;
    std::vector<PLFLT> py;
    px.reserve(n);
    py.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        if (x[i] < w.xlo || x[i] > w.xhi || y[i] < w.ylo || y[i] > w.yhi) continue;
        px.push_back(x[i]);
        py.push_back(y[i]);
    }
    if (!px.empty()) plpoin(static_cast<PLINT>(px.size()), px.data(), py.data(), code);
}

std::vector<double> year_axis(long long first, int n) {
    std::vector<double> years(static_cast<std::size_t>(std::max(n, 0)));
    for (std::size_t k = 0; k < years.size(); ++k)
        years[k] = static_cast<double>(first + static_cast<long long>(k));
    return years;
}

std::vector<double> to_double(console::Span<const float> v, int n) {
    n = std::clamp(n, 0, v.size());
    std::vector<double> out(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) out[static_cast<std::size_t>(k - 1)] = v(k);
    return out;
}

int count_non_finite(std::span<const double> v) {
    return static_cast<int>(
        std::count_if(v.begin(), v.end(), [](double d) { return !std::isfinite(d); }));
}

void report_left_out(int count) {
    if (count <= 0) return;
    console::write_line(" " + std::to_string(count) +
                        " chart values that are not numbers are left out of the chart.");
}

}  // namespace charts::detail
