// The line console over standard input and output.
#include "console/console.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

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
    std::string shown;
    if (has_control(text)) {  // text from a file never reaches the terminal raw
        append_printable(shown, text);
        text = shown;
    }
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

namespace {

// The store of the calling thread while a ThreadCapture lives.
thread_local CapturedOutput* t_capture = nullptr;

LineSink& out_sink() {
    if (t_capture != nullptr) return *t_capture;
    return term();
}

void refuse_captured_read() {
    if (t_capture != nullptr)
        throw std::logic_error("a console answer was read while console output was captured");
}

}  // namespace

CapturedOutput::Entry& CapturedOutput::next_entry() {
    if (used_ == entries_.size()) entries_.emplace_back();
    Entry& e = entries_[used_++];
    e.text.clear();
    e.end_line = true;
    e.pause = false;
    return e;
}

void CapturedOutput::put_record(std::string_view text, bool end_line) {
    Entry& e = next_entry();
    e.text.assign(text);
    e.end_line = end_line;
}

void CapturedOutput::add_pause(std::string_view text) {
    Entry& e = next_entry();
    e.text.assign(text);
    e.pause = true;
}

void CapturedOutput::replay() {
    const std::size_t n = used_;
    used_ = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Entry& e = entries_[k];
        if (e.pause)
            pause(e.text);
        else
            out_sink().put_record(e.text, e.end_line);
    }
}

ThreadCapture::ThreadCapture(CapturedOutput& store) : previous_(t_capture) { t_capture = &store; }

ThreadCapture::~ThreadCapture() { t_capture = previous_; }

Terminal& term() {
    static Terminal t(std::cin, std::cout, ::isatty(STDIN_FILENO) == 0);  // the platform's console
    return t;
}

void write_line(std::string_view line) { out_sink().put_record(line, true); }

void write(const Format& fmt, std::initializer_list<OutItem> items) {
    (void)write(out_sink(), fmt, items);
}

void write_prompt(std::string_view text) { out_sink().put_record(text, false); }

ReadStatus read_answer(std::string& line) {
    refuse_captured_read();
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
    refuse_captured_read();
    return read(static_cast<LineSource&>(term()), fmt, items);
}

ReadStatus read_list(std::initializer_list<InItem> items) {
    refuse_captured_read();
    return read_list(static_cast<LineSource&>(term()), items);
}

void check_answer(ReadStatus s) {
    if (s == ReadStatus::ok) return;
    if (s == ReadStatus::end_of_file) stop_end_of_input();
    stop("Run-time error: the answer could not be read as the program needs it.", true, kExitFatal);
}

void pause(std::string_view text) {
    if (t_capture != nullptr) {
        t_capture->add_pause(text);
        return;
    }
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
