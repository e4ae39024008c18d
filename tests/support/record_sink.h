// In-memory records for format tests: a sink that keeps what was written
// and a source that hands out given lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"

namespace test_support {

class RecordSink : public console::LineSink {
public:
    void put_record(std::string_view text, bool end_line) override {
        text_.append(text);
        if (end_line) text_ += '\n';
        last_ended_ = end_line;
        ++records_;
    }
    // Every record, each complete one followed by a line feed.
    const std::string& text() const { return text_; }
    bool last_ended() const { return last_ended_; }
    int records() const { return records_; }

private:
    std::string text_;
    bool last_ended_ = true;
    int records_ = 0;
};

class LinesSource : public console::LineSource {
public:
    explicit LinesSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    console::ReadStatus next_record(std::string_view& line) override {
        if (next_ >= lines_.size()) return console::ReadStatus::end_of_file;
        line = lines_[next_++];
        return console::ReadStatus::ok;
    }
    std::size_t consumed() const { return next_; }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

}  // namespace test_support
