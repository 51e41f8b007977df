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
#include "base/util123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"
#include "dr/record/record123.h"
#include "dr/values/values123.h"

namespace {

void release(dr *f)
{
    f->dim_lptr = del123dim(f->dim_lptr);
    f->values = del123drvals(f->values);
    f->num_dim = 0;
}

int add_field(fm *rec, const char *tag, char leadid, const char *rd_str, long str_len)
{
    if (rec->open_mode != 'w' || rec->dl_hd == nullptr || rec->dd_hd == nullptr) return 0;
    if (tag == nullptr || rd_str == nullptr || str_len < 1) return 0;
    // A field ends with its terminator; at lexical level 2 of a file with
    // nine-character field controls that is the pair FT NUL.
    bool ft_end = rd_str[str_len - 1] == FT ||
                  (is123fc9(rec) && str_len >= 2 && rd_str[str_len - 2] == FT && rd_str[str_len - 1] == '\0');
    if (!ft_end) return 0;
    size_t tlen = strnlen(tag, F123_TAGSZ);
    if (tlen == 0 || tlen >= F123_TAGSZ) return 0;
    if (leadid != 'D' && leadid != 'R') return 0;
    if (!ret123match_fm(rec, tag)) return 0;

    if (rec->dr_hd == nullptr) {
        if (!beg123rec_fm(rec)) return 0;
    }
    if (rec->rl_hd == nullptr || rec->dr_hd == nullptr) return 0;
    bool reuse = rec->nld && rec->nld_rp != nullptr;
    bool first = true;
    for (dr *f = rec->dr_hd->next; f != nullptr && first; f = f->next)
        if (f->values != nullptr) first = false;
    if (reuse || !first) {
        if (leadid != rec->rl_hd->lead_id) return 0;
    }

    dr *prev = rec->cur_dr ? rec->cur_dr : rec->dr_hd;
    dr *field;
    long kept_len = 0;
    if (reuse) {
        field = prev->next;
        if (field == nullptr || std::strcmp(field->tag, tag) != 0 || field->values != nullptr)
            return 0;
        kept_len = field->fd_len;
    } else {
        while (prev->next != nullptr) prev = prev->next;
        field = static_cast<dr *>(mem123get(sizeof(dr)));
        if (field == nullptr) return 0;
        std::memcpy(field->tag, tag, tlen + 1);
        prev->next = field;
    }

    // The decomposition reads a field area that ends with a NUL byte and
    // takes the field's length from its entry.
    char *copy = mem123dupn(rd_str, static_cast<size_t>(str_len));
    int ok = copy != nullptr;
    if (ok) {
        char *cursor = copy;
        field->fd_len = str_len;
        rec->cur_dr = field;
        rec->bit_cnt = 0;
        ok = ret123match_fm(rec, tag);
        ok = ok && load123fld_fm(rec, &cursor, copy + str_len, 1);
        // A field whose decomposition stops short of its end would lose the
        // rest when written.
        ok = ok && cursor == copy + str_len && field->values != nullptr;
    }
    mem123put(copy);
    // What the record writer would refuse is refused here, while the caller
    // can still put it right: a field out of the descriptive record's order
    // (the tag check of every prefix of a record passes when the whole
    // record's does), or, under leader reuse, one whose written form would
    // not fill its reused directory entry exactly.
    if (ok && !reuse) {
        ok = ver123drtag_fm(rec);
    }
    if (ok && reuse) {
        long len = 0;
        ok = enc123fld(rec, field, 1, nullptr, 0, &len) && len == kept_len;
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
        return 0;
    }
    if (reuse) field->fd_len = kept_len;
    else if (first) rec->rl_hd->lead_id = leadid;
    rec->cur_dr = field;
    return 1;
}

} // namespace

int add123fld(FILE *fp, const char *tag, char leadid, const char *rd_str, long str_len)
{
    if (!get123level(fp)) return 0;
    return add_field(cur_fm, tag, leadid, rd_str, str_len);
}
