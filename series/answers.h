// Free-form answers whose caller recovers from an answer that does not
// decode: end of input at a question still ends the run (stop_end_of_input).
#pragma once

#include <initializer_list>

#include "console/format.h"

namespace series {

// Free-form console read: end of input ends the run; ok or error is returned.
[[nodiscard]] console::ReadStatus read_list_or_stop(std::initializer_list<console::InItem> items);

}  // namespace series
