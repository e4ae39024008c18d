// The plotting library's surroundings: its font folder, its device list,
// the chart windows of the run and the chart files it saved.
//
// Like the console, the screen belongs to the platform, so its run state
// (the display connection held for the run, whether the "no screen" notice
// has been written, the names the run's saves wrote) lives here and not in
// the chart routines.
//
// Four facts about the library and the X server shape this module:
//  - its window device ends the whole process when the display cannot be
//    opened (and Xlib does when a connection breaks), so every chart window
//    is drawn in a process of its own, and the display is probed before that
//    device is selected;
//  - an X server with no other client resets when its last client leaves,
//    and a connection opened during the reset fails; the first connection
//    that opens is therefore held for the rest of the run, so the server
//    never resets between one chart and the next;
//  - a device name it does not have makes it print a device menu and read
//    the answer from standard input, so every name is checked against its
//    device list first;
//  - it ends the process when its font file is missing, so charts are
//    skipped (with a notice) when the file is not there.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace charts {

// Sets the environment variable PLPLOT_LIB to the library's font folder
// found when the program was built, replacing any value already set. Called
// once at start-up, before any chart. Returns false (and changes nothing
// else) when that folder holds no font file "plxtnd5.fnt"; charts then stay
// undrawn with a notice.
bool set_plplot_lib();

// The font folder the program was built against.
std::string_view plplot_lib_folder();

// True when the library offers the device of that name.
bool has_device(std::string_view name);


// True when the library's font file can be found (PLPLOT_LIB, else the
// build-time folder).
bool fonts_available();

// Runs `chart` -- which selects the window device, draws and waits for the
// user -- in a process of its own and waits for it, so that the library or
// Xlib ending their process ends only that one. Returns empty when the chart
// ran to its end, else why it did not (the library's own message when it
// gave one).
std::string run_in_window_process(const std::function<void()>& chart);

class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    // The held connection is left to the end of the process: closing one
    // whose server has gone would make Xlib end the process.
    ~Screen() = default;

    // Why a chart cannot be shown on the screen now, or empty when it can:
    // the library lacks its window device, or no display can be opened
    // (DISPLAY unset or unreachable). The first connection that opens to
    // the display named by DISPLAY is held from then on and is the answer
    // for every later chart on that display; it is never used otherwise.
    // Until then a display that cannot be opened is given a moment (it may
    // be resetting) the first time; after that, one try per chart.
    std::string unavailable_reason();
    // Writes, the first time in the run only, one console line telling the
    // user that charts are not shown on screen and why.
    void notice_no_screen(std::string_view reason);
    // Writes one console line telling the user that this chart was not
    // shown (its window could not be opened, or its process ended) and why;
    // menu_follows tells whether the plot options menu comes next.
    void notice_not_shown(std::string_view reason, bool menu_follows);
    // Writes, the first time in the run only, that charts cannot be drawn
    // at all (the font file is missing).
    void notice_no_fonts();
    // The file a save of a chart whose name is `name` writes: that name the
    // first time in the run; once a save of this run has written it, the
    // first name this run has not written with "-2", "-3", ... before its
    // ".ps" (at the end of a name without one). A file that was there
    // before the run does not count.
    std::string save_name(std::string_view name) const;
    // Notes that a save of this run wrote `file`.
    void note_saved(std::string file) { saved_.insert(std::move(file)); }
    // Forget the notices and the saved names (a new run; tests). The held
    // connection stays.
    void reset() {
        screen_noticed_ = fonts_noticed_ = false;
        saved_.clear();
    }

private:
    std::set<std::string> saved_;
    bool screen_noticed_ = false;
    bool fonts_noticed_ = false;
    void* held_ = nullptr;     // the Display of held_name_
    std::string held_name_;
    std::string absent_name_;  // a display that could not be opened, tried again and again
};

// The run's screen state.
Screen& screen();

}  // namespace charts
