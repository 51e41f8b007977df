// Tells a caller the format of the subfield that the last successful
// rd123sfld call delivered: letter, width, delimiter, binary form, the
// character set of its field, and the value's bytes.
#include "dr/read/read123.h"
#include "base/util123.h"

__attribute__((noinline)) int get123sfmt(FILE *fp, f123sfmt *sfmt)
{
    if (sfmt == nullptr) return 0;
    *sfmt = f123sfmt{};
    if (!get123level(fp)) return 0;
    fm *f = cur_fm;
    if (f->sf_fmt != SF_HELD || f->cur_dr == nullptr || f->cur_dd == nullptr) return 0;
    if (!tag123eq(f->cur_dd->tag, f->cur_dr->tag)) return 0;
    const dd *desc = f->cur_dd;
    sfmt->fc9 = is123fc9(f) ? 1 : 0;
    sfmt->lex_set = static_cast<int>(desc->lex_set);
    const dv *v = f->cur_dv;
    if (f->sf_state_dr != SDR_DIMS && v != nullptr && v != f->cur_dr->values && v->value != nullptr)
        sfmt->bytes = dv123meta(const_cast<dv *>(v))->kept;
    if (f->sf_state_dr == SDR_DIMS || desc->fmt_rt == nullptr || f->cur_fc == nullptr) return 1;
    const dr *d = f->cur_dr;
    if (d->dim_lptr != nullptr && d->num_dim > 0 && (f->cur_dv == d->values || f->cur_dv == nullptr)) return 1;
    const fc *e = f->cur_fc;
    sfmt->d_type = e->d_type;
    sfmt->width = e->width;
    sfmt->delim = e->u_delim;
    if (e->bf_form != 0) {
        sfmt->bf_type = static_cast<int>(e->bf_type);
        sfmt->bf_msb = e->bf_form == 'B' ? 1 : 0;
    }
    return 1;
}
