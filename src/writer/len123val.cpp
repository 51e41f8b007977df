// Tells how many bytes a stored value occupies: binary values carry no
// terminator of their own, so their element decides.
#include <cstring>

#include "util123.h"
#include "writer/enc123fld.h"

long len123val(const char *value, char d_type, long width)
{
    if (value == nullptr) return 0;
    if (d_type != 'B') return static_cast<long>(std::strlen(value));
    if (width > 0) return bits123bytes(width);
    // Self-measuring: a count digit n, n digits of bit count (read up to the
    // first non-digit), then the bits in whole bytes; the subfield reader
    // measures the stored value the same way.
    long n = (value[0] >= '0' && value[0] <= '9') ? value[0] - '0' : 0;
    long bits = 0;
    for (long i = 1; i <= n && value[i] >= '0' && value[i] <= '9'; ++i) bits = bits * 10 + (value[i] - '0');
    return 1 + n + bits123bytes(bits);
}
