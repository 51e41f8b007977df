/*
 * num123.h - decimal and hexadecimal digits of the report writers (not
 * public): numbers are written backwards two digits a step.
 */
#ifndef NUM123_H
#define NUM123_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace num123 {

// Pairs of decimal digits, 00 to 99: numbers are written two digits a step.
inline constexpr char DIGITS2[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                       "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                       "8081828384858687888990919293949596979899";

// The two lowercase hexadecimal digits of every byte value, side by side.
struct Hex2 {
    char d[512];
    constexpr Hex2() : d()
    {
        const char *x = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            d[2 * i] = x[i >> 4];
            d[2 * i + 1] = x[i & 15];
        }
    }
};
inline constexpr Hex2 HEX2{};

// Number of decimal digits of u.
inline size_t digit_count(unsigned long u)
{
    size_t n = 1;
    for (;;) {
        if (u < 10) return n;
        if (u < 100) return n + 1;
        if (u < 1000) return n + 2;
        if (u < 10000) return n + 3;
        u /= 10000;
        n += 4;
    }
}

// Decimal digits of u written backwards from e.
inline void put_digits(char *e, unsigned long u)
{
    while (u >= 100) {
        unsigned long r = u % 100;
        u /= 100;
        e -= 2;
        std::memcpy(e, DIGITS2 + 2 * r, 2);
    }
    if (u >= 10) {
        std::memcpy(e - 2, DIGITS2 + 2 * u, 2);
    } else {
        e[-1] = static_cast<char>('0' + u);
    }
}

// The decimal text of v at p (a '-' for a negative v); returns the end.
inline char *put_long(char *p, long v)
{
    if (v >= 0 && v < 10) {
        // The common length of a subfield: one digit.
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    if (v < 0) *p++ = '-';
    char *e = p + digit_count(u);
    put_digits(e, u);
    return e;
}

// The first four bytes at p as a signed 32-bit number, in their order or
// reversed (as s123tol assembles them).
inline long int32_of(const char *p, int reverse)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if (reverse) w = __builtin_bswap32(w);
    return static_cast<std::int32_t>(w);
}

} // namespace num123

#endif
