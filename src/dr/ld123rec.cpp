// Loads the next data record from the current file's stream: leader (unless
// an 'R' record put leader reuse in force), directory, tag check, and the
// field area, which is decomposed field by field into value lists.
#include <climits>
#include <cstring>

#include "dr123.h"
#include "mem123.h"

namespace {

// Records where the record begins. Only the writer and leader reuse look
// back at positions, so in read mode the list keeps the head, the entry of
// the 'R' record and the last entry, and the last entry is reused: the list
// does not grow with the file.
int note_position(fm *f, long pos)
{
    rp *last = f->cur_rp != nullptr ? f->cur_rp : f->rec_loc_hd;
    if (last == nullptr) return 1;
    if (last != f->rec_loc_hd && last != f->nld_rp) {
        last->dr_start = pos;
        return 1;
    }
    rp *e = static_cast<rp *>(mem123get(sizeof(rp)));
    if (e == nullptr) return 0;
    e->dr_start = pos;
    e->back = last;
    last->next = e;
    f->cur_rp = e;
    return 1;
}

int get_char(FILE *fp, char *c)
{
    char buf[2];
    if (!g123str(fp, buf, 1)) return 0;
    *c = buf[0];
    return 1;
}

int read_leader(fm *f, rl *l)
{
    FILE *fp = f->fp;
    if (!g123int(fp, 5, &l->rec_len)) return 0;
    if (!get_char(fp, &l->resv_sp)) return 0;
    if (!get_char(fp, &l->lead_id)) return 0;
    if (l->lead_id != 'D' && l->lead_id != 'R') return 0;
    if (l->lead_id == 'R') {
        f->nld = 1;
        if (f->open_mode == 'r') f->nld_rp = f->cur_rp;
    }
    if (!g123str(fp, l->s_resv, 5)) return 0;
    if (!g123int(fp, 5, &l->da_base)) return 0;
    if (!g123str(fp, l->r_space, 3)) return 0;
    if (!g123int(fp, 1, &l->s_fdlen) || l->s_fdlen < 1 || l->s_fdlen > 9) return 0;
    if (!g123int(fp, 1, &l->s_fdpos) || l->s_fdpos < 1 || l->s_fdpos > 9) return 0;
    if (!g123int(fp, 1, &l->sp_rsrv)) return 0;
    if (!g123int(fp, 1, &l->s_tag) || l->s_tag < 1 || l->s_tag > 7) return 0;
    if (f->dl_hd == nullptr || l->s_tag != f->dl_hd->s_tag) return 0;
    return 1;
}

int read_directory(fm *f, rl *l)
{
    FILE *fp = f->fp;
    // The directory takes what lies between the leader and its terminating
    // FT; a size that is not a whole number of entries would have its last
    // entry read across the directory's end, so it is refused.
    long size = l->da_base - 25;
    long entry = l->s_tag + l->s_fdlen + l->s_fdpos;
    if (size < 0 || size % entry != 0) return 0;
    for (long total = 0; total < size; total += entry) {
        dr *e = static_cast<dr *>(mem123get(sizeof(dr)));
        if (e == nullptr) return 0;
        f->cur_dr->next = e;
        f->cur_dr = e;
        if (!g123str(fp, e->tag, l->s_tag)) return 0;
        if (!g123int(fp, l->s_fdlen, &e->fd_len)) return 0;
        if (!g123int(fp, l->s_fdpos, &e->fd_pos)) return 0;
    }
    if (!ver123drtag()) return 0;
    if (std::getc(fp) == EOF) return 0;
    if (l->rec_len == 0 && f->cur_dr != f->dr_hd) {
        long sum = f->cur_dr->fd_len + f->cur_dr->fd_pos + l->da_base;
        if (sum > INT_MAX) return 0;
        l->rec_len = sum;
    }
    return 1;
}

// A field area larger than this is checked against what is left of the
// file before it is allocated, so a leader cannot make the reader allocate
// far beyond the file.
const long kCheckAreaAbove = 1L << 20;

int area_fits(FILE *fp, long fld_len)
{
    if (fld_len <= kCheckAreaAbove) return 1;
    long here = std::ftell(fp);
    if (here < 0 || std::fseek(fp, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(fp);
    if (end >= 0 && end - here >= fld_len) return std::fseek(fp, here, SEEK_SET) == 0;
    // The read would have met the end of the file: leave the stream as that
    // read would have, so that the reader tells the end of the file.
    (void)std::getc(fp);
    return 0;
}

} // namespace

int ld123rec(void)
{
    if (cur_fm == nullptr || cur_fm->fp == nullptr) return 0;
    FILE *fp = cur_fm->fp;
    if (!beg123rec(fp)) return 0;
    fm *f = cur_fm;
    if (f->open_mode == 'r') {
        long pos = std::ftell(fp);
        if (pos < 0 || !note_position(f, pos)) return 0;
    }
    rl *l = f->rl_hd;
    if (l == nullptr || f->dr_hd == nullptr) return 0;
    int reuse = f->nld != 0;
    if (!reuse) {
        if (!read_leader(f, l)) return 0;
        if (!read_directory(f, l)) return 0;
    }
    f->cur_dr = f->dr_hd->next;

    long fld_len = l->rec_len - l->da_base;
    // Under leader reuse a record is its field area alone: one of no bytes
    // would be read again and again without the file ever ending.
    if (fld_len < 0 || (reuse && fld_len == 0)) return 0;
    if (!area_fits(fp, fld_len)) return 0;
    char *area = static_cast<char *>(mem123get(static_cast<size_t>(fld_len) + 1));
    if (area == nullptr) return 0;
    int ok = g123fstr(fp, area, fld_len);
    char *cursor = area;
    char *end = area + fld_len;
    const int comprssd = 1;
    for (dr *d = f->cur_dr; ok && d != nullptr; d = d->next) {
        f->cur_dr = d;
        f->bit_cnt = 0;
        ok = ret123match(d->tag) && load123fld(&cursor, end, comprssd);
    }
    mem123put(area);
    if (!ok) return 0;
    f->sf_state_dr = SDR_FIELD;
    f->cur_dr = f->dr_hd;
    return 1;
}
