// Builds the value rows of the current record field from unformatted text:
// values are the runs between unit and field terminators, prim_dms to a row.
#include <cstring>

#include "dr/values/values123.h"

int ret123dv_fm(fm *f, char *b_ptr, long prim_dms)
{
    if (b_ptr == nullptr) return 0;
    return dv123rows(f, b_ptr, static_cast<long>(std::strlen(b_ptr)), prim_dms);
}

int ret123dv(char *b_ptr, long prim_dms) { return cur_fm != nullptr && ret123dv_fm(cur_fm, b_ptr, prim_dms); }
