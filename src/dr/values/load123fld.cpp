// Decomposes one field of the current data record into its value list (and
// any dimension list), by the method that its description's labels, formats
// and data structure code call for; moves the cursor behind the field.
#include <climits>
#include <cstring>

#include "dr/values/values123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "base/cs123.h"

namespace {

// The directory's field length, checked against the rest of the area: the
// whole-field and split methods take exactly that many bytes.
int field_bytes(const dr *d, char *cur, char *end)
{
    return d->fd_len > 0 && d->fd_len <= end - cur;
}

// Whole field as one value: its bytes without the terminator (up to a NUL
// byte, which ends a text value).
int whole(fm *f, dr *d, char **in_str, char *end, dr123dec *s)
{
    if (!field_bytes(d, *in_str, end)) return 0;
    char *text = *in_str;
    *in_str += d->fd_len;
    return dec123whole(s, f, text, d->fd_len - 1);
}

// One row of the runs between unit and field terminators.
int split(fm *f, dr *d, char **in_str, char *end, dr123dec *s)
{
    if (!field_bytes(d, *in_str, end)) return 0;
    const char *text = *in_str;
    *in_str += d->fd_len;
    return dec123rows(s, f, text, d->fd_len, LONG_MAX);
}

// Dimensions of an array: fixed by the description, or read from the data.
// *field_ended is set when the dimension list took the field's terminator.
int dims(fm *f, const dd *desc, char **in_str, char *end, long *pdm, int *field_ended)
{
    *field_ended = 0;
    if (desc->num_dim != 0) {
        *pdm = desc->prim_dms;
        f->cur_dm = desc->dim_lptr != nullptr ? desc->dim_lptr->nxt : nullptr;
        return 1;
    }
    long nd = 0;
    if (!get123dim_fm(f, in_str, end, &nd, pdm)) return 0;
    *field_ended = ((*in_str)[-1] == FT) ? 1 : 0;
    return 1;
}

// The rest of the field up to its terminator, split into rows. The text is
// taken where it stands in the area: the runs up to the terminator, which
// must come within GLB_STR_SIZE bytes.
int rows_of_text(fm *f, dr *d, char **in_str, char *end, long pdm, int field_ended, dr123dec *s)
{
    if (d->fd_len > GLB_STR_SIZE) return 0;
    const char *text = *in_str;
    long n = 0;
    if (!field_ended) {
        long limit = end > *in_str ? static_cast<long>(end - *in_str) : 0;
        if (limit > GLB_STR_SIZE) limit = GLB_STR_SIZE;
        const char *ft = static_cast<const char *>(std::memchr(*in_str, FT, static_cast<size_t>(limit)));
        if (ft == nullptr) return 0;
        n = static_cast<long>(ft - text); // the terminator is not kept
        *in_str += n + 1;
    }
    return dec123rows(s, f, text, n, pdm);
}

// A field of a file with nine-character field controls: every value is cut
// from the field's own bytes, by its directory length, and the next field
// begins where this one ends by that length.
int part9(fm *f, dr *d, dd *desc, char **in_str, char *in_str_end, int comprssd, dr123dec *s)
{
    if (d->fd_len <= 0 || d->fd_len > in_str_end - *in_str) return 0;
    char *fend = *in_str + d->fd_len;
    int has_labels = desc->labels != nullptr && desc->labels->nxt_lset != nullptr;
    char code = desc->fd_cntrl[0];
    if (desc->fmt_rt == nullptr) {
        // Fields without formats are shown as they stand, as in any file,
        // from the field's own bytes.
        char *start = *in_str;
        int ok;
        if (!has_labels && code == '\0') ok = whole(f, d, in_str, fend, s);
        else if (!has_labels && (code == '0' || code == '1' || code == '3')) ok = split(f, d, in_str, fend, s);
        else {
            long pdm = 0;
            if (has_labels) ok = ret123pdm_dd(f, desc, &pdm) && rows_of_text(f, d, in_str, fend, pdm, 0, s);
            else {
                int field_ended = 0;
                ok = dims(f, desc, in_str, fend, &pdm, &field_ended) &&
                     rows_of_text(f, d, in_str, fend, pdm, field_ended, s);
            }
        }
        if (ok && *in_str >= start) *in_str = fend;
        return ok;
    }
    long pdm = 1;
    // Concatenated fields and fields without labels read as one row; the
    // label cursor goes on through the repeating labels.
    int vector = desc->cat_rep != nullptr || (!has_labels && code != '2');
    if (has_labels && !vector && !ret123pdm_dd(f, desc, &pdm)) return 0;
    if (!has_labels && !vector) {
        int field_ended = 0;
        if (!dims(f, desc, in_str, fend, &pdm, &field_ended)) return 0;
    }
    f->cur_fc = desc->fmt_rt;
    f->cur_fcr = desc->fmt_rt;
    char *start = *in_str;
    return dec123fv9(s, f, start, pdm, static_cast<long>(fend - start), comprssd, vector, desc->lex_set == F123_CS_UCS2);
}

} // namespace

namespace {

int part(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s, int nolist)
{
    // The decomposition's set-up (dec123fv, dec123rows ...) clears s and keeps
    // these; a field that fails before it leaves s unused.
    s->f = f;
    s->nolist = nolist;
    s->kind = DEC_DONE;
    if (f == nullptr || in_str == nullptr || *in_str == nullptr || in_str_end == nullptr) return 0;
    dr *d = f->cur_dr;
    dd *desc = f->cur_dd;
    if (d == nullptr || desc == nullptr || *in_str > in_str_end) return 0;
    if (is123fc9(f)) return part9(f, d, desc, in_str, in_str_end, comprssd, s);

    // A label structure without any set labels nothing: the field is taken
    // as one without labels.
    int has_labels = desc->labels != nullptr && desc->labels->nxt_lset != nullptr;
    int has_formats = desc->fmt_rt != nullptr;
    char code = desc->fd_cntrl[0];
    int vector = (code == '0' || code == '1');

    if (!has_labels && !has_formats) {
        if (code == '\0') return whole(f, d, in_str, in_str_end, s);
        if (vector) return split(f, d, in_str, in_str_end, s);
        long pdm = 0;
        int field_ended = 0;
        if (!dims(f, desc, in_str, in_str_end, &pdm, &field_ended)) return 0;
        return rows_of_text(f, d, in_str, in_str_end, pdm, field_ended, s);
    }
    if (!has_labels) {
        if (vector) {
            f->cur_fc = desc->fmt_rt;
            f->cur_fcr = desc->fmt_rt;
            return dec123fv(s, f, *in_str, 1, d->fd_len, comprssd, 1);
        }
        char *before = *in_str;
        long pdm = 0;
        int field_ended = 0;
        if (!dims(f, desc, in_str, in_str_end, &pdm, &field_ended)) return 0;
        if (field_ended) return dec123none(s, f);
        f->cur_fc = desc->fmt_rt;
        f->cur_fcr = desc->fmt_rt;
        long fld_len = comprssd ? d->fd_len - static_cast<long>(*in_str - before)
                                : static_cast<long>(in_str_end - *in_str);
        return dec123fv(s, f, *in_str, pdm, fld_len, comprssd, 0);
    }
    long pdm = 0;
    if (!ret123pdm_dd(f, desc, &pdm)) return 0;
    if (!has_formats) return rows_of_text(f, d, in_str, in_str_end, pdm, 0, s);
    f->cur_fc = desc->fmt_rt;
    f->cur_fcr = desc->fmt_rt;
    long fld_len = comprssd ? d->fd_len : static_cast<long>(in_str_end - *in_str);
    return dec123fv(s, f, *in_str, pdm, fld_len, comprssd, 0);
}

} // namespace

int load123part(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s)
{
    return part(f, in_str, in_str_end, comprssd, s, 0);
}

int load123cut(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s)
{
    return part(f, in_str, in_str_end, comprssd, s, 1);
}

int load123fld_fm(fm *f, char **in_str, char *in_str_end, int comprssd)
{
    dr123dec s;
    if (!load123part(f, in_str, in_str_end, comprssd, &s)) return 0;
    return dec123run(&s, in_str, in_str_end, LONG_MAX);
}

int load123fld(char **in_str, char *in_str_end, int comprssd)
{
    return cur_fm != nullptr && load123fld_fm(cur_fm, in_str, in_str_end, comprssd);
}
