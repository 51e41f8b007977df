/*
 * util123.h - small helpers shared by the library's modules (not public).
 */
#ifndef UTIL123_H
#define UTIL123_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Copies n bytes (n >= 0); a short run goes with two overlapping fixed-size
// moves, which cost less than a call. Reads and writes only [0, n).
inline void copy123n(char *dst, const char *src, long n)
{
    if (n >= 8 && n <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n > 0 && n < 4) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    } else if (n > 16) {
        std::memcpy(dst, src, static_cast<size_t>(n));
    }
}

// Flags the bytes of w that are 0 (the high bit of each such byte). Only the
// lowest flag is exact: bytes above a 0 byte may be flagged wrongly.
inline std::uint64_t zero123bytes(std::uint64_t w)
{
    return (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
}

// Index of the lowest flagged byte of a word loaded from memory (z != 0).
inline long first123flag(std::uint64_t z)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_clzll(z) >> 3;
#else
    return __builtin_ctzll(z) >> 3;
#endif
}

// True when the texts at a and b, each in an array of at least 8 bytes
// that holds a NUL among its first 8, are equal; the bytes after the first
// NUL do not count. Reads 8 bytes of each. 0 (unknown) when a holds no NUL
// among its first 8 bytes: *known is then false.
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
