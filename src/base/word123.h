// word123.h - short copies, byte searches and text compares a machine word
// at a time, shared by the library and the report line writer (not public).
//
// Preconditions: every helper reads whole words, so a caller guarantees the
// bytes each one says it reads (8 for text8eq, 16 for the *in16 helpers, the
// limit for scan123two); the helpers keep to those bytes.
#ifndef WORD123_H
#define WORD123_H

#include <cstdint>
#include <cstring>

// Copies n bytes (n >= 0); a short run goes with two overlapping fixed-size
// moves, which cost less than a call. Reads and writes only [0, n).
inline __attribute__((always_inline)) void copy123n(char *dst, const char *src, long n)
{
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(dst, src, static_cast<size_t>(n));
            return;
        }
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n > 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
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


// Index of the first byte equal to a, or to b when use_b, among the first
// `limit` bytes at p (limit >= 0), or limit when there is none. Eight bytes
// a step while eight are within the limit, then a byte at a time: no byte
// at or beyond p + limit is read.
inline long scan123two(const char *p, long limit, char a, char b, bool use_b)
{
    const std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t rep_a = ones * static_cast<unsigned char>(a);
    const std::uint64_t rep_b = ones * static_cast<unsigned char>(b);
    long i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        std::uint64_t z = zero123bytes(w ^ rep_a);
        if (use_b) z |= zero123bytes(w ^ rep_b);
        if (z != 0) return i + first123flag(z);
    }
    for (; i < limit; ++i) {
        if (p[i] == a || (use_b && p[i] == b)) return i;
    }
    return limit;
}

// Short texts held in arrays of at least 16 bytes (all 16 are read; those
// past the text's NUL do not count) are measured and searched two words at
// a time.
// Index of the first NUL among the 16 bytes at s, or 16.
inline long nul123in16(const char *s)
{
    std::uint64_t w0, w1;
    std::memcpy(&w0, s, 8);
    std::memcpy(&w1, s + 8, 8);
    if (std::uint64_t z = zero123bytes(w0)) return first123flag(z);
    if (std::uint64_t z = zero123bytes(w1)) return 8 + first123flag(z);
    return 16;
}

// Length of the text at s; texts of 16 characters or more are measured
// further with strlen.
inline long len123in16(const char *s)
{
    long n = nul123in16(s);
    return n < 16 ? n : 16 + static_cast<long>(std::strlen(s + 16));
}

// True when one of the first n characters of the text at s is c (n is the
// text's length).
inline bool chr123in16(const char *s, long n, char c)
{
    if (n > 16) return std::memchr(s, c, static_cast<size_t>(n)) != nullptr;
    const std::uint64_t rep = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    std::uint64_t w0, w1;
    std::memcpy(&w0, s, 8);
    std::memcpy(&w1, s + 8, 8);
    if (std::uint64_t z = zero123bytes(w0 ^ rep)) return first123flag(z) < n;
    if (std::uint64_t z = zero123bytes(w1 ^ rep)) return 8 + first123flag(z) < n;
    return false;
}

#endif
