// Helpers for typed answers and texts that become file names. All work in
// place on fixed-width, blank-padded texts (console::Text).
#pragma once

#include "console/text.h"

namespace console {

// Sets every character of s, over its whole declared length, to a blank.
void blank(Text& s);

// Prepares a typed numeric answer for decoding. With k the number of
// leading blanks and c the number of non-blank characters in all of s: when
// k > 0 the c characters after the leading blanks move to positions 1..c and
// the rest of s becomes blanks. fmt becomes "(iC)" (C in one digit below 10,
// else two), e.g. "(i2)"; an all-blank answer gives "(i0)", a format the
// runtime refuses, so decoding it fails like any answer that does not decode.
// The caller decodes s under fmt with console::Format::try_parse and
// console::read_text.
void intfrm(Text& s, Text& fmt);

// Removes every blank from s(1..n): its non-blank characters, in order, move
// to the start and blanks fill the rest of 1..n; positions after n and the
// length are unchanged. n is clamped to the length of s.
void stringclean(Text& s, int n);

}  // namespace console
