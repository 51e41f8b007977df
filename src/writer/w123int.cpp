// Writes a number as decimal digits, padded on the left with '0' to o_len
// characters when it has fewer; returns 0 when the stream refuses the bytes.
#include <cstring>

#include "f123.h"

int w123int(FILE *fp, long i_val, long o_len)
{
    if (fp == nullptr) return 0;
    char digits[24];
    i123toa(i_val, digits);
    long n = static_cast<long>(std::strlen(digits));
    static const char zeros[] = "0000000000000000";
    long pad = (o_len > n) ? o_len - n : 0;
    while (pad > 0) {
        long k = pad < 16 ? pad : 16;
        if (std::fwrite(zeros, 1, static_cast<size_t>(k), fp) != static_cast<size_t>(k)) return 0;
        pad -= k;
    }
    if (std::fwrite(digits, 1, static_cast<size_t>(n), fp) != static_cast<size_t>(n)) return 0;
    return 1;
}
