// word123.h - short copies and byte searches a machine word at a time,
// shared by the library and the browse driver (not public).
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

#endif
