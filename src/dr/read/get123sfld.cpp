// Copies the subfield that the last successful rd123sfld call delivered
// once more, so that a caller whose buffer was too small can fetch it again
// into a larger one.
#include "dr/read/read123.h"
#include "base/err123.h"

namespace {

int get_again(fm *f, char *rd_str, long rd_size, long *str_len)
{
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    *str_len = 0;
    if (f->sf_fmt != SF_HELD || !sfld123put(f, rd_str, rd_size, str_len)) return err123fail(f, F123_E_NOFIELD);
    return 1;
}

} // namespace

int get123sfld(FILE *fp, char *rd_str, long rd_size, long *str_len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    if (str_len == nullptr) return err123fail(cur_fm, F123_E_ARG);
    return get_again(cur_fm, rd_str, rd_size, str_len);
}
