// Cuts a fixed-width text value of str_len characters from a field; in_str_end
// stands just behind the field's last byte. A field terminator ends the value
// early only as that last byte, in the value's last position.
#include "f123.h"
#include "base/util123.h"

int g123sstr(char **in_str, char *in_str_end, char *buf_str, long buf_size, long str_len)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr) return 0;
    if (buf_size <= 0 || str_len < 0) return 0;
    char *cur = *in_str;
    long avail = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;
    // A terminator byte before the field's last byte is data of the value
    // that covers it (image pixels take any value); one at the field's last
    // byte inside the width but short of its last position leaves the
    // width without bytes, as does a field that ends too early.
    if (avail < str_len) return 0;
    long len = str_len;
    if (str_len > 0 && str_len == avail && cur[str_len - 1] == FT) len = str_len - 1;
    if (len >= buf_size) return 0;
    copy123n(buf_str, cur, len);
    buf_str[len] = '\0';
    *in_str = cur + str_len;
    return 1;
}
