// Tells a caller the format of the subfield that the last successful
// rd123sfld (or rd123view) call delivered: letter, width, delimiter, binary
// form, the character set of its field, and the value's bytes.
#include "dr/read/read123.h"

int get123sfmt(FILE *fp, f123sfmt *sfmt)
{
    if (sfmt == nullptr) return 0;
    *sfmt = f123sfmt{};
    if (!get123level(fp)) return 0;
    fm *f = cur_fm;
    if (f->sf_fmt != SF_HELD || f->cur_dr == nullptr || f->cur_dd == nullptr) return 0;
    if (!tag123eq(f->cur_dd->tag, f->cur_dr->tag)) return 0;
    fill123sfmt(f, sfmt);
    if (f->vw_hd != nullptr && f->sf_state_dr != SDR_DIMS) {
        sfmt->row_start = f->vw_hd->cur.row_start;
        sfmt->bytes = f->vw_hd->cur.size;
    }
    return 1;
}
