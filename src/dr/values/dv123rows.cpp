// Splits unformatted field text into value rows for the current record
// field, in one pass over a length-bounded text.
#include <climits>

#include "dr/values/values123.h"

int dv123rows(fm *f, const char *text, long n, long prim_dms)
{
    if (f == nullptr || f->cur_dr == nullptr || text == nullptr || n < 0) return 0;
    dr123dec s{};
    if (!dec123rows(&s, f, text, n, prim_dms)) return 0;
    return dec123run(&s, nullptr, nullptr, LONG_MAX);
}
