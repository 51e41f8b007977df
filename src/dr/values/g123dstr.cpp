// Cuts a delimited text value from a field area: the text up to the
// delimiter (which is consumed and dropped) or up to and including the field
// terminator, whichever comes first.
#include <cstdint>
#include <cstring>

#include "f123.h"
#include "base/util123.h"

int g123dstr(char **in_str, char *in_str_end, char *buf_str, long buf_size, char delim)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr) return 0;
    if (buf_size <= 0) return 0;
    char *cur = *in_str;
    // A delimiter of 0 names none: the value runs to the field terminator.
    // NUL bytes are data, so only the end of the area bounds the search; it
    // stops at the first of delimiter and terminator, and at the buffer's
    // capacity, so no byte beyond the area or that capacity is looked at.
    long limit = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;
    if (limit > buf_size) limit = buf_size;
    // Eight bytes a step while eight are within the limit: the first byte
    // that is the delimiter or the terminator ends the search; the rest of
    // the limit is searched a byte at a time.
    const std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t rep_ft = ones * static_cast<unsigned char>(FT);
    const std::uint64_t rep_dl = ones * static_cast<unsigned char>(delim);
    long i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, cur + i, 8);
        std::uint64_t z = zero123bytes(w ^ rep_ft);
        if (delim != '\0') z |= zero123bytes(w ^ rep_dl);
        if (z != 0) {
            i += first123flag(z);
            break;
        }
    }
    for (; i < limit; ++i) {
        char c = cur[i];
        if (delim != '\0' && c == delim) {
            // Also when delim is the terminator itself: it is not kept.
            copy123n(buf_str, cur, i);
            buf_str[i] = '\0';
            *in_str = cur + i + 1;
            return 1;
        }
        if (c == FT) {
            // The terminator stays as the value's last character, to tell
            // the caller that the field has ended.
            if (i + 1 >= buf_size) return 0;
            copy123n(buf_str, cur, i + 1);
            buf_str[i + 1] = '\0';
            *in_str = cur + i + 1;
            return 1;
        }
    }
    return 0;
}
