/*
 * Reads console answers and turns them into values that lie in a caller's range. read_one is the
 * common path of the plain numeric readers: it decodes into a copy, checks the range and stores
 * only on success, and the ask_int loops repeat their prompt until it succeeds. Defaulted numbers,
 * letters and file names have readers of their own.
 */
#include "series/answers.h"

#include <optional>
#include <string>
#include <type_traits>

#include "console/console.h"
#include "console/stop.h"
#include "console/text.h"
#include "console/answer_text.h"

namespace series {

namespace {

template <typename T>
std::string bound_text(T v) {
    if constexpr (std::is_same_v<T, int>) {
        return std::to_string(v);
    } else {
        console::Text t(32);
        (void)console::write_list_text(t, {v});
        // The first character, which list-directed output leaves blank, is dropped because the
        // message puts its own blank before the bound.
        return std::string(t.trimmed().substr(1));
    }
}

template <typename Range, typename T>
bool within(const Range& r, T v) {
    if (r.holds(v)) return true;
    console::write_line(" The answer must lie between " + bound_text(r.lo) + " and " +
                        bound_text(r.hi) + ".");
    return false;
}

// One answer read by read(typed) (end of input ends the run), taken into
// value only when it decoded within r.
template <typename Range, typename T, typename Read>
Typed read_one(T& value, const Range& r, Read read) {
    // The copy starts from the current value, so an answer of "/" leaves the old number in it, and
    // that number then passes through the same range check.
    T typed = value;
    const console::ReadStatus s = read(typed);
    if (s == console::ReadStatus::end_of_file) console::stop_end_of_input();
    if (s != console::ReadStatus::ok) return Typed::not_a_number;
    if (!within(r, typed)) return Typed::out_of_range;
    value = typed;
    return Typed::ok;
}

template <typename T>
console::ReadStatus free_form(T& typed) {
    return console::read_list({typed});
}

}  // namespace

console::ReadStatus read_list_or_stop(std::initializer_list<console::InItem> items) {
    const console::ReadStatus s = console::read_list(items);
    if (s == console::ReadStatus::end_of_file) console::stop_end_of_input();
    return s;
}

Typed read_int(int& value, IntRange r) { return read_one(value, r, free_form<int>); }

Typed read_real(float& value, RealRange r) { return read_one(value, r, free_form<float>); }

char ask_letter(const console::Format& prompt) {
    console::write(prompt);
    const console::Text answer(1, console::read_answer_or_stop());
    return answer(1);
}

void ask_int(const console::Format& prompt, int& value, IntRange r) {
    for (;;) {
        console::write(prompt);
        if (read_int(value, r) == Typed::ok) return;
    }
}

void ask_int(const console::Format& prompt, const console::Format& field, int& value, IntRange r) {
    // The lambda gives the fielded read the same shape as free_form, so read_one serves both. It
    // holds field by reference and is used only within this call.
    const auto under_field = [&field](int& typed) { return console::read(field, {typed}); };
    for (;;) {
        console::write(prompt);
        if (read_one(value, r, under_field) == Typed::ok) return;
    }
}

int ask_defaulted(const console::Format& prompt, std::string_view default_text, IntRange r,
                  std::string_view slash_text) {
    console::Text ansbuf(10);
    console::Text ansfmt(20);
    for (;;) {
        console::blank(ansbuf);
        console::write(prompt);
        ansbuf = console::read_answer_or_stop();
        if (ansbuf(1) == '/') console::stop_by_user(slash_text);
        // Only an answer of blanks takes the default: a number typed after a
        // blank is the number typed, never the default's digits before it.
        if (ansbuf.is_blank()) ansbuf.put(1, default_text);
        console::intfrm(ansbuf, ansfmt);
        const std::optional<console::Format> f = console::Format::try_parse(ansfmt.trimmed());
        int value = 0;
        // The order of the tests matters: without a format nothing is decoded, and within writes
        // its message only for a number that did decode.
        if (f && console::read_text(ansbuf.str(), *f, {value}) == console::ReadStatus::ok &&
            within(r, value))
            return value;
    }
}

namespace {
const console::Format name_too_long =
    console::Format::parse("(/1x,'The file name is longer than',i3,' characters.')");
}  // namespace

NameAnswer read_file_name(console::Text& name) {
    console::blank(name);
    std::string typed;
    if (console::read_answer(typed) == console::ReadStatus::end_of_file)
        console::stop_end_of_input();
    // Equal positions mean a single non-blank character, so "  / " is the way out while "/a" goes
    // on as a name.
    const auto first = typed.find_first_not_of(' ');
    const auto last = typed.find_last_not_of(' ');
    if (first != std::string::npos && first == last && typed[first] == '/')
        return NameAnswer::slash;
    // last counts from zero: in a field of 10, a last non-blank at index 10 makes 11 characters
    // and is refused. A blank line has no last and is returned as a blank name.
    if (last != std::string::npos && static_cast<int>(last) + 1 > name.len()) {
        static_cast<void>(console::write(name_too_long, {name.len()}));
        return NameAnswer::too_long;
    }
    name = typed;
    return NameAnswer::name;
}

}  // namespace series
