/*
 * Runs the two console questions of the stabilization dialogue, each looping until it gets an
 * acceptable answer; spline_stabilization asks for the menu code only after a no.
 */
#include "engine/questions.h"

#include "console/console.h"
#include "console/stop.h"
#include "console/text.h"
#include "series/answers.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_happy =
    Format::parse("(/1x,'Happy with this spline stabilization? <Y>/N',t50,'==> ',$)");
const Format fmt_happy_again = Format::parse("(/1x,'Y or <RET> for Yes or N for no, okay?')");
const Format fmt_menu = Format::parse(
    "(/1x,'Additional spline variance stabilization?'"
    "/1x,'No additional spline stabilization',t39,'<0>'"
    "/1x,'Age-dependent spline stabilization',t39,' 1'"
    "/1x,'Smoothing spline (percent N cutoff)',t39,'<-9'"
    "/1x,'Smoothing spline (fixed Yrs cutoff)',t39,'>+9',t50,'==> ',$)");

}  // namespace

bool happy_with_stabilization() {
    for (;;) {
        const char a = series::ask_letter(fmt_happy);
        // A blank accepts too, and the caller then copies the stabilized series over its
        // chronology.
        if (a == ' ' || a == 'Y' || a == 'y') return true;
        if (a == 'N' || a == 'n') return false;
        console::write(fmt_happy_again);
    }
}

int ask_stabilization_code() {
    for (;;) {
        const int code = series::ask_defaulted(fmt_menu, "0", series::stabilization_code_range, "");
        // The caller refits with the code returned: 1 or 10 leads to another chart and question,
        // while 0 ends its loop with the chronology unchanged.
        if (series::stabilization_code_listed(code)) return code;
    }
}

}  // namespace engine::detail
