#include "charts/screen.h"

#include <X11/Xlib.h>
#include <plplot/plplot.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "console/console.h"

#ifndef BRISK_PLPLOT_LIB
#error "the build must define BRISK_PLPLOT_LIB (the plotting library's font folder)"
#endif

namespace charts {

namespace {

constexpr const char* kFontFile = "plxtnd5.fnt";

constexpr int kProbeAttempts = 10;
constexpr std::chrono::milliseconds kProbePause{50};

bool readable(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

}  // namespace

std::string_view plplot_lib_folder() {
    return BRISK_PLPLOT_LIB;
}

bool set_plplot_lib() {
    const std::string folder(plplot_lib_folder());
    if (!readable(folder + "/" + kFontFile)) return false;
    ::setenv("PLPLOT_LIB", folder.c_str(), 1);
    return true;
}

bool fonts_available() {
    if (const char* env = std::getenv("PLPLOT_LIB"); env != nullptr && *env != '\0') {
        if (readable(std::string(env) + "/" + kFontFile)) return true;
    }
    return readable(std::string(plplot_lib_folder()) + "/" + kFontFile);
}

bool has_device(std::string_view name) {
    // The library fills caller-owned arrays and takes their capacity in the count.
    constexpr int kCapacity = 256;
    const char* menu[kCapacity];
    const char* names[kCapacity];
    const char** pmenu = menu;
    const char** pnames = names;
    int n = kCapacity;
    plgDevs(&pmenu, &pnames, &n);
    for (int i = 0; i < n && i < kCapacity; ++i)
        if (names[i] != nullptr && name == names[i]) return true;
    return false;
}

std::string Screen::unavailable_reason() {
    if (!has_device("xwin")) return "the plotting library has no window device";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no display";
    if (held_ != nullptr && held_name_ == display) return {};
    // A server whose last client has just left may be resetting, and
    // refuses connections for a moment: a failed probe is tried again. A
    // display that stayed away through that is not there, and each later
    // chart tries it once, so a run with such a display is not slowed.
    const int attempts = absent_name_ == display ? 1 : kProbeAttempts;
    Display* d = XOpenDisplay(display);
    for (int attempt = 1; d == nullptr && attempt < attempts; ++attempt) {
        std::this_thread::sleep_for(kProbePause);
        d = XOpenDisplay(display);
    }
    if (d == nullptr) {
        absent_name_ = display;
        return std::string("display ") + display + " cannot be opened";
    }
    // Only a different display (tests switch between private servers)
    // replaces the held connection.
    if (held_ != nullptr) XCloseDisplay(static_cast<Display*>(held_));
    held_ = d;
    held_name_ = display;
    return {};
}

namespace {

// The window process reports why it ended early through this pipe end.
int g_report_fd = -1;

void report_and_leave(const char* why, int status) {
    if (g_report_fd >= 0) {
        const std::size_t n = std::strlen(why);
        (void)!::write(g_report_fd, why, n);
    }
    ::_exit(status);
}

constexpr int kShown = 0;
constexpr int kLibraryStopped = 2;
constexpr int kConnectionBroken = 3;
constexpr int kEndedOtherwise = 4;

int on_library_exit(const char* message) {
    std::string why = "the plotting library stopped";
    if (message != nullptr && *message != '\0') why += std::string(": ") + message;
    report_and_leave(why.c_str(), kLibraryStopped);
    return kLibraryStopped;
}

int on_connection_broken(Display*) {
    report_and_leave("the connection to the display broke", kConnectionBroken);
    return kConnectionBroken;
}

// The window process never runs the program's exit work (it would write
// the program's buffered output and files a second time).
void leave_without_exit_work() {
    ::_exit(kEndedOtherwise);
}

[[noreturn]] void window_process(const std::function<void()>& chart, int report_fd,
                                 pid_t program) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a chart window never outlives the program
    if (::getppid() != program) ::_exit(kEndedOtherwise);  // it ended before the line above
    // The program's stop handlers clean up its files; this process has none.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);  // a broken connection then reaches Xlib as an error
    g_report_fd = report_fd;
    std::atexit(leave_without_exit_work);
    plsexit(on_library_exit);
    XSetIOErrorHandler(on_connection_broken);
    try {
        chart();
    } catch (...) {
        report_and_leave("the chart could not be drawn", kEndedOtherwise);
    }
    ::_exit(kShown);
}

}  // namespace

std::string run_in_window_process(const std::function<void()>& chart) {
    // Nothing buffered may be written twice by the copy of the process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return "no process for the chart window could be started";
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no process for the chart window could be started";
    }
    if (pid == 0) {
        ::close(fds[0]);
        window_process(chart, fds[1], program);
    }
    ::close(fds[1]);
    std::string why;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            why.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kShown) return {};
    if (!why.empty()) return why;
    if (WIFSIGNALED(status))
        return "the chart window's process ended on signal " + std::to_string(WTERMSIG(status));
    return "the chart window's process ended early";
}

void Screen::notice_no_screen(std::string_view reason) {
    if (screen_noticed_) return;
    screen_noticed_ = true;
    console::write_line(std::string(" Charts are not shown on screen (") + std::string(reason) +
                        "); each can still be saved from the plot options menu.");
}

void Screen::notice_not_shown(std::string_view reason, bool menu_follows) {
    console::write_line(std::string(" This chart is not shown on screen (") + std::string(reason) +
                        (menu_follows ? "); it can still be saved from the plot options menu."
                                      : ")."));
}

void Screen::notice_no_fonts() {
    if (fonts_noticed_) return;
    fonts_noticed_ = true;
    console::write_line(std::string(" Charts cannot be drawn: the plotting library's font file ") +
                        kFontFile + " is missing.");
}

std::string Screen::save_name(std::string_view name) const {
    const std::string n(name);
    if (!saved_.contains(n)) return n;
    const bool ps = n.size() >= 3 && n.compare(n.size() - 3, 3, ".ps") == 0;
    const std::string stem = ps ? n.substr(0, n.size() - 3) : n;
    const std::string ext = ps ? ".ps" : "";
    for (int k = 2;; ++k)
        if (std::string next = stem + "-" + std::to_string(k) + ext; !saved_.contains(next))
            return next;
}

Screen& screen() {
    static Screen s;
    return s;
}

}  // namespace charts
