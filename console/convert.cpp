/*
 * Turns doubles into ints by rounding or truncating in double first and testing the result against
 * the int range before the cast; the _or_stop forms call the bool forms and, when those return
 * false, end the run with a message that carries the value as trimmed text.
 */
#include "console/convert.h"

#include <cmath>
#include <string>

#include "console/format.h"
#include "console/stop.h"

namespace console {
namespace {

const Format kValue = Format::parse("(g16.8)");

// Both bounds are exact in a double. The test follows the rounding, so 2147483647.4 passes nint.
bool in_range(double t) { return t >= -2147483648.0 && t <= 2147483647.0; }

[[noreturn]] void cannot(double x, std::string_view what) {
    std::string v;
    (void)write_string(v, kValue, {x});
    const auto b = v.find_first_not_of(' ');
    const auto e = v.find_last_not_of(' ');
    stop("Run-time error: " + std::string(what) + " (" + v.substr(b, e - b + 1) +
             ") cannot be converted to an integer.",
         true, kExitFatal);
}

}  // namespace

bool nint(double x, int& out) {
    if (!std::isfinite(x)) return false;
    const double t = std::round(x);  // halves away from zero
    if (!in_range(t)) return false;
    out = static_cast<int>(t);
    return true;
}

bool trunc_int(double x, int& out) {
    if (!std::isfinite(x)) return false;
    const double t = std::trunc(x);
    if (!in_range(t)) return false;
    out = static_cast<int>(t);
    return true;
}

int nint_or_stop(double x, std::string_view what) {
    int v = 0;
    if (!nint(x, v)) cannot(x, what);
    return v;
}

int trunc_int_or_stop(double x, std::string_view what) {
    int v = 0;
    if (!trunc_int(x, v)) cannot(x, what);
    return v;
}

}  // namespace console
