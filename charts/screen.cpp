#include "charts/screen.h"

#include <X11/Xlib.h>
#include <plplot/plplot.h>

#include <cstdlib>
#include <fstream>

#include "console/console.h"

#ifndef BRISK_PLPLOT_LIB
#error "the build must define BRISK_PLPLOT_LIB (the plotting library's font folder)"
#endif

namespace charts {

namespace {

constexpr const char* kFontFile = "plxtnd5.fnt";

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

std::string screen_unavailable_reason() {
    if (!has_device("xwin")) return "the plotting library has no window device";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no display";
    Display* d = XOpenDisplay(display);
    if (d == nullptr) return std::string("display ") + display + " cannot be opened";
    XCloseDisplay(d);
    return {};
}

void Screen::notice_no_screen(std::string_view reason) {
    if (screen_noticed_) return;
    screen_noticed_ = true;
    console::write_line(std::string(" Charts are not shown on screen (") + std::string(reason) +
                        "); each can still be saved from the plot options menu.");
}

void Screen::notice_no_fonts() {
    if (fonts_noticed_) return;
    fonts_noticed_ = true;
    console::write_line(std::string(" Charts cannot be drawn: the plotting library's font file ") +
                        kFontFile + " is missing.");
}

Screen& screen() {
    static Screen s;
    return s;
}

}  // namespace charts
