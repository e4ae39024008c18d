// The main program's ways of reading an answer.
//
// ask_defaulted: a numeric prompt with a default. The prompt (a format that
// ends open with "$") is written, one line is read into a 10-character
// answer; "/" as its first character ends the run (the user's choice); an
// answer of blanks only takes the default text; any other answer is
// left-justified and decoded as one integer field (intfrm), so " 5" is 5.
// An answer that does not decode shows the prompt again, without a message.
//
// ask_letter: a one-letter answer under "(a)"; only the first character
// counts, an empty answer gives a blank.
//
// End of input at any of them ends the run.
#pragma once

#include <string_view>

#include "console/format.h"

namespace driver {

int ask_defaulted(const console::Format& prompt, std::string_view default_text);

char ask_letter(const console::Format& prompt);

// "/" as the answer of a main-program menu: the run ends at once.
[[noreturn]] void stop_at_slash();

}  // namespace driver
