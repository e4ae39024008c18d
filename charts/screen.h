// The plotting library's surroundings: its font folder, its device list and
// the one chart window of the run.
//
// Like the console, the chart window belongs to the platform, so its one
// piece of run state (whether the "no screen" notice has been written) lives
// here and not in the chart routines.
//
// Three facts about the library shape this module:
//  - its window device ends the whole process when the display cannot be
//    opened, so the display is probed before that device is selected;
//  - a device name it does not have makes it print a device menu and read
//    the answer from standard input, so every name is checked against its
//    device list first;
//  - it ends the process when its font file is missing, so charts are
//    skipped (with a notice) when the file is not there.
#pragma once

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

// Why a chart cannot be shown on the screen now, or empty when it can: the
// library lacks its window device, or no display can be opened (DISPLAY
// unset or unreachable).
std::string screen_unavailable_reason();

// True when the library's font file can be found (PLPLOT_LIB, else the
// build-time folder).
bool fonts_available();

class Screen {
public:
    // Writes, the first time in the run only, one console line telling the
    // user that charts are not shown on screen and why.
    void notice_no_screen(std::string_view reason);
    // Writes, the first time in the run only, that charts cannot be drawn
    // at all (the font file is missing).
    void notice_no_fonts();
    // Forget the notices (a new run; tests).
    void reset() { screen_noticed_ = fonts_noticed_ = false; }

private:
    bool screen_noticed_ = false;
    bool fonts_noticed_ = false;
};

// The run's one chart window state.
Screen& screen();

}  // namespace charts
