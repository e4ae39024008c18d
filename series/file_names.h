// The base every result file of a run is named by.
#pragma once

#include <string>

#include "console/text.h"

namespace series {

// The typed data-file name (up to its last non-blank) cut before its first
// "." that follows the last "/"; the whole name when there is none. A folder
// part is kept, so "../data/oak.rwl" gives "../data/oak" and its results go
// beside the data; a name beginning with "." gives an empty base.
std::string file_base(const console::Text& fname);

}  // namespace series
