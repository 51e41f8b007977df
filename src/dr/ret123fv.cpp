// Builds the value rows of the current record field by walking its format
// tree over the field data, prim_dms values to a row, until the field ends.
#include "dr123.h"
#include "mem123.h"

int ret123fv(char **in_str, char *in_str_end, long prim_dms, long fld_len, int comprssd)
{
    if (cur_fm == nullptr || cur_fm->cur_dr == nullptr || in_str == nullptr || *in_str == nullptr) return 0;
    // A row of no values would repeat for ever without taking any data.
    if (prim_dms <= 0) return 0;
    dr *d = cur_fm->cur_dr;
    char *start = *in_str;
    d->values = del123drvals(d->values);
    dv *head = static_cast<dv *>(mem123get(sizeof(dv)));
    if (head == nullptr) return 0;
    d->values = head;
    dv *row = nullptr, *tail = nullptr;
    int ended = 0;
    // Every value takes at least one bit of the data or fails, so the rows
    // end with the field area at the latest.
    while (!ended) {
        for (long k = 0; k < prim_dms && !ended; ++k) {
            int kind = FV_DELIM;
            if (!fv123cut(in_str, in_str_end, comprssd, head, &row, &tail, k == 0, &ended, &kind)) {
                cur_fm->cur_dv = tail;
                cur_fm->row_dvh = row;
                return 0;
            }
            if (ended) break;
            int last_of_row = (k == prim_dms - 1);
            if (*in_str >= in_str_end) {
                ended = 1;
            } else if (kind == FV_BITS && last_of_row && (*in_str - start) + 1 == fld_len) {
                ended = 1;
                ++*in_str;
            } else if (kind == FV_FIXED && last_of_row && **in_str == FT) {
                ended = 1;
                ++*in_str;
            }
        }
    }
    cur_fm->cur_dv = tail;
    cur_fm->row_dvh = row;
    return 1;
}
