// Reads exactly str_len bytes of any value from a stream, in block reads of
// at most 32767 bytes, and terminates them with a NUL.
#include "f123.h"

int g123fstr(FILE *fp, char *buf_str, long str_len)
{
    if (buf_str == nullptr) return 0;
    buf_str[0] = '\0';
    if (fp == nullptr || str_len < 0) return 0; // a negative count is refused
    const long chunk = 32767;
    long whole = str_len / chunk;
    long rest = str_len % chunk;
    long total = 0;
    for (long i = 0; i < whole; ++i) {
        size_t got = std::fread(buf_str + total, 1, chunk, fp);
        total += static_cast<long>(got);
        if (static_cast<long>(got) != chunk) {
            buf_str[total] = '\0';
            return 0;
        }
    }
    size_t got = rest ? std::fread(buf_str + total, 1, rest, fp) : 0;
    total += static_cast<long>(got);
    buf_str[total] = '\0';
    return total == str_len ? 1 : 0;
}
