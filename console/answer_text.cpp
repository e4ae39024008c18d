/*
 * Texts are edited in place by copying characters leftward, front to back, so each is read before
 * being overwritten.
 */
#include "console/answer_text.h"

#include <string>

namespace console {

void blank(Text& s) { s.raw().assign(s.raw().size(), ' '); }

void intfrm(Text& s, Text& fmt) {
    const int len = s.len();
    int k = 0;
    while (k < len && s(k + 1) == ' ') ++k;
    if (k == len) k = 0;  // all blank
    int c = 0;
    for (int i = 1; i <= len; ++i)
        if (s(i) != ' ') ++c;
    if (k > 0) {
        // k + c cannot exceed len: the non-blanks all follow the leading blanks.
        for (int i = 1; i <= c; ++i) s(i) = s(k + i);
        for (int i = c + 1; i <= len; ++i) s(i) = ' ';
    }
    blank(fmt);
    fmt.put(1, "(i" + std::to_string(c) + ")");
}

void stringclean(Text& s, int n) {
    if (n > s.len()) n = s.len();
    int out = 1;
    // out never passes i; "a b" with n = 3 leaves out at 3.
    for (int i = 1; i <= n; ++i)
        if (s(i) != ' ') s(out++) = s(i);
    for (int i = out; i <= n; ++i) s(i) = ' ';
}

}  // namespace console
