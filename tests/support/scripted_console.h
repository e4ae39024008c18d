// The console reading its answers from a given text and writing into a
// string for a test's life; the standard streams come back afterwards.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "console/console.h"

namespace test_support {

class ScriptedConsole {
public:
    // echo: write each answer after its prompt, as for piped input.
    explicit ScriptedConsole(std::string answers = {}, bool echo = false) : in_(std::move(answers)) {
        console::term().set_streams(in_, out_, echo);
    }
    ~ScriptedConsole() { console::term().set_streams(std::cin, std::cout, false); }
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

    // Everything written to the console so far.
    std::string text() const { return out_.str(); }

private:
    std::istringstream in_;
    std::ostringstream out_;
};

}  // namespace test_support
