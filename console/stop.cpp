/*
 * Both named stops go through stop(), whose throw unwinds the callers, running their destructors,
 * before a handler sees the status.
 */
#include "console/stop.h"

namespace console {

void stop(std::string_view message, bool pause, int status) {
    throw StopRun{std::string(message), pause, status};
}

void stop_by_user(std::string_view message) { stop(message, false, kExitNormal); }

void stop_end_of_input() {
    stop("End of input: no answer could be read, the run ends.", false, kExitEndOfInput);
}

}  // namespace console
