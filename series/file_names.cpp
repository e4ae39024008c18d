/*
 * Cuts a typed path to its base by text search alone.
 */
#include "series/file_names.h"

namespace series {

std::string file_base(const console::Text& fname) {
    const std::string_view name = fname.trimmed();
    const auto slash = name.find_last_of('/');
    const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    // For "../data/oak.rwl" the search starts at 8 and cuts at 11.
    const auto dot = name.find('.', from);
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace series
