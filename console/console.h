// The line console: the terminal through which every prompt, menu, report
// and answer of the program goes.
//
// A record written under a format ending in "$" is a prompt: it is left
// open (and flushed) so the answer is typed on the same line. An answer is
// one line without its line end. End of input (Ctrl-D, the end of piped
// input) is its own read result, never an empty line. When the input is not
// a terminal, each answer is echoed after its prompt so a transcript of a
// piped run reads like a typed session. Every record written shows its
// control characters as '?' (console::printable): text taken from a file
// never reaches the terminal raw. Ctrl-C is the stop request: the run
// ends at once.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace console {

class Terminal : public LineSink, public LineSource {
public:
    Terminal(std::istream& in, std::ostream& out, bool echo_answers);

    void put_record(std::string_view text, bool end_line) override;
    // One typed line as a record (for formatted and free-form reads).
    [[nodiscard]] ReadStatus next_record(std::string_view& line) override;

    void set_streams(std::istream& in, std::ostream& out, bool echo_answers);
    // Ends a prompt line left open (before a message that must stand on a
    // line of its own, e.g. when input ended at the prompt).
    void end_open_line();
    bool prompt_open() const { return open_prompt_; }

private:
    std::istream* in_;
    std::ostream* out_;
    bool echo_;
    bool open_prompt_ = false;  // a prompt is open on the current line
    std::string answer_;        // the reader's one line buffer
    std::string raw_;           // the line as typed, before cleaning
};

// The program's one console (stdin/stdout unless a test redirects it).
Terminal& term();

// Write one line of text.
void write_line(std::string_view line);
// Formatted write to the console (a "$" format leaves a prompt open).
void write(const Format& fmt, std::initializer_list<OutItem> items = {});
// Write a prompt: no line end, flushed.
void write_prompt(std::string_view text);

// Read one answer line (carriage returns dropped, tabs expanded);
// end_of_file at end of input.
[[nodiscard]] ReadStatus read_answer(std::string& line);
// Read one answer line; end of input ends the run (stop_end_of_input).
std::string read_answer_or_stop();
// Formatted and free-form console reads; end of input is reported, not acted on.
[[nodiscard]] ReadStatus read(const Format& fmt, std::initializer_list<InItem> items);
[[nodiscard]] ReadStatus read_list(std::initializer_list<InItem> items);
// For console reads whose failure has no recovery of their own: ok returns;
// end of input ends the run (stop_end_of_input); an answer that does not
// decode ends it with a run-time error message and a wait for Return.
void check_answer(ReadStatus s);

// Pause: writes " " + text on a line, waits for one line (ignored). At end
// of input it simply returns.
void pause(std::string_view text);

// Console output kept aside. Work spread over threads writes its console
// lines into one CapturedOutput per piece of work (ThreadCapture) and the
// caller replays them in the order of the pieces, so the transcript reads
// exactly as if the pieces had run one after another. A pause met while
// capturing is kept with the lines and waited for at its replay; a read of
// an answer while capturing is a fault of the program (std::logic_error).
class CapturedOutput : public LineSink {
public:
    void put_record(std::string_view text, bool end_line) override;
    void add_pause(std::string_view text);
    // Writes the kept records to the console (pausing where a pause was
    // kept) and empties the store; its buffers are reused.
    void replay();
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }

private:
    struct Entry {
        std::string text;
        bool end_line = true;
        bool pause = false;
    };
    Entry& next_entry();
    std::vector<Entry> entries_;
    std::size_t used_ = 0;
};

// While it lives, console output of the calling thread goes to the store.
class ThreadCapture {
public:
    explicit ThreadCapture(CapturedOutput& store);
    ~ThreadCapture();
    ThreadCapture(const ThreadCapture&) = delete;
    ThreadCapture& operator=(const ThreadCapture&) = delete;

private:
    CapturedOutput* previous_;
};

// Long loops call this; it returns at once: the terminal needs no event
// processing, and the stop request (Ctrl-C) ends the run from its signal
// handler wherever the program is (see console/run.h).
void yield();

}  // namespace console
