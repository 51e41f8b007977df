// Builds the value rows of the current record field by walking its format
// tree over the field data, prim_dms values to a row, until the field ends.
#include <climits>

#include "dr/values/values123.h"

int ret123fv_fm(fm *f, char **in_str, char *in_str_end, long prim_dms, long fld_len, int comprssd)
{
    if (f == nullptr || f->cur_dr == nullptr || in_str == nullptr || *in_str == nullptr) return 0;
    dr123dec s{};
    if (!dec123fv(&s, f, *in_str, prim_dms, fld_len, comprssd, 0)) return 0;
    return dec123run(&s, in_str, in_str_end, LONG_MAX);
}

int ret123fv(char **in_str, char *in_str_end, long prim_dms, long fld_len, int comprssd)
{
    return cur_fm != nullptr && ret123fv_fm(cur_fm, in_str, in_str_end, prim_dms, fld_len, comprssd);
}
