/*
 * Forwards to the shared stop and prompt routines, handing each a single blank text.
 */
#include "driver/ask.h"

#include "console/stop.h"

namespace driver {

void stop_at_slash() { console::stop_by_user(" "); }

int ask_defaulted(const console::Format& prompt, std::string_view default_text, series::IntRange r) {
    return series::ask_defaulted(prompt, default_text, r, " ");
}

}  // namespace driver
