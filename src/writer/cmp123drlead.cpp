// Computes the leader of the pending data record from its measured fields:
// entry-map sizes, base address of the field area and record length.
#include <cstring>

#include "dr/values/values123.h"
#include "writer/writer123.h"

namespace {
long digits(long v)
{
    long n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}
} // namespace

int cmp123drlead_fm(fm *rec)
{
    if (rec->rl_hd == nullptr || rec->dl_hd == nullptr || rec->dr_hd == nullptr)
        return 0;
    rl *lead = rec->rl_hd;
    long s_fdlen = 1, s_tag = 1, n = 0;
    dr *last = nullptr;
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        if (f->fd_len < 0 || f->fd_pos < 0) return 0;
        long d = digits(f->fd_len);
        if (d > s_fdlen) s_fdlen = d;
        long t = static_cast<long>(strnlen(f->tag, sizeof f->tag));
        if (t > s_tag) s_tag = t;
        ++n;
        last = f;
    }
    if (last == nullptr) return 0;
    long s_fdpos = digits(last->fd_pos);
    if (s_fdpos < 1 || s_fdpos > 9 || s_fdlen < 1 || s_fdlen > 9) return 0;
    if (s_tag < 1 || s_tag > 7 || s_tag != rec->dl_hd->s_tag) return 0;
    // Every tag fills its directory slot: a shorter one would shift the
    // entries after it and the record could not be read back.
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next)
        if (static_cast<long>(strnlen(f->tag, sizeof f->tag)) != s_tag) return 0;

    long entry = s_tag + s_fdlen + s_fdpos;
    if (n > (99999L - 25) / entry) return 0; // the base address has 5 digits
    long da_base = entry * n + 25;
    if (last->fd_pos > F123_MAXFLD - last->fd_len || last->fd_pos + last->fd_len > F123_MAXFLD - da_base)
        return 0;
    lead->s_fdlen = s_fdlen;
    lead->s_fdpos = s_fdpos;
    lead->s_tag = s_tag;
    lead->da_base = da_base;
    lead->rec_len = da_base + last->fd_pos + last->fd_len;
    return 1;
}

int cmp123drlead(void) { return cur_fm != nullptr && cmp123drlead_fm(cur_fm); }
