// The engine's console questions. End of input at any of them ends the run
// (console::stop_end_of_input), so no question can ask forever.
#pragma once

#include "console/format.h"

namespace engine::detail {

// "Happy with this spline stabilization? <Y>/N": true for a blank, Y or y,
// false for N or n; any other answer gets the reminder line and the
// question again.
bool happy_with_stabilization();

// The menu "Additional spline variance stabilization?" and its answer: "/"
// ends the run at once; a blank is 0; an answer that does not decode and the
// codes 2 to 9 and -9 to -1 show the menu again. Returns 0, 1, >= 10 or
// <= -10.
int ask_stabilization_code();

}  // namespace engine::detail
