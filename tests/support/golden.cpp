/*
 * Turns a set of named outputs into one text and back again. The byte count in each head, not a
 * closing marker, tells the reader where the content ends, so content may itself hold line feeds
 * or lines that look like heads. Reading a pinned run goes from its path through the file's bytes
 * to the parser.
 */
#include "tests/support/golden.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace test_support {
namespace {

constexpr std::string_view kHead = "==> ";

}  // namespace

std::string bundle_of(const Outputs& outputs) {
    std::string b;
    for (const auto& [file, content] : outputs)
        b += std::string(kHead) + file + " (" + std::to_string(content.size()) + " bytes)\n" +
             content + "\n";
    return b;
}

Outputs outputs_of(const std::string& b) {
    Outputs out;
    std::size_t at = 0;
    while (at < b.size()) {
        const std::size_t eol = b.find('\n', at);
        const std::string head = b.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        // The last " (" is taken, so a name may contain one too. For "==> a.txt (3 bytes)\nabc\n",
        // open is 9, eol 19, the content starts at 20 and the next head at 24.
        const std::size_t open = head.rfind(" (");
        if (eol == std::string::npos || head.rfind(kHead, 0) != 0 || open == std::string::npos)
            throw std::runtime_error("golden bundle: no output head at byte " + std::to_string(at));
        const std::size_t n = std::stoul(head.substr(open + 2));
        if (eol + 1 + n + 1 > b.size() || b[eol + 1 + n] != '\n')
            throw std::runtime_error("golden bundle: " + head + " runs past its end");
        out[head.substr(kHead.size(), open - kHead.size())] = b.substr(eol + 1, n);
        at = eol + 1 + n + 1;
    }
    return out;
}

std::string golden_path(const std::string& run) {
    return (std::filesystem::path(BRISK_TEST_DATA) / "golden" / (run + ".txt")).string();
}

Outputs golden_outputs(const std::string& run) {
    std::ifstream in(golden_path(run), std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return outputs_of(s.str());
}

}  // namespace test_support
