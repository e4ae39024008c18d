// In-process dialogue tests: for as long as a ScriptedConsole lives, the
// console reads the given answers and writes into a string, echoing each
// answer after its prompt like a piped run.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "console/console.h"

namespace test_support {

class ScriptedConsole {
public:
    // input: the typed answers, each followed by "\n".
    explicit ScriptedConsole(const std::string& input) : in_(input) {
        console::term().set_streams(in_, out_, true);
    }
    ~ScriptedConsole() { console::term().set_streams(std::cin, std::cout, false); }
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

    // Everything written so far.
    std::string output() const { return out_.str(); }

private:
    std::istringstream in_;
    std::ostringstream out_;
};

}  // namespace test_support
