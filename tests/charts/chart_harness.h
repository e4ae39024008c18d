// Helpers of the chart tests: a scripted console, a scratch folder, the
// display switch, PostScript rendered to a raster by ghostscript, and a
// private X server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "charts/screen.h"
#include "console/console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scripted_console.h"

namespace chart_test {

namespace fs = std::filesystem;

// The console reads the given answers and writes into a buffer.
using ScriptedConsole = test_support::ScriptedConsole;

inline int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

// A fresh folder that is the current folder while the object lives.
using ScratchFolder = test_support::TempDir;

// DISPLAY set to a value (or unset) while the object lives; the run's
// notices start afresh.
class DisplaySetting {
public:
    explicit DisplaySetting(std::optional<std::string> value) {
        if (const char* d = std::getenv("DISPLAY")) saved_ = d;
        if (value)
            ::setenv("DISPLAY", value->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        charts::screen().reset();
    }
    ~DisplaySetting() {
        if (saved_)
            ::setenv("DISPLAY", saved_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        charts::screen().reset();
    }

private:
    std::optional<std::string> saved_;
};

inline std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

struct Rgb {
    unsigned char r, g, b;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    int count(Rgb c) const {
        int n = 0;
        for (const Rgb& p : pixels) n += (p.r == c.r && p.g == c.g && p.b == c.b) ? 1 : 0;
        return n;
    }
    int non_white() const {
        int n = 0;
        for (const Rgb& p : pixels) n += (p.r != 255 || p.g != 255 || p.b != 255) ? 1 : 0;
        return n;
    }
};

inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlack{0, 0, 0};

// The page of a PostScript file rendered by ghostscript at `dpi` on a fixed
// letter page (612 x 792 points), without smoothing so the library's colours
// stay exact. Empty when ghostscript fails (not PostScript, or broken).
inline std::optional<Image> render_postscript(const fs::path& ps, int dpi = 50) {
    const fs::path out = fs::path(ps).concat(".ppm");
    const std::string cmd =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dTextAlphaBits=1 "
        "-dGraphicsAlphaBits=1 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=612 "
        "-dDEVICEHEIGHTPOINTS=792 -r" +
        std::to_string(dpi) + " -sOutputFile='" + out.string() + "' '" + ps.string() +
        "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    std::ifstream f(out, std::ios::binary);
    // Header: magic, width, height, maximum, with "#" comments between.
    auto token = [&f] {
        std::string t;
        while (f >> t && t[0] == '#') {
            std::string rest;
            std::getline(f, rest);
        }
        return t;
    };
    const std::string magic = token();
    const int w = std::atoi(token().c_str());
    const int h = std::atoi(token().c_str());
    const int maxval = std::atoi(token().c_str());
    f.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return std::nullopt;
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    f.read(reinterpret_cast<char*>(img.pixels.data()),
           static_cast<std::streamsize>(img.pixels.size() * 3));
    if (!f) return std::nullopt;
    return img;
}

// A text as a PostScript string literal: "(" text ")" with "(", ")" and "\\"
// escaped.
inline std::string ps_string(const std::string& text) {
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + ")";
}

inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A private X server on a free display number, ended (by its own process
// id) when the object goes. By default it never resets; with
// resets_when_idle it resets whenever its last client leaves, as a bare
// server does.
class PrivateXServer {
public:
    explicit PrivateXServer(bool resets_when_idle = false) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the test
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves (the
            // chart's display probe, say) would cut the other connections.
            // Without it the argument list ends one entry earlier.
            const char* const argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp",
                                        resets_when_idle ? nullptr : "-noreset", nullptr};
            ::execvp("Xvfb", const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the display number it chose once it accepts clients.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateXServer() { stop(); }
    // Ends the server now (its clients lose their connections).
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A mapped top-level window whose name starts with `prefix`, or 0.
inline Window find_window(Display* d, const std::string& prefix) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attr{};
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            const bool match = std::string(name).rfind(prefix, 0) == 0;
            XFree(name);
            if (match && XGetWindowAttributes(d, children[i], &attr) != 0 &&
                attr.map_state == IsViewable)
                found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// find_window, waiting for the window to be mapped (at most about 20
// seconds); 0 when none appears.
inline Window wait_for_window(Display* d, const std::string& prefix) {
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (const Window w = find_window(d, prefix); w != 0) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// The window's pixels as they are on the screen now.
inline Image screenshot(Display* d, Window w) {
    XWindowAttributes attr{};
    XGetWindowAttributes(d, w, &attr);
    Image img;
    XImage* xi = XGetImage(d, w, 0, 0, static_cast<unsigned>(attr.width),
                           static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
    if (xi == nullptr) return img;
    img.width = attr.width;
    img.height = attr.height;
    img.pixels.reserve(static_cast<std::size_t>(attr.width) *
                       static_cast<std::size_t>(attr.height));
    for (int y = 0; y < attr.height; ++y)
        for (int x = 0; x < attr.width; ++x) {
            const unsigned long p = XGetPixel(xi, x, y);
            img.pixels.push_back({static_cast<unsigned char>((p & xi->red_mask) >> 16),
                                  static_cast<unsigned char>((p & xi->green_mask) >> 8),
                                  static_cast<unsigned char>(p & xi->blue_mask)});
        }
    XDestroyImage(xi);
    return img;
}

// Runs `body` in a child process with the console scripted by `answers`;
// the child's console output arrives through a file.
class ChildRun {
public:
    template <typename Body>
    ChildRun(const std::string& answers, Body body) {
        out_path_ = (fs::temp_directory_path() /
                     ("brisk_chart_child_" + std::to_string(::getpid()) + ".txt"));
        pid_ = ::fork();
        if (pid_ == 0) {
            // Never outlive the test: an orphan would hold the test's output open.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int status = 0;
            {
                ScriptedConsole con(answers);
                try {
                    body();
                } catch (...) {
                    status = 3;
                }
                std::ofstream(out_path_) << con.text();
            }
            ::_exit(status);
        }
    }
    bool running() {
        int status = 0;
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // Waits for the child to end (at most about 30 seconds, then ends it);
    // its exit status, or -1 when it did not end by itself.
    int wait() {
        if (pid_ <= 0) return exit_status_;
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string output() const { return read_file(out_path_); }
    ~ChildRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        fs::remove(out_path_, ec);
    }

private:
    pid_t pid_ = -1;
    int exit_status_ = -1;
    fs::path out_path_;
};

}  // namespace chart_test
