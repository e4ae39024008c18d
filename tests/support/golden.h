// The pinned outputs of whole runs, kept in tests/data/golden as one bundle
// per run (tests/data/golden/<run>.txt): every output as a line
// "==> NAME (N bytes)", then its N bytes and a line end, in name order.
#pragma once

#include <map>
#include <string>

namespace test_support {

using Outputs = std::map<std::string, std::string>;  // file name -> content

// The bundle text of outputs.
std::string bundle_of(const Outputs& outputs);

// The outputs a bundle text holds. A text that does not read as bundle_of
// writes it throws std::runtime_error naming where.
Outputs outputs_of(const std::string& bundle);

// The path of run's bundle, and its outputs (empty when there is none).
std::string golden_path(const std::string& run);
Outputs golden_outputs(const std::string& run);

}  // namespace test_support
