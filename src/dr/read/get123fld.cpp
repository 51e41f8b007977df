// Delivers the field that rd123fld delivered last once more (re-encoded from
// its value lists), for a caller whose buffer was too small the first time.
#include "dr/read/read123.h"
#include "dr/values/values123.h"
#include "base/err123.h"
#include "base/mem123.h"

namespace {

int encode_again(fm *f, char *rd_str, long rd_size, long *str_len)
{
    if (f->sf_fmt == SF_FAILED) return err123fail(f, F123_E_FAILED);
    if (f->sf_state_dr != SDR_DONE) return err123fail(f, F123_E_NOFIELD);
    if (f->cur_dr == nullptr || f->cur_dr == f->dr_hd) return err123fail(f, F123_E_NOFIELD);
    // A record that the subfield view loaded gets its value lists now.
    if (!dr123complete(f)) return err123fail(f, F123_E_FIELD);
    long cap = rd_size > 0 ? rd_size - 1 : 0;
    long len = 0;
    const long failed_before = mem123_failed;
    if (!enc123fld(f, f->cur_dr, f->compress ? 1 : 0, rd_str, cap, &len))
        return err123fail(f, mem123_failed != failed_before ? F123_E_NOMEM : F123_E_TOOLONG);
    if (rd_size > 0) rd_str[len < cap ? len : cap] = '\0';
    if (str_len != nullptr) *str_len = len;
    return 1;
}

} // namespace

int get123fld(FILE *fp, char *rd_str, long rd_size, long *str_len)
{
    if (str_len != nullptr) *str_len = 0;
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return encode_again(cur_fm, rd_str, rd_size, str_len);
}
