// The statistics tests' name for the scripted console.
#pragma once

#include "tests/support/scripted_console.h"

namespace stats_test {

using ConsoleCapture = test_support::ScriptedConsole;

}  // namespace stats_test
