// Cuts a fixed-width text value of str_len characters from a field area; a
// field terminator may end the value early only in its last position.
#include <cstdint>
#include <cstring>

#include "f123.h"
#include "util123.h"

namespace {

// The first field terminator among the first n (at most 8) of the 8 bytes
// at p, or null.
inline const char *find_in_word(const char *p, long n)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t z = zero123bytes(w ^ (0x0101010101010101ULL * static_cast<unsigned char>(FT)));
    if (z == 0) return nullptr;
    long i = first123flag(z);
    return i < n ? p + i : nullptr;
}

} // namespace

int g123sstr(char **in_str, char *in_str_end, char *buf_str, long buf_size, long str_len)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr) return 0;
    if (buf_size <= 0 || str_len < 0) return 0;
    char *cur = *in_str;
    long avail = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;

    // Only the width itself is searched: a terminator beyond it belongs to a
    // later value. NUL bytes are data.
    long look = str_len < avail ? str_len : avail;
    const char *ft = nullptr;
    if (look <= 8 && avail >= 8) {
        // Most widths are a few characters: one word of the area (which
        // holds eight more bytes) is searched at once.
        ft = find_in_word(cur, look);
    } else {
        ft = static_cast<const char *>(std::memchr(cur, FT, static_cast<size_t>(look)));
    }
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
    copy123n(buf_str, cur, len);
    buf_str[len] = '\0';
    *in_str = cur + str_len;
    return 1;
}
