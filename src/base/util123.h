/*
 * util123.h - small helpers shared by the library's modules (not public).
 */
#ifndef UTIL123_H
#define UTIL123_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/word123.h"
#include "stc123.h"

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

// True when the file's DDR leader says field control length 09: only such
// files are read by the rules of nine-character field controls (binary
// forms, character sets, concatenated fields, field ends by the directory).
inline bool is123fc9(const fm *f) { return f != nullptr && f->dl_hd != nullptr && f->dl_hd->fd_cntrl_l == 9; }

// True when two tags (short NUL-terminated texts) are equal; tags are
// compared for every field and subfield, so the loop is kept inline.
inline bool tag123eq(const char *a, const char *b)
{
    while (*a == *b) {
        if (*a == '\0') return true;
        ++a;
        ++b;
    }
    return false;
}

// Two tags held in whole arrays of the same size (the tags of two entries)
// are compared eight bytes at a time. Overload resolution picks this only
// when both arguments are such arrays; a caller's text goes to the loop.
template <std::size_t N> inline bool tag123eq(char (&a)[N], char (&b)[N])
{
    if constexpr (N >= 8) {
        bool known;
        bool eq = text8eq(a, b, &known);
        if (known) return eq;
        return tag123eq(static_cast<const char *>(a + 8), static_cast<const char *>(b + 8));
    } else {
        return tag123eq(static_cast<const char *>(a), static_cast<const char *>(b));
    }
}

#endif
