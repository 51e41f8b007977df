// Cuts a delimited text value from a field area: the text up to the
// delimiter (which is consumed and dropped) or up to and including the field
// terminator, whichever comes first.
#include <cstring>

#include "f123.h"

int g123dstr(char **in_str, char *in_str_end, char *buf_str, long buf_size, char delim)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr) return 0;
    if (buf_size <= 0) return 0;
    char *cur = *in_str;
    // A delimiter of 0 names none: the value runs to the field terminator.
    // NUL bytes are data, so only the end of the area bounds the search; it
    // stops at the first of delimiter and terminator, and at the buffer's
    // capacity, so no byte beyond the value is looked at.
    long limit = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;
    if (limit > buf_size) limit = buf_size;
    for (long i = 0; i < limit; ++i) {
        char c = cur[i];
        if (delim != '\0' && c == delim) {
            // Also when delim is the terminator itself: it is not kept.
            std::memcpy(buf_str, cur, static_cast<size_t>(i));
            buf_str[i] = '\0';
            *in_str = cur + i + 1;
            return 1;
        }
        if (c == FT) {
            // The terminator stays as the value's last character, to tell
            // the caller that the field has ended.
            if (i + 1 >= buf_size) return 0;
            std::memcpy(buf_str, cur, static_cast<size_t>(i + 1));
            buf_str[i + 1] = '\0';
            *in_str = cur + i + 1;
            return 1;
        }
    }
    return 0;
}
