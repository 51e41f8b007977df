// Copies the subfield the subfield reader stands on into a caller's buffer:
// an array descriptor item as decimal text, or the current value as text or
// as the bytes of a bit string. The full length is always reported.
#include <cstring>

#include "dr/read/read123.h"
#include "base/util123.h"

static inline __attribute__((always_inline)) void put_bytes(char *rd_str, long rd_size, const char *src, long n)
{
    if (rd_size <= 0) return;
    long k = n < rd_size - 1 ? n : rd_size - 1;
    copy123n(rd_str, src, k);
    rd_str[k] = '\0';
}

int sfld123put(fm *f, char *rd_str, long rd_size, long *str_len)
{
    dr *d = f->cur_dr;
    if (d == nullptr || d == f->dr_hd) return 0;
    *str_len = 0;
    if (f->sf_state_dr == SDR_DIMS) {
        // The array descriptor items are texts of their own but are
        // reported with length 0.
        char num[24];
        if (f->cur_dm == d->dim_lptr) i123toa(d->num_dim, num);
        else if (f->cur_dm != nullptr) i123toa(f->cur_dm->len, num);
        else return 0;
        put_bytes(rd_str, rd_size, num, static_cast<long>(std::strlen(num)));
        return 1;
    }
    dv *v = f->cur_dv;
    if (v == nullptr || v == d->values) return 0;
    const char *val = v->value;
    long n = 0, kept = 0;
    // The decomposition kept the length to deliver: a bit string's bytes
    // (it made sure the value holds that many, and refused it otherwise), or
    // the text up to its first NUL. The bytes of a text behind its NUL come
    // along behind it (get123sfmt counts them).
    if (val != nullptr) {
        n = dv123meta(v)->len;
        kept = dv123meta(v)->kept;
    }
    put_bytes(rd_str, rd_size, val != nullptr ? val : "", kept);
    *str_len = n;
    return 1;
}
