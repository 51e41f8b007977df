/*
 * util123.h - small helpers shared by the library's modules (not public).
 */
#ifndef UTIL123_H
#define UTIL123_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "word123.h"

// Decimal conversion with the rules of atol (leading white space, optional
// sign, digits up to the first non-digit, 0 without digits), but clamped to
// the 32-bit range instead of overflowing.
inline long a123tol(const char *s)
{
    if (s == nullptr) return 0;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r') ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') {
        neg = (*s == '-');
        ++s;
    }
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        if (v <= (long)INT_MAX) v = v * 10 + (*s - '0');
        ++s;
    }
    if (v > (long)INT_MAX) v = neg ? (long)INT_MAX + 1 : (long)INT_MAX;
    return neg ? -v : v;
}

// Value of a tag: its decimal value when it begins with an integer, else -1.
long tag123val(const char *tag);

// Bytes needed for a count of bits (B(12) occupies 2 bytes).
inline long bits123bytes(long bits) { return bits <= 0 ? 0 : (bits + 7) / 8; }

// Length of a self-measuring bit-string value as stored: its digit count
// character n, n digits of bit count b (read up to the first non-digit), and
// b bits in whole bytes.
inline long b123len(const char *v)
{
    long n = (v[0] >= '0' && v[0] <= '9') ? v[0] - '0' : 0;
    long bits = 0;
    for (long i = 1; i <= n && v[i] >= '0' && v[i] <= '9'; ++i) bits = bits * 10 + (v[i] - '0');
    return 1 + n + bits123bytes(bits);
}

// Compares the texts at a and b, each in an array of at least 8 bytes, by
// their first 8 bytes (bytes after a's first NUL do not count). *known is
// set when that settles it: a holds a NUL among them, or they differ there;
// the result is then whether the texts are equal. Otherwise (the first 8
// bytes agree and hold no NUL) the caller compares the rest.
inline bool text8eq(const char *a, const char *b, bool *known)
{
    std::uint64_t wa, wb;
    std::memcpy(&wa, a, 8);
    std::memcpy(&wb, b, 8);
    std::uint64_t z = zero123bytes(wa);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    *known = false;
    (void)z;
    return false;
#else
    *known = z != 0 || wa != wb;
    // The lowest flag marks the first NUL of a (flags above it may be
    // wrong): the bytes up to and including it must agree.
    if (z != 0) return ((wa ^ wb) & (z ^ (z - 1))) == 0;
    return false;
#endif
}

#endif
