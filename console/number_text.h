// Number text of the record formats: integer, fixed-point and exponent
// fields on output, integer and real fields on input. Locale-free, no
// allocation. Rounding of fixed-point and exponent fields is to the nearest
// representable decimal, halves away from zero, decided on the exact binary
// value (0.0625 under f6.3 is " 0.063"; 2.5e-4f, just below the half, gives
// 0.0002 under f7.4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console::detail {

// Each writer fills exactly w characters at out (right-justified, '*' over
// the whole field when the value does not fit) and returns nothing.
// plus: write '+' before non-negative values.
void put_int(char* out, int w, int m, long long v, bool plus);
void put_fixed(char* out, int w, int d, double v, bool plus);
// letter 'E' or 'D'; e > 0 is a fixed exponent width (Ew.dEe), 0 the default form.
void put_exp(char* out, int w, int d, int e, char letter, double v, bool plus);
// Gw.d (Ew.dEe when e > 0): fixed form when the magnitude suits it, else exponent form.
void put_general(char* out, int w, int d, int e, double v, bool plus);

// Input fields. Blanks are ignored (blank_zero: taken as zeros); an all-blank
// field gives 0. Reals: an optional sign, digits with an optional point,
// an optional exponent (E, D or a sign followed by digits); without a point
// the last d digits are decimals. false: the field does not decode (and the
// target is not changed).
bool get_int(std::string_view field, bool blank_zero, int& out);
// The same; on failure *bad is the offset in field of the first character
// that cannot be part of the number (a sign that no digit follows: the
// sign's).
bool get_int(std::string_view field, bool blank_zero, int& out, std::size_t& bad);
bool get_real(std::string_view field, int d, bool blank_zero, float& out);
bool get_real(std::string_view field, int d, bool blank_zero, double& out);

// Free-form tokens (no blanks inside): an integer, or a real in any of the
// forms above with its point as written.
bool get_list_int(std::string_view tok, int& out);
bool get_list_real(std::string_view tok, float& out);
bool get_list_real(std::string_view tok, double& out);

// Free-form output text of a number; returns the length written (at most 32).
int list_text(char* out, long long v);
int list_text(char* out, float v);
int list_text(char* out, double v);

}  // namespace console::detail
