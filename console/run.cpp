/*
 * Wraps the program body so that a return, a stop and a std::exception all lead to closing the
 * units and returning a status. The normal close sits inside the try, so a failure there takes the
 * stop path too. Signals bypass all this: the handler unlinks published temporaries and calls
 * _exit, with no unwinding.
 */
#include "console/run.h"

#include <signal.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "console/console.h"
#include "console/stop.h"
#include "console/units.h"

namespace console {
namespace {

// Kept to atomic loads, unlink and _exit, since a signal can interrupt any code, even malloc.
extern "C" void on_stop_request(int sig) {
    detail::discard_temporaries_on_signal();
    ::_exit(sig == SIGINT ? kExitInterrupt : 128 + sig);
}

void install_stop_request() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_request;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int run_program(const std::function<int()>& body) {
    install_stop_request();
    remove_stray_temporaries();
    try {
        const int status = body();
        close_all_units(true);
        return status;
    } catch (const StopRun& s) {
        term().end_open_line();
        if (!s.message.empty()) write_line(s.message);
        if (s.pause) {
            std::string_view ignored;
            (void)term().next_record(ignored);
        }
        try {
            // Closing the log may stop again; a status of 0 then becomes 1, while 2 stays 2.
            close_all_units(false);
        } catch (const StopRun& again) {
            write_line(again.message);
            return s.status == kExitNormal ? kExitFatal : s.status;
        }
        return s.status;
    } catch (const std::exception& e) {
        // A fault of the program itself: said plainly, files left consistent.
        term().end_open_line();
        write_line(std::string("Internal error: ") + e.what());
        try {
            close_all_units(false);
        } catch (const StopRun& again) {
            write_line(again.message);
        }
        return kExitFatal;
    }
}

}  // namespace console
