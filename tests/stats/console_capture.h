// Runs a test with the console writing into a string (and reading from a
// given text), and restores the standard streams afterwards.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "console/console.h"

namespace stats_test {

class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = "") : in_(input) {
        console::term().set_streams(in_, out_, false);
    }
    ~ConsoleCapture() { console::term().set_streams(std::cin, std::cout, false); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string text() const { return out_.str(); }

private:
    std::istringstream in_;
    std::ostringstream out_;
};

}  // namespace stats_test
