// Reals to integers, the one way: a not-a-number or a value outside the
// integer range is never converted (that is undefined in C++); the caller
// learns it and decides, or the run stops with a message naming the value.
#pragma once

#include <string_view>

namespace console {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
[[nodiscard]] bool nint(double x, int& out);
// Toward zero (2.7 -> 2, -2.7 -> -2).
[[nodiscard]] bool trunc_int(double x, int& out);

// As above; a value that cannot be converted ends the run with
// "Run-time error: <what> (<value>) cannot be converted to an integer."
int nint_or_stop(double x, std::string_view what);
int trunc_int_or_stop(double x, std::string_view what);

}  // namespace console
