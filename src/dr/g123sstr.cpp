// Cuts a fixed-width text value of str_len characters from a field area; a
// field terminator may end the value early only in its last position.
#include <cstring>

#include "f123.h"

int g123sstr(char **in_str, char *in_str_end, char *buf_str, long buf_size, long str_len)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr) return 0;
    if (buf_size <= 0 || str_len < 0) return 0;
    char *cur = *in_str;
    long avail = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;

    // Only the width itself is searched: a terminator beyond it belongs to a
    // later value. NUL bytes are data.
    long look = str_len < avail ? str_len : avail;
    const char *ft = static_cast<const char *>(std::memchr(cur, FT, static_cast<size_t>(look)));
    long len;
    if (ft != nullptr) {
        long p = static_cast<long>(ft - cur) + 1;
        if (p < str_len) return 0;
        len = str_len - 1; // the terminator ends the value and is consumed
    } else {
        if (avail < str_len) return 0;
        len = str_len;
    }
    if (len >= buf_size) return 0;
    std::memcpy(buf_str, cur, static_cast<size_t>(len));
    buf_str[len] = '\0';
    *in_str = cur + str_len;
    return 1;
}
