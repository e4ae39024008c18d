#include "driver/ask.h"

#include <optional>

#include "console/answer_text.h"
#include "console/console.h"
#include "console/stop.h"
#include "console/text.h"

namespace driver {

void stop_at_slash() { console::stop_by_user(" "); }

int ask_defaulted(const console::Format& prompt, std::string_view default_text) {
    console::Text ansbuf(10);
    console::Text ansfmt(20);
    for (;;) {
        console::blank(ansbuf);
        console::write(prompt);
        ansbuf = console::read_answer_or_stop();
        if (ansbuf(1) == '/') stop_at_slash();
        // Only an answer of blanks takes the default: a number typed after a
        // blank is the number typed, never the default's digits before it.
        if (ansbuf.is_blank()) ansbuf.put(1, default_text);
        console::intfrm(ansbuf, ansfmt);
        const std::optional<console::Format> f = console::Format::try_parse(ansfmt.trimmed());
        int value = 0;
        if (f && console::read_text(ansbuf.str(), *f, {value}) == console::ReadStatus::ok)
            return value;
    }
}

char ask_letter(const console::Format& prompt) {
    console::write(prompt);
    const console::Text answer(1, console::read_answer_or_stop());
    return answer(1);
}

}  // namespace driver
