// Copies the subfield that the last successful rd123sfld (or rd123view) call
// delivered once more, so that a caller whose buffer was too small can fetch
// it again into a larger one.
#include "dr/read/read123.h"
#include "base/err123.h"

int get123sfld(FILE *fp, char *rd_str, long rd_size, long *str_len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *f = cur_fm;
    if (str_len == nullptr) return err123fail(f, F123_E_ARG);
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    *str_len = 0;
    if (f->sf_fmt != SF_HELD || f->vw_hd == nullptr) return err123fail(f, F123_E_NOFIELD);
    const f123view *v = &f->vw_hd->cur;
    put123bytes(rd_str, rd_size, v->value, v->size);
    *str_len = v->len;
    return 1;
}
