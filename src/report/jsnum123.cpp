// jsnum123.cpp - the JSON number of an I, R or S value's text, the "number"
// member of the JSON Lines report (see jsnum123.h).
// Fast path: called for every numeric value of a JSON report. Preconditions:
// v holds n bytes and out has room for n + JS123_NUMBER_EXTRA; nothing
// outside them is read or written.
//
// The number of an R or S text is that of printf's shortest "%.{P}g" (P from
// 1 to 17) that strtod reads back to the double strtod makes of the text.
// A text of at most 15 significant digits whose value lies well inside the
// double's normal range needs no floating point: its digits are that
// shortest form's digits. Two texts of at most 15 significant digits never
// make the same double there, so no shorter text reads back to it, and the
// text's own digits are the nearest P-digit text to the double (its last
// place is more than four times the double's spacing), which "%.{P}g" writes.
// Other texts are read by strtod and written from the shortest digits that
// std::to_chars gives: the nearest of the shortest texts that read back,
// which is the same text "%g" finds wherever a double's neighbours lie at
// equal distances. A power of two has its lower neighbour nearer than its
// upper one, so for it the nearest P-digit text may not read back where a
// farther one does; those values are found by printf's search itself.
#include "report/jsnum123.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/word123.h"
#include "report/num123.h"

namespace {

// Lays out n significant digits dg (no trailing zero; the first at the
// place 10^x) as "%.{n}g" writes them: exponent form when x < -4 or x >= n,
// with at least two exponent digits. Returns the end.
char *put_g(char *p, bool neg, const char *dg, long n, long x)
{
    if (neg) *p++ = '-';
    if (x < -4 || x >= n) {
        *p++ = dg[0];
        if (n > 1) {
            *p++ = '.';
            copy123n(p, dg + 1, n - 1);
            p += n - 1;
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const long e = x < 0 ? -x : x;
        if (e < 10) *p++ = '0';
        return num123::put_long(p, e);
    }
    if (x >= 0) {
        copy123n(p, dg, x + 1);
        p += x + 1;
        if (n > x + 1) {
            *p++ = '.';
            copy123n(p, dg + x + 1, n - x - 1);
            p += n - x - 1;
        }
        return p;
    }
    *p++ = '0';
    *p++ = '.';
    for (long k = -1; k > x; --k) *p++ = '0';
    copy123n(p, dg, n);
    return p + n;
}

// The number of the text s (NUL-terminated) of an R or S value through the
// double strtod makes of it. Returns the end (out: none).
char *put_double(char *out, const char *s)
{
    const double d = std::strtod(s, nullptr);
    if (!std::isfinite(d)) return out;
    char *p = out;
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        // A whole number as an integer, as "%.0f" writes it ("-0" too).
        if (std::signbit(d)) *p++ = '-';
        const unsigned long long u = static_cast<unsigned long long>(std::fabs(d));
        char *e = p + num123::digit_count(u);
        num123::put_digits(e, u);
        return e;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7ff;
    if (mantissa == 0 && exponent > 1) {
        // A power of two (the smallest normal one has equal neighbours).
        char text[32];
        for (int prec = 1; prec <= 17; ++prec) {
            std::snprintf(text, sizeof text, "%.*g", prec, d);
            if (std::strtod(text, nullptr) == d) break;
        }
        const size_t n = std::strlen(text);
        std::memcpy(p, text, n);
        return p + n;
    }
    // "d.ddde+XX": the shortest digits and the place of the first.
    char sci[40];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
    char dg[20];
    long n = 0;
    const char *q = sci;
    for (; q < r.ptr && *q != 'e'; ++q)
        if (*q != '.') dg[n++] = *q;
    long x = 0;
    const bool xneg = q + 1 < r.ptr && q[1] == '-';
    for (q += 2; q < r.ptr; ++q) x = 10 * x + (*q - '0');
    return put_g(p, d < 0, dg, n, xneg ? -x : x);
}

// The number of the text s[0..n) (n at most 510) through strtod; returns
// its length.
size_t through_strtod(char *out, const char *s, size_t n)
{
    char text[512];
    std::memcpy(text, s, n);
    text[n] = '\0';
    return static_cast<size_t>(put_double(out, text) - out);
}

} // namespace

size_t js123number(char *out, char t, bool fixed, const char *v, size_t n)
{
    size_t a = 0, b = n;
    if (fixed) {
        while (a < b && v[a] == ' ') ++a;
        while (b > a && v[b - 1] == ' ') --b;
    }
    size_t i = a;
    bool neg = false;
    if (i < b && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    const size_t d0 = i;
    while (i < b && v[i] >= '0' && v[i] <= '9') ++i;
    const size_t int_len = i - d0;
    char *p = out;
    if (t == 'I') {
        if (int_len == 0 || i != b) return 0;
        size_t z = d0;
        while (z + 1 < b && v[z] == '0') ++z;
        if (neg && !(b - z == 1 && v[z] == '0')) *p++ = '-';
        copy123n(p, v + z, static_cast<long>(b - z));
        return static_cast<size_t>(p - out) + (b - z);
    }
    size_t f0 = i, frac_len = 0;
    if (i < b && v[i] == '.') {
        f0 = ++i;
        while (i < b && v[i] >= '0' && v[i] <= '9') ++i;
        frac_len = i - f0;
    }
    if (int_len + frac_len == 0) return 0;
    long ex = 0;
    if (i < b && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < b && (v[i] == '+' || v[i] == '-')) eneg = v[i++] == '-';
        const size_t e0 = i;
        for (; i < b && v[i] >= '0' && v[i] <= '9'; ++i)
            if (ex < 100000) ex = 10 * ex + (v[i] - '0');
        if (i == e0) return 0;
        if (eneg) ex = -ex;
    }
    if (i != b || b - a > 510) return 0;

    // The digits, those of the integer part then the fraction's, side by
    // side; the significant ones run from the first to the last that is not
    // 0. A text of more digits than fit here goes to strtod.
    const size_t m = int_len + frac_len;
    char dg[32];
    if (m > sizeof dg) return through_strtod(out, v + a, b - a);
    copy123n(dg, v + d0, static_cast<long>(int_len));
    copy123n(dg + int_len, v + f0, static_cast<long>(frac_len));
    size_t first = 0;
    while (first < m && dg[first] == '0') ++first;
    if (first == m) {
        // Zero, whatever its exponent.
        if (neg) *p++ = '-';
        *p++ = '0';
        return static_cast<size_t>(p - out);
    }
    size_t last = m - 1;
    while (dg[last] == '0') --last;
    const long sig = static_cast<long>(last - first + 1);
    const long x = static_cast<long>(int_len) - 1 - static_cast<long>(first) + ex;
    if (sig > 15 || x < -300 || x > 300) return through_strtod(out, v + a, b - a);
    if (x - (sig - 1) >= 0 && x < 15) {
        // A whole number below 1e15 as an integer: its digits, then zeros.
        if (neg) *p++ = '-';
        copy123n(p, dg + first, sig);
        p += sig;
        for (long k = sig; k <= x; ++k) *p++ = '0';
        return static_cast<size_t>(p - out);
    }
    return static_cast<size_t>(put_g(p, neg, dg + first, sig, x) - out);
}
