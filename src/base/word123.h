// word123.h - short copies, byte searches and text compares a machine word
// at a time, shared by the library and the browse driver (not public).
#ifndef WORD123_H
#define WORD123_H

#include <cstdint>
#include <cstring>

// Copies n bytes (n >= 0); a short run goes with two overlapping fixed-size
// moves, which cost less than a call. Reads and writes only [0, n).
inline void copy123n(char *dst, const char *src, long n)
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

#endif
