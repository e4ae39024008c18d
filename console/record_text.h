// What every read sees of a line: carriage returns dropped, each tab
// replaced by blanks up to the next multiple of 8 columns.
#pragma once

#include <string>
#include <string_view>

namespace console::detail {

// Appends the cleaned characters of line to out (out's earlier content
// counts for nothing in the tab columns: pass the start of the record).
inline void append_clean(std::string_view line, std::string& out, std::size_t record_start) {
    for (char c : line) {
        if (c == '\r') continue;
        if (c == '\t') {
            do {
                out += ' ';
            } while ((out.size() - record_start) % 8 != 0);
            continue;
        }
        out += c;
    }
}

// One pass over the characters: find_first_of would search its set of two
// for every character, which costs more than the rest of a file's load.
inline bool needs_cleaning(std::string_view line) {
    for (char c : line)
        if (c == '\r' || c == '\t') return true;
    return false;
}

}  // namespace console::detail
