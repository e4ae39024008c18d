#include "driver/ask.h"

#include "console/console.h"
#include "console/stop.h"
#include "console/text.h"

namespace driver {

void stop_at_slash() { console::stop_by_user(" "); }

int ask_defaulted(const console::Format& prompt, std::string_view default_text, series::IntRange r) {
    return series::ask_defaulted(prompt, default_text, r, " ");
}

char ask_letter(const console::Format& prompt) {
    console::write(prompt);
    const console::Text answer(1, console::read_answer_or_stop());
    return answer(1);
}

}  // namespace driver
