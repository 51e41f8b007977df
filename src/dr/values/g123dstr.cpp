// Cuts a delimited text value from a field area: the text up to the
// delimiter (which is consumed and dropped) or up to and including the field
// terminator, whichever comes first.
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
    // The search runs a word at a time; the first byte that is the delimiter
    // or the terminator ends it.
    long i = scan123two(cur, limit, FT, delim, delim != '\0');
    if (i >= limit) return 0;
    if (delim != '\0' && cur[i] == delim) {
        // Also when delim is the terminator itself: it is not kept.
        copy123n(buf_str, cur, i);
        buf_str[i] = '\0';
        *in_str = cur + i + 1;
        return 1;
    }
    // The terminator stays as the value's last character, to tell the
    // caller that the field has ended.
    if (i + 1 >= buf_size) return 0;
    copy123n(buf_str, cur, i + 1);
    buf_str[i + 1] = '\0';
    *in_str = cur + i + 1;
    return 1;
}
