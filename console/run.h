// The frame around the program's body: the one place a run ends.
//
// run_program installs the stop request (Ctrl-C; also a hang-up, a
// termination signal or a closed output pipe), removes temporaries left by
// runs that no longer exist, runs the body and ends the run:
// - the body returns its status: every unit is closed, results kept;
// - the body stops (console::stop): a prompt left open is ended, the stop's
//   message written on a line of its own, Return awaited when the stop asks
//   for it (silently; at end of input it returns at once), unfinished result
//   files discarded so they keep their previous complete version, the log
//   closed as it stands; the stop's status is returned.
// - any other exception (a fault of the program): "Internal error: ..."
//   and the files as for a stop; status 1.
// - a stop request: the temporaries of open outputs are removed at once and
//   the process ends with status 130 (128 + the signal for the others),
//   without a message. The log is complete, being flushed per record.
#pragma once

#include <functional>

namespace console {

int run_program(const std::function<int()>& body);

}  // namespace console
