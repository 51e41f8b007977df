// Adds one field, given in its file form (as rd123fld delivers it), to the
// pending data record of a file opened for writing, decomposed into value
// lists by the field's description. Ending the record (end123rec, or
// closing the file) writes it. Under leader reuse the field fills the next
// entry of the reused directory, whose tag it must carry. A field that
// cannot be added leaves the pending record as it was.
//
// The file form is the one with packed bit strings, as rd123fld delivers it
// while the reading file's `compress` is set (the record writer's own form):
// the field is decomposed with packed bit strings.
#include <cstring>

#include "f123.h"
#include "base/err123.h"
#include "base/util123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"
#include "dr/record/record123.h"
#include "dr/values/values123.h"
#include "writer/writer123.h"

namespace {

// Every fixed-width text value holds its width. The reader takes a field
// terminator in the last place of a field's last fixed-width value as ending
// the value one byte short, but other readers take the terminator into the
// value; such a field is refused rather than written in a form that reads
// two ways.
int widths_kept(dr *f)
{
    if (f->values == nullptr) return 1;
    for (dv *row = f->values->nxt_vset; row != nullptr; row = row->nxt_vset)
        for (dv *v = row; v != nullptr; v = v->nxt_val) {
            const dv123info *info = dv123meta(v);
            const fc *e = info->fmt;
            if (e != nullptr && e->d_type != 'B' && e->width > 0 && info->kept != e->width) return 0;
        }
    return 1;
}

// Whether the values of field f are those added to the field w built,
// value for value, as the reader delivers them (bit strings without the
// bits beyond their width).
int as_built(dr *f, const wf *w)
{
    long i = 0, at = 0;
    if (f->values != nullptr)
        for (dv *row = f->values->nxt_vset; row != nullptr; row = row->nxt_vset)
            for (dv *v = row; v != nullptr; v = v->nxt_val, ++i) {
                if (i >= w->values) return 0;
                const dv123info *info = dv123meta(v);
                const long n = w->ends[i] - at;
                const char *want = w->want + at;
                at = w->ends[i];
                if (info->len != n) return 0;
                if (n == 0) continue;
                const char *got = v->value;
                if (got == nullptr) return 0;
                const fc *e = info->fmt;
                long tail = e != nullptr && e->d_type == 'B' && e->width > 0 && e->bf_form == 0 ? e->width % 8 : 0;
                if (std::memcmp(got, want, static_cast<size_t>(tail ? n - 1 : n)) != 0) return 0;
                if (tail && ((static_cast<unsigned char>(got[n - 1]) ^ static_cast<unsigned char>(want[n - 1])) &
                             (0xFFu << (8 - tail)) & 0xFFu))
                    return 0;
            }
    return i == w->values;
}

void release(dr *f)
{
    f->dim_lptr = del123dim(f->dim_lptr);
    f->values = del123drvals(f->values);
    f->num_dim = 0;
}

} // namespace

namespace {

int add(fm *rec, const char *tag, char leadid, const char *rd_str, long str_len, const wf *built)
{
    if (rec->open_mode != 'w') return err123fail(rec, F123_E_MODE);
    if (rec->dl_hd == nullptr || rec->dd_hd == nullptr) return err123fail(rec, F123_E_NODDR);
    if (tag == nullptr || rd_str == nullptr || str_len < 1) return err123fail(rec, F123_E_ARG);
    // A field ends with its terminator; at lexical level 2 of a file with
    // nine-character field controls that is the pair FT NUL.
    bool ft_end = rd_str[str_len - 1] == FT ||
                  (is123fc9(rec) && str_len >= 2 && rd_str[str_len - 2] == FT && rd_str[str_len - 1] == '\0');
    if (!ft_end) return err123fail(rec, F123_E_NOFT);
    size_t tlen = strnlen(tag, F123_TAGSZ);
    if (tlen == 0 || tlen >= F123_TAGSZ) return err123fail(rec, F123_E_ARG);
    if (leadid != 'D' && leadid != 'R') return err123fail(rec, F123_E_LEADID);
    if (!ret123match_fm(rec, tag)) return err123fail(rec, F123_E_TAG);

    if (rec->dr_hd == nullptr) {
        if (!beg123rec_fm(rec)) return err123fail(rec, F123_E_NOMEM);
    }
    if (rec->rl_hd == nullptr || rec->dr_hd == nullptr) return err123fail(rec, F123_E_NOMEM);
    bool reuse = rec->nld && rec->nld_rp != nullptr;
    bool first = true;
    for (dr *f = rec->dr_hd->next; f != nullptr && first; f = f->next)
        if (f->values != nullptr) first = false;
    if (reuse || !first) {
        if (leadid != rec->rl_hd->lead_id) return err123fail(rec, F123_E_LEADID);
    }

    dr *prev = rec->cur_dr ? rec->cur_dr : rec->dr_hd;
    dr *field;
    long kept_len = 0;
    if (reuse) {
        field = prev->next;
        if (field == nullptr || std::strcmp(field->tag, tag) != 0 || field->values != nullptr)
            return err123fail(rec, F123_E_REUSE);
        kept_len = field->fd_len;
    } else {
        while (prev->next != nullptr) prev = prev->next;
        field = static_cast<dr *>(mem123get(sizeof(dr)));
        if (field == nullptr) return err123fail(rec, F123_E_NOMEM);
        std::memcpy(field->tag, tag, tlen + 1);
        prev->next = field;
    }

    // The decomposition reads a field area that ends with a NUL byte and
    // takes the field's length from its entry.
    long why = F123_OK;
    const long failed_before = mem123_failed;
    char *copy = mem123dupn(rd_str, static_cast<size_t>(str_len));
    int ok = copy != nullptr;
    if (!ok) why = F123_E_NOMEM;
    if (ok) {
        char *cursor = copy;
        field->fd_len = str_len;
        rec->cur_dr = field;
        rec->bit_cnt = 0;
        ok = ret123match_fm(rec, tag);
        ok = ok && load123fld_fm(rec, &cursor, copy + str_len, 1);
        // A field whose decomposition stops short of its end would lose the
        // rest when written; one of no value at all is no subfield for the
        // subfield reader, which fails on it.
        ok = ok && cursor == copy + str_len && field->values != nullptr && field->values->nxt_vset != nullptr;
        if (!ok) why = mem123_failed != failed_before ? F123_E_NOMEM : F123_E_FIELD;
        // In a file of nine-character field controls a width that ends on
        // the field's terminator is cut short before it by the rule of such
        // files, so it reads one way; the field of only its terminator is
        // one empty value.
        if (ok && !is123fc9(rec) && !widths_kept(field)) {
            ok = 0;
            why = F123_E_WIDTH;
        }
        if (ok && built != nullptr && !as_built(field, built)) {
            ok = 0;
            why = F123_E_VALUE;
        }
    }
    mem123put(copy);
    // What the record writer would refuse is refused here, while the caller
    // can still put it right: a field out of the descriptive record's order
    // (the tag check of every prefix of a record passes when the whole
    // record's does), or, under leader reuse, one whose written form would
    // not fill its reused directory entry exactly.
    if (ok && !reuse) {
        ok = ver123drtag_fm(rec);
        if (!ok) why = F123_E_ORDER;
    }
    if (ok && reuse) {
        long len = 0;
        ok = enc123fld(rec, field, 1, nullptr, 0, &len) && len == kept_len;
        if (!ok) why = F123_E_REUSE;
    }

    if (!ok) {
        release(field);
        if (reuse) {
            field->fd_len = kept_len;
        } else {
            prev->next = nullptr;
            mem123put(field);
        }
        rec->cur_dr = prev;
        return err123fail(rec, why);
    }
    if (reuse) field->fd_len = kept_len;
    else if (first) rec->rl_hd->lead_id = leadid;
    rec->cur_dr = field;
    return 1;
}

} // namespace

int add123fld_fm(fm *rec, const char *tag, char leadid, const char *rd_str, long str_len)
{
    return add(rec, tag, leadid, rd_str, str_len, nullptr);
}

int add123fld_wf(fm *rec, const wf *w, char leadid, const char *rd_str, long str_len)
{
    return add(rec, w->tag, leadid, rd_str, str_len, w);
}

int add123fld(FILE *fp, const char *tag, char leadid, const char *rd_str, long str_len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *rec = cur_fm;
    // A field being built value by value is closed by its own operation;
    // one added whole in between would take its place in the record.
    if (rec->wf_hd != nullptr) return err123fail(rec, F123_E_PENDING);
    return add123fld_fm(rec, tag, leadid, rd_str, str_len);
}
