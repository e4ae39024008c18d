// Fixed-width, blank-padded text.
//
// Identifiers (8), header lines (100), typed file names (50), built file
// names (80), chart titles (60) ... all keep their declared length: an
// assignment pads with blanks or cuts at the right, so a field written into
// a record or a file name always has its declared width. Positions are
// 1-based.
#pragma once

#include <cassert>
#include <string>
#include <string_view>

namespace console {

class Text {
public:
    Text() = default;
    explicit Text(int len, std::string_view init = {}) : s_(static_cast<std::size_t>(len), ' ') {
        assign(init);
    }

    // Blank-pad or cut to the declared length.
    Text& assign(std::string_view v) {
        const std::size_t n = std::min(v.size(), s_.size());
        s_.replace(0, n, v.substr(0, n));
        s_.replace(n, s_.size() - n, s_.size() - n, ' ');
        return *this;
    }
    Text& operator=(std::string_view v) { return assign(v); }

    int len() const { return static_cast<int>(s_.size()); }
    char& operator()(int i) {
        assert(i >= 1 && i <= len());
        return s_[static_cast<std::size_t>(i - 1)];
    }
    char operator()(int i) const {
        assert(i >= 1 && i <= len());
        return s_[static_cast<std::size_t>(i - 1)];
    }
    // The whole padded text, and the characters i .. j (both 1-based, inclusive).
    std::string_view str() const { return s_; }
    std::string_view sub(int i, int j) const {
        assert(i >= 1 && j <= len() && i <= j + 1);
        return std::string_view(s_).substr(static_cast<std::size_t>(i - 1),
                                           static_cast<std::size_t>(j - i + 1));
    }
    // Overwrite positions i .. i+v.size()-1 (cut at the declared length).
    void put(int i, std::string_view v) {
        assert(i >= 1);
        for (std::size_t k = 0; k < v.size() && i - 1 + static_cast<int>(k) < len(); ++k)
            s_[static_cast<std::size_t>(i - 1) + k] = v[k];
    }
    // Without trailing blanks (a name to open, a word to print). Empty for a
    // blank text, but still pointing into it: never a view without data.
    std::string_view trimmed() const {
        const auto e = s_.find_last_not_of(' ');
        return std::string_view(s_).substr(0, e == std::string::npos ? 0 : e + 1);
    }
    // Length without trailing blanks.
    int len_trim() const { return static_cast<int>(trimmed().size()); }
    bool is_blank() const { return s_.find_first_not_of(' ') == std::string::npos; }

    std::string& raw() { return s_; }  // for the helpers that work in place

    friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }

private:
    std::string s_;
};

// The rule for text shown to people, on the console and in the log: every
// control character but the line feed that ends a record (below 0x20, and
// 0x7f) is shown as '?', so that text taken from a file (an identifier, a
// title line, a binary file in the viewer) never moves the cursor, clears
// the screen or retitles the window. Other bytes are kept.
inline bool is_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\n') || u == 0x7f;
}

inline bool has_control(std::string_view text) {
    for (const char c : text)
        if (is_control(c)) return true;
    return false;
}

// Appends text to out under that rule.
inline void append_printable(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.append(text);
    for (std::size_t k = at; k < out.size(); ++k)
        if (is_control(out[k])) out[k] = '?';
}

inline std::string printable(std::string_view text) {
    std::string out;
    append_printable(out, text);
    return out;
}

}  // namespace console
