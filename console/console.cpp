// The line console over standard input and output.
#include "console/console.h"

#include <unistd.h>

#include <iostream>

#include "console/record_text.h"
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
        open_prompt_ = true;
    }
    // Every record is shown at once: a prompt before its answer is typed,
    // and the transcript stays whole however the run ends.
    out_->flush();
}

void Terminal::end_open_line() {
    if (open_prompt_) {
        out_->put('\n');
        out_->flush();
        open_prompt_ = false;
    }
}

ReadStatus Terminal::next_record(std::string_view& line) {
    raw_.clear();
    if (!std::getline(*in_, raw_)) {
        // The end of input; a last line without its line feed still counts.
        if (raw_.empty()) return ReadStatus::end_of_file;
        in_->clear(std::ios::eofbit);
    }
    answer_.clear();
    if (detail::needs_cleaning(raw_)) detail::append_clean(raw_, answer_, 0);
    else answer_.swap(raw_);
    if (echo_) {
        // A piped answer is shown where it would have been typed.
        out_->write(answer_.data(), static_cast<std::streamsize>(answer_.size()));
        out_->put('\n');
        out_->flush();
    }
    open_prompt_ = false;
    line = answer_;
    return ReadStatus::ok;
}

Terminal& term() {
    static Terminal t(std::cin, std::cout, ::isatty(STDIN_FILENO) == 0);  // the platform's console
    return t;
}

void write_line(std::string_view line) { term().put_record(line, true); }

void write(const Format& fmt, std::initializer_list<OutItem> items) {
    (void)write(static_cast<LineSink&>(term()), fmt, items);
}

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

ReadStatus read(const Format& fmt, std::initializer_list<InItem> items) {
    return read(static_cast<LineSource&>(term()), fmt, items);
}

ReadStatus read_list(std::initializer_list<InItem> items) {
    return read_list(static_cast<LineSource&>(term()), items);
}

void check_answer(ReadStatus s) {
    if (s == ReadStatus::ok) return;
    if (s == ReadStatus::end_of_file) stop_end_of_input();
    stop("Run-time error: the answer could not be read as the program needs it.", true, kExitFatal);
}

void pause(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += ' ';
    line += text;
    write_line(line);
    std::string_view ignored;
    (void)term().next_record(ignored);
}

void yield() {
    // The terminal needs no event processing, and a stop request ends the
    // run from its signal handler: nothing is left to do here.
}

}  // namespace console
