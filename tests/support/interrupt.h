// A run interrupted at one moment of a temporary file's life: the run's own
// stop request (SIGTERM) arrives exactly there, so a test can see what the
// interrupt handler leaves behind without timing anything.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "console/run.h"
#include "console/units.h"

namespace test_support {

namespace detail {
inline console::detail::TempMoment g_interrupt_moment;
}  // namespace detail

// Runs body in a child process under console::run_program, with SIGTERM
// raised the first time a temporary reaches `moment`; the child's exit
// status (128 + SIGTERM when the interrupt came), or -1 when it did not end
// normally.
inline int run_interrupted_at(console::detail::TempMoment moment, const std::function<void()>& body) {
    detail::g_interrupt_moment = moment;
    const pid_t pid = ::fork();
    if (pid == 0) {
        (void)console::run_program([&] {
            console::detail::set_temp_moment_hook([](console::detail::TempMoment m, const std::string&) {
                if (m == detail::g_interrupt_moment) ::raise(SIGTERM);
            });
            body();
            return 8;
        });
        ::_exit(7);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace test_support
