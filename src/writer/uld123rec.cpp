// Writes the pending data record of a file opened for writing at the
// stream's current position: leader, directory and field area, or the field
// area alone once a record with leader identifier 'R' has been written
// (leader reuse). Any write the stream refuses makes the result 0.
#include "base/err123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"
#include "writer/writer123.h"

namespace {

// Notes where the record begins. Only leader reuse looks back at a written
// record's position (that of its 'R' record), so the list keeps its head,
// the entry of the 'R' record and one more entry, which every later record
// reuses: the writer's memory does not grow with the number of records.
rp *note_start(fm *rec, long at)
{
    rp *last = rec->cur_rp != nullptr ? rec->cur_rp : rec->rec_loc_hd;
    if (last != nullptr && last != rec->rec_loc_hd && last != rec->nld_rp) {
        last->dr_start = at;
        return last;
    }
    rp *pos = static_cast<rp *>(mem123get(sizeof(rp)));
    if (pos == nullptr) return nullptr;
    pos->dr_start = at;
    pos->back = last;
    if (last != nullptr) last->next = pos;
    rec->cur_rp = pos;
    return pos;
}

int put(FILE *fp, const char *s, size_t n) { return std::fwrite(s, 1, n, fp) == n; }

// Under leader reuse the record must fit the directory of the 'R' record
// exactly: every kept entry filled, each field as long as its entry says.
// Anything else would leave a file whose later records cannot be read.
int fits_reused(fm *rec)
{
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        long len = 0;
        if (f->values == nullptr) return 0;
        if (!enc123fld(rec, f, 1, nullptr, 0, &len) || len != f->fd_len) return 0;
    }
    return 1;
}

int write_leader(fm *rec, rp *pos)
{
    FILE *fp = rec->fp;
    rl *lead = rec->rl_hd;
    long len = lead->rec_len > 99999 ? 0 : lead->rec_len;
    char id[2] = {' ', lead->lead_id};
    if (!w123int(fp, len, 5) || !put(fp, id, 2)) return 0;
    if (lead->lead_id == 'R') {
        rec->nld = 1;
        rec->nld_rp = pos;
    }
    if (!put(fp, "     ", 5) || !w123int(fp, lead->da_base, 5) || !put(fp, "   ", 3)) return 0;
    if (!w123int(fp, lead->s_fdlen, 1) || !w123int(fp, lead->s_fdpos, 1) ||
        !w123int(fp, lead->sp_rsrv, 1) || !w123int(fp, lead->s_tag, 1))
        return 0;
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        if (!put(fp, f->tag, static_cast<size_t>(lead->s_tag)) ||
            !w123int(fp, f->fd_len, lead->s_fdlen) || !w123int(fp, f->fd_pos, lead->s_fdpos))
            return 0;
    }
    return put(fp, FT_STR, 1);
}

// Each field is assembled in glb_str2 when it fits there, otherwise in a
// buffer of its own, so that no field is cut whatever its size.
int write_fields(fm *rec)
{
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        long want = f->fd_len;
        char *buf = glb_str2;
        char *own = nullptr;
        if (want > GLB_STR_SIZE) {
            own = static_cast<char *>(mem123get(static_cast<size_t>(want)));
            if (own == nullptr) return 0;
            buf = own;
        }
        long len = 0;
        rec->compress = 1;
        int ok = enc123fld(rec, f, 1, buf, want, &len);
        rec->compress = 0;
        ok = ok && len == want && put(rec->fp, buf, static_cast<size_t>(len));
        mem123put(own);
        if (!ok) return 0;
        rec->cur_dr = f;
    }
    return 1;
}

} // namespace

int uld123rec_fm(fm *rec)
{
    if (rec->fp == nullptr) return err123fail(rec, F123_E_NOFILE);
    if (rec->dr_hd == nullptr || rec->rl_hd == nullptr || rec->dr_hd->next == nullptr)
        return err123fail(rec, F123_E_NOFIELD);
    dd *saved_dd = rec->cur_dd;

    long at = std::ftell(rec->fp);
    if (at < 0) return err123fail(rec, F123_E_IO);
    rp *pos = note_start(rec, at);
    if (pos == nullptr) return err123fail(rec, F123_E_NOMEM);

    int ok;
    long why = F123_E_IO;
    const long failed_before = mem123_failed;
    if (rec->nld && rec->nld_rp != nullptr) {
        ok = fits_reused(rec);
        if (!ok) why = F123_E_REUSE;
    } else {
        char id = rec->rl_hd->lead_id;
        ok = (id == 'D' || id == 'R') && rec->rl_hd->sp_rsrv >= 0 && rec->rl_hd->sp_rsrv <= 9;
        if (!ok) why = F123_E_LEADID;
        ok = ok && cmp123drdir_fm(rec);
        if (!ok && why == F123_E_IO) why = F123_E_TOOLONG;
        ok = ok && cmp123drlead_fm(rec);
        if (!ok && why == F123_E_IO) why = F123_E_TOOLONG;
        ok = ok && write_leader(rec, pos);
    }
    ok = ok && write_fields(rec);
    // A write refused while the stream's buffer was emptied earlier, or now,
    // is reported here rather than lost.
    if (std::ferror(rec->fp)) {
        ok = 0;
        why = F123_E_IO;
    }
    rec->cur_dd = saved_dd;
    rec->compress = 0;
    rec->sf_state_dr = SDR_DONE;
    if (!ok) return err123fail(rec, mem123_failed != failed_before ? static_cast<long>(F123_E_NOMEM) : why);
    return 1;
}

int uld123rec(void) { return cur_fm != nullptr && uld123rec_fm(cur_fm); }
