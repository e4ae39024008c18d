// Minimal terminal: write lines and prompts, read answers. The full console
// (echo of piped answers, stop request) replaces this.
#include "console/console.h"

#include <iostream>

#include "console/stop.h"

namespace console {

Terminal::Terminal(std::istream& in, std::ostream& out, bool echo_answers)
    : in_(&in), out_(&out), echo_(echo_answers) {}

void Terminal::set_streams(std::istream& in, std::ostream& out, bool echo_answers) {
    in_ = &in;
    out_ = &out;
    echo_ = echo_answers;
    open_prompt_ = false;
}

void Terminal::put_record(std::string_view text, bool end_line) {
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (end_line) {
        out_->put('\n');
        open_prompt_ = false;
    } else {
        out_->flush();
        open_prompt_ = true;
    }
}

ReadStatus Terminal::next_record(std::string_view& line) {
    if (!std::getline(*in_, answer_)) return ReadStatus::end_of_file;
    if (!answer_.empty() && answer_.back() == '\r') answer_.pop_back();
    if (echo_) *out_ << answer_ << '\n';
    else if (open_prompt_) {}
    open_prompt_ = false;
    line = answer_;
    return ReadStatus::ok;
}

Terminal& term() {
    static Terminal t(std::cin, std::cout, false);
    return t;
}

void write_line(std::string_view line) { term().put_record(line, true); }
void write_prompt(std::string_view text) { term().put_record(text, false); }

ReadStatus read_answer(std::string& line) {
    std::string_view v;
    const ReadStatus s = term().next_record(v);
    if (s == ReadStatus::ok) line.assign(v);
    return s;
}

std::string read_answer_or_stop() {
    std::string line;
    if (read_answer(line) != ReadStatus::ok) stop_end_of_input();
    return line;
}

void pause(std::string_view text) {
    write_line(std::string(" ") + std::string(text));
    std::string ignored;
    (void)read_answer(ignored);
}

void yield() {}

}  // namespace console
