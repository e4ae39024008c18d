// SHA-256 of a byte string, as lower-case hex (the digest sha256sum prints),
// for tests that pin large outputs by a manifest of hashes.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

std::string sha256_hex(std::string_view bytes);

}  // namespace test_support
