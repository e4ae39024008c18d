// The one way a run ends before its closing message.
//
// A routine that meets a fatal condition calls stop(); the main program
// catches the StopRun, writes its message, pauses when asked, closes the
// files and exits with its status. Library routines never exit themselves,
// so tests can catch a stop and look at its text.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Exit statuses of the program.
inline constexpr int kExitNormal = 0;      // closing message, or the user's own "/" or Q
inline constexpr int kExitFatal = 1;       // a fatal condition of the data or a routine
inline constexpr int kExitEndOfInput = 2;  // the console's input ended at a question
inline constexpr int kExitInterrupt = 130; // stop request (Ctrl-C)

struct StopRun {
    std::string message;  // written on a line of its own when not empty
    bool pause = false;   // wait for Return after the message
    int status = kExitFatal;
};

// Ends the run: throws StopRun{message, pause, status}.
[[noreturn]] void stop(std::string_view message = {}, bool pause = false,
                       int status = kExitFatal);

// The user chose to end the run ("/", Q): status 0.
[[noreturn]] void stop_by_user(std::string_view message = {});

// End of input at a question: a clear message and kExitEndOfInput.
[[noreturn]] void stop_end_of_input();

}  // namespace console
