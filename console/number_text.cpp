#include "console/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace console::detail {
namespace {

void stars(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Right-justify len characters of s in a field of w.
void right(char* out, int w, const char* s, int len) {
    std::memset(out, ' ', static_cast<std::size_t>(w - len));
    std::memcpy(out + (w - len), s, static_cast<std::size_t>(len));
}

// Not-a-number and infinities are shown, never hidden: "NaN", "Infinity" or
// "Inf" with its sign, as far as the field allows.
bool put_special(char* out, int w, double v, bool plus) {
    if (std::isnan(v)) {
        if (w < 3) stars(out, w);
        else right(out, w, "NaN", 3);
        return true;
    }
    if (!std::isinf(v)) return false;
    const bool neg = v < 0;
    const char* sign = neg ? "-" : (plus ? "+" : "");
    const int sl = static_cast<int>(std::strlen(sign));
    char buf[16];
    if (w >= 8 + sl) {
        std::memcpy(buf, sign, static_cast<std::size_t>(sl));
        std::memcpy(buf + sl, "Infinity", 8);
        right(out, w, buf, 8 + sl);
    } else if (w >= 3 + sl) {
        std::memcpy(buf, sign, static_cast<std::size_t>(sl));
        std::memcpy(buf + sl, "Inf", 3);
        right(out, w, buf, 3 + sl);
    } else {
        stars(out, w);
    }
    return true;
}

// True when a (finite, > 0) lies exactly halfway between two multiples of
// 10^-p, i.e. a * 10^p * 2 is an odd integer. With a = m * 2^e, m odd, that
// needs e == -(p + 1), and for p < 0 also m divisible by 5^-p.
bool exact_tie(double a, int p) {
    int e = 0;
    const double fr = std::frexp(a, &e);
    auto m = static_cast<std::uint64_t>(std::ldexp(fr, 53));
    e -= 53;
    if (m == 0) return false;
    const int tz = __builtin_ctzll(m);
    m >>= tz;
    e += tz;
    if (e != -(p + 1)) return false;
    if (p >= 0) return true;
    if (-p > 22) return false;  // 5^23 exceeds every 53-bit mantissa
    std::uint64_t five = 1;
    for (int k = 0; k < -p; ++k) five *= 5;
    return m % five == 0;
}

// Adds one unit in the last digit of the digit characters s[0..n) (a '.'
// is stepped over). Returns true when a carry runs out of the left end
// (the caller then puts a '1' in front).
bool increment_digits(char* s, int n) {
    for (int k = n - 1; k >= 0; --k) {
        if (s[k] == '.') continue;
        if (s[k] == '9') {
            s[k] = '0';
        } else {
            ++s[k];
            return false;
        }
    }
    return true;
}

constexpr int kBuf = 1400;  // numeric fields are at most 1000 wide

}  // namespace

void put_int(char* out, int w, int m, long long v, bool plus) {
    char digits[24];
    int nd = 0;
    const bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v)
                               : static_cast<unsigned long long>(v);
    if (u == 0 && m == 0) {  // Iw.0 of zero: an empty field
        std::memset(out, ' ', static_cast<std::size_t>(w));
        return;
    }
    do {
        digits[nd++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const int zeros = m > nd ? m - nd : 0;
    const int len = nd + zeros + ((neg || plus) ? 1 : 0);
    if (len > w) {
        stars(out, w);
        return;
    }
    char* p = out;
    for (int k = 0; k < w - len; ++k) *p++ = ' ';
    if (neg) *p++ = '-';
    else if (plus) *p++ = '+';
    for (int k = 0; k < zeros; ++k) *p++ = '0';
    while (nd > 0) *p++ = digits[--nd];
}

void put_fixed(char* out, int w, int d, double v, bool plus) {
    if (put_special(out, w, v, plus)) return;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    // A value of w or more integer digits can never fit.
    if (a >= 1e300 || (w < 300 && a >= std::pow(10.0, w))) {
        stars(out, w);
        return;
    }
    char buf[kBuf];
    int len = 0;
    if (a != 0 && exact_tie(a, d)) {
        // The digits one place further are exact and end in 5: round the
        // magnitude up (halves away from zero).
        auto r = std::to_chars(buf + 1, buf + kBuf, a, std::chars_format::fixed, d + 1);
        len = static_cast<int>(r.ptr - (buf + 1)) - 1;  // drop the 5
        if (d == 0) --len;                              // and the point before it
        if (increment_digits(buf + 1, len)) {
            buf[0] = '1';
            ++len;
        } else {
            std::memmove(buf, buf + 1, static_cast<std::size_t>(len));
        }
    } else {
        auto r = std::to_chars(buf, buf + kBuf, a, std::chars_format::fixed, d);
        len = static_cast<int>(r.ptr - buf);
    }
    // buf: integer digits, then (d > 0) the point and d decimals; for d = 0
    // the point is ours to add.
    const int int_len = d > 0 ? len - d - 1 : len;
    const bool zero_int = int_len == 1 && buf[0] == '0';
    const int sign = (neg || plus) ? 1 : 0;
    int need = sign + int_len + 1 + d;
    int skip = 0;
    if (need > w && zero_int && d > 0) {  // the leading 0 goes first
        skip = 1;
        --need;
    }
    if (need > w) {
        stars(out, w);
        return;
    }
    char* p = out;
    for (int k = 0; k < w - need; ++k) *p++ = ' ';
    if (neg) *p++ = '-';
    else if (plus) *p++ = '+';
    std::memcpy(p, buf + skip, static_cast<std::size_t>(len - skip));
    p += len - skip;
    if (d == 0) *p = '.';
}

namespace {

// Digits of a (finite, >= 0) rounded to d significant digits, halves away
// from zero: fills dig[0..d) and returns X with a ~ 0.dig * 10^X.
int significant(double a, int d, char* dig) {
    if (a == 0) {
        std::memset(dig, '0', static_cast<std::size_t>(d));
        return 0;
    }
    char buf[kBuf];
    // The exponent before rounding (17 significant digits never carry
    // into the next power of ten).
    auto r0 = std::to_chars(buf, buf + kBuf, a, std::chars_format::scientific, 16);
    int e0 = 0;
    {
        const char* q = std::find(buf, r0.ptr, 'e') + 1;
        std::from_chars(*q == '+' ? q + 1 : q, r0.ptr, e0);
    }
    const int x0 = e0 + 1;
    if (exact_tie(a, d - x0)) {
        auto r = std::to_chars(buf, buf + kBuf, a, std::chars_format::scientific, d);
        (void)r;
        // buf: D.DDDD5e+XX with d+1 digits in all.
        dig[0] = buf[0];
        std::memcpy(dig + 1, buf + 2, static_cast<std::size_t>(d - 1));
        if (increment_digits(dig, d)) {
            dig[0] = '1';
            return x0 + 1;
        }
        return x0;
    }
    auto r = std::to_chars(buf, buf + kBuf, a, std::chars_format::scientific, d - 1);
    dig[0] = buf[0];
    const char* epos = std::find(buf, r.ptr, 'e');
    if (d > 1) std::memcpy(dig + 1, buf + 2, static_cast<std::size_t>(d - 1));
    int e1 = 0;
    const char* q = epos + 1;
    std::from_chars(*q == '+' ? q + 1 : q, r.ptr, e1);
    return e1 + 1;
}

}  // namespace

void put_exp(char* out, int w, int d, int e, char letter, double v, bool plus) {
    if (put_special(out, w, v, plus)) return;
    if (d <= 0) {
        stars(out, w);
        return;
    }
    const bool neg = std::signbit(v);
    char dig[kBuf];
    const int x = significant(std::fabs(v), d, dig);
    // Exponent part.
    char ex[16];
    int exl = 0;
    const int ax = x < 0 ? -x : x;
    if (e > 0) {
        int lim = 1;
        for (int k = 0; k < e && lim <= 100000; ++k) lim *= 10;
        if (ax >= lim) {
            stars(out, w);
            return;
        }
        ex[exl++] = letter;
        ex[exl++] = x < 0 ? '-' : '+';
        put_int(ex + exl, e, e, ax, false);
        exl += e;
    } else if (ax <= 99) {
        ex[exl++] = letter;
        ex[exl++] = x < 0 ? '-' : '+';
        ex[exl++] = static_cast<char>('0' + ax / 10);
        ex[exl++] = static_cast<char>('0' + ax % 10);
    } else if (ax <= 999) {
        ex[exl++] = x < 0 ? '-' : '+';
        ex[exl++] = static_cast<char>('0' + ax / 100);
        ex[exl++] = static_cast<char>('0' + ax / 10 % 10);
        ex[exl++] = static_cast<char>('0' + ax % 10);
    } else {
        stars(out, w);
        return;
    }
    const int sign = (neg || plus) ? 1 : 0;
    int need = sign + 1 + d + exl;
    bool zero = false;
    if (need + 1 <= w) {
        zero = true;
        ++need;
    }
    if (need > w) {
        stars(out, w);
        return;
    }
    char* p = out;
    for (int k = 0; k < w - need; ++k) *p++ = ' ';
    if (neg) *p++ = '-';
    else if (plus) *p++ = '+';
    if (zero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, dig, static_cast<std::size_t>(d));
    p += d;
    std::memcpy(p, ex, static_cast<std::size_t>(exl));
}

void put_general(char* out, int w, int d, int e, double v, bool plus) {
    if (put_special(out, w, v, plus)) return;
    if (d <= 0) {
        stars(out, w);
        return;
    }
    const int n = e > 0 ? e + 2 : 4;
    char dig[kBuf];
    const double a = std::fabs(v);
    const int x = significant(a, d, dig);
    if (a == 0 && w > n) {
        put_fixed(out, w - n, d - 1, v, plus);
        std::memset(out + (w - n), ' ', static_cast<std::size_t>(n));
    } else if (a != 0 && x >= 0 && x <= d && w > n) {
        put_fixed(out, w - n, d - x, v, plus);
        std::memset(out + (w - n), ' ', static_cast<std::size_t>(n));
    } else {
        put_exp(out, w, d, e, 'E', v, plus);
    }
}

// ---------------------------------------------------------------- input

namespace {

// Parsed form of a real field: its significant digits, the power of ten
// that scales them, and the sign.
struct RealText {
    bool neg = false;
    bool any_digit = false;
    long long exp10 = 0;
};

template <typename T>
bool to_real(const char* digits, int n, const RealText& rt, T& out) {
    // Leading zeros carry no value.
    int k = 0;
    while (k < n && digits[k] == '0') ++k;
    digits += k;
    n -= k;
    if (n == 0) {
        out = rt.neg ? -T(0) : T(0);
        return true;
    }
    const long long e10 = rt.exp10;
    // A magnitude past the type's range is a decode error; a tiny one is 0.
    const long long mag = n + e10;  // the value is below 10^mag
    if (mag > std::numeric_limits<T>::max_exponent10 + 1) return false;
    if (mag < std::numeric_limits<T>::min_exponent10 - 1) {
        out = rt.neg ? -T(0) : T(0);
        return true;
    }
    constexpr int fast_digits = std::is_same_v<T, float> ? 7 : 15;
    constexpr int fast_pow = std::is_same_v<T, float> ? 10 : 22;
    if (n <= fast_digits && e10 >= -fast_pow && e10 <= fast_pow) {
        // The digits and the power of ten are both exact in T: one
        // correctly rounded multiplication or division.
        long long mant = 0;
        for (int i = 0; i < n; ++i) mant = mant * 10 + (digits[i] - '0');
        T p = 1;
        for (long long i = 0; i < (e10 < 0 ? -e10 : e10); ++i) p *= 10;
        T r = e10 < 0 ? static_cast<T>(mant) / p : static_cast<T>(mant) * p;
        out = rt.neg ? -r : r;
        return true;
    }
    char small[1100];
    std::string big;
    char* buf = small;
    if (n + 32 > static_cast<int>(sizeof small)) {
        big.resize(static_cast<std::size_t>(n) + 32);
        buf = big.data();
    }
    std::memcpy(buf, digits, static_cast<std::size_t>(n));
    buf[n] = 'e';
    auto r = std::to_chars(buf + n + 1, buf + n + 31, e10);
    T val{};
    auto res = std::from_chars(buf, r.ptr, val);
    if (res.ec == std::errc::result_out_of_range) {
        if (mag > 0) return false;
        val = 0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    out = rt.neg ? -val : val;
    return true;
}

// Scans a real field. d: implied decimals when there is no point.
// strict: free-form token (no blanks, a digit required).
template <typename T>
bool scan_real(std::string_view f, int d, bool blank_zero, bool strict, T& out) {
    char small[1100];
    std::string big;
    char* digits = small;
    if (f.size() + 1 > sizeof small) {
        big.resize(f.size() + 1);
        digits = big.data();
    }
    int nd = 0;
    int point = -1;      // digits before the point, -1 without one
    int state = 0;       // 0 before anything, 1 mantissa, 2 exponent
    bool exp_digit = false;
    bool exp_sign_allowed = false;
    bool exp_neg = false;
    long long ex = 0;
    RealText rt;
    for (char c : f) {
        if (c == ' ') {
            if (strict) return false;
            if (!blank_zero) continue;
            c = '0';
            if (state == 0) continue;  // leading blanks count for nothing
        }
        if (c >= '0' && c <= '9') {
            if (state == 2) {
                exp_digit = true;
                exp_sign_allowed = false;
                if (ex < 100000) ex = ex * 10 + (c - '0');
            } else {
                state = 1;
                digits[nd++] = c;
                rt.any_digit = true;
            }
        } else if (c == '+' || c == '-') {
            if (state == 0) {
                rt.neg = c == '-';
                state = 1;
            } else if (state == 1 && rt.any_digit) {
                state = 2;
                exp_neg = c == '-';
            } else if (state == 2 && exp_sign_allowed) {
                exp_neg = c == '-';
                exp_sign_allowed = false;
            } else {
                return false;
            }
        } else if (c == '.') {
            if (state == 2 || point >= 0) return false;
            point = nd;
            state = 1;
        } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
            if (state == 2 || !rt.any_digit) return false;
            state = 2;
            exp_sign_allowed = true;
        } else {
            return false;
        }
    }
    if (state == 2 && !exp_digit) return false;
    if (!rt.any_digit && (strict || state == 2)) return false;
    const long long e = exp_neg ? -ex : ex;
    rt.exp10 = e - (point >= 0 ? nd - point : d);
    return to_real(digits, nd, rt, out);
}

}  // namespace

bool get_int(std::string_view field, bool blank_zero, int& out) {
    std::size_t bad = 0;
    return get_int(field, blank_zero, out, bad);
}

bool get_int(std::string_view field, bool blank_zero, int& out, std::size_t& bad) {
    long long v = 0;
    bool neg = false;
    bool digit = false;
    std::size_t sign_at = field.size();  // none yet
    for (std::size_t k = 0; k < field.size(); ++k) {
        char c = field[k];
        bad = k;
        if (c == ' ') {
            if (!blank_zero || !(sign_at < field.size() || digit)) continue;
            c = '0';
        }
        if (c >= '0' && c <= '9') {
            digit = true;
            v = v * 10 + (c - '0');
            if (v > 2147483648LL) return false;
        } else if ((c == '+' || c == '-') && sign_at == field.size() && !digit) {
            sign_at = k;
            neg = c == '-';
        } else {
            return false;
        }
    }
    bad = sign_at;
    if (sign_at < field.size() && !digit) return false;
    bad = 0;
    if (neg) v = -v;
    if (v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

bool get_real(std::string_view field, int d, bool blank_zero, float& out) {
    return scan_real(field, d, blank_zero, false, out);
}
bool get_real(std::string_view field, int d, bool blank_zero, double& out) {
    return scan_real(field, d, blank_zero, false, out);
}

bool get_list_int(std::string_view tok, int& out) {
    if (tok.empty()) return false;
    for (char c : tok)
        if (c == ' ') return false;
    return get_int(tok, false, out);
}
bool get_list_real(std::string_view tok, float& out) { return scan_real(tok, 0, false, true, out); }
bool get_list_real(std::string_view tok, double& out) { return scan_real(tok, 0, false, true, out); }

int list_text(char* out, long long v) {
    auto r = std::to_chars(out, out + 32, v);
    return static_cast<int>(r.ptr - out);
}
// The fewest digits that read back to v, in either precision.
template <typename Real>
int real_list_text(char* out, Real v) {
    if (std::isnan(v)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    auto r = std::to_chars(out, out + 32, v);
    return static_cast<int>(r.ptr - out);
}
int list_text(char* out, float v) { return real_list_text(out, v); }
int list_text(char* out, double v) { return real_list_text(out, v); }

}  // namespace console::detail
