/*
 * read123.h - the subfield view's core and the helpers shared by the
 * subfield and field readers (not public).
 */
#ifndef READ123_H
#define READ123_H

#include <cstring>

#include "f123.h"
#include "base/util123.h"
#include "dr/record/record123.h"

// The next subfield of file f (opened for reading, its DDR read): see
// view123.cpp. *out is set to the view's record of it (f->vw_hd->cur, null
// when there is no memory for the view), which holds the status also on
// failure. 1 when a subfield was delivered.
int vw123next(fm *f, f123view **out);

// The format of the subfield the reader of f stands on, as get123sfmt
// tells it.
inline void fill123sfmt(const fm *f, f123sfmt *sfmt)
{
    *sfmt = f123sfmt{};
    const dd *desc = f->cur_dd;
    sfmt->fc9 = is123fc9(f) ? 1 : 0;
    sfmt->lex_set = static_cast<int>(desc->lex_set);
    if (f->sf_state_dr == SDR_DIMS || desc->fmt_rt == nullptr || f->cur_fc == nullptr) return;
    const fc *e = f->cur_fc;
    sfmt->d_type = e->d_type;
    sfmt->width = e->width;
    sfmt->delim = e->u_delim;
    if (e->bf_form != 0) {
        sfmt->bf_type = static_cast<int>(e->bf_type);
        sfmt->bf_msb = e->bf_form == 'B' ? 1 : 0;
    }
}

// Copies n bytes of src into a caller's buffer of rd_size bytes with
// snprintf semantics (at most rd_size - 1 bytes and a NUL).
inline void put123bytes(char *rd_str, long rd_size, const char *src, long n)
{
    if (rd_size <= 0) return;
    long k = n < rd_size - 1 ? n : rd_size - 1;
    if (k > 0) std::memcpy(rd_str, src, static_cast<size_t>(k));
    rd_str[k] = '\0';
}

#endif
