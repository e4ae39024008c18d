// The main program's ways of reading an answer.
//
// ask_defaulted: a numeric prompt with a default (series::ask_defaulted):
// "/" as the answer's first character ends the run (the user's choice); an
// answer that does not decode, or lies outside r, shows the prompt again.
//
// ask_letter: a one-letter answer (series::ask_letter); only the first
// character counts, an empty answer gives a blank.
//
// End of input at any of them ends the run.
#pragma once

#include <string_view>

#include "console/format.h"
#include "series/answers.h"

namespace driver {

int ask_defaulted(const console::Format& prompt, std::string_view default_text, series::IntRange r);

using series::ask_letter;

// "/" as the answer of a main-program menu: the run ends at once.
[[noreturn]] void stop_at_slash();

}  // namespace driver
