// Tells how many bytes a stored value occupies: binary values carry no
// terminator of their own, so their element decides.
#include <cstring>

#include "base/util123.h"
#include "dr/values/values123.h"

long len123val(const char *value, char d_type, long width)
{
    if (value == nullptr) return 0;
    if (d_type != 'B') return static_cast<long>(std::strlen(value));
    if (width > 0) return bits123bytes(width);
    return b123len(value); // self-measuring, measured as the reader does
}
