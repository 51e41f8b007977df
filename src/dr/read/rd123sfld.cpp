// Delivers the next subfield of a file in file order: the array descriptor
// items of an array field, then its values one by one, loading the next data
// record when the current one is used up, with a status that marks the
// field, record and file boundaries.
#include <cstring>

#include "ddr/ddr123.h"
#include "dr/read/read123.h"
#include "files/files123.h"
#include "base/err123.h"

namespace {

// Loads the next record for the reader; on failure tells the end of the
// file from other failures.
int load(fm *f, int *status)
{
    if (dr123load(f, 1)) {
        *status = STAT_BEG_REC;
        return 1;
    }
    *status = std::feof(f->fp) ? STAT_EOF : STAT_FAIL;
    return 0;
}

int has_label_sets(const dd *desc) { return desc->labels != nullptr && desc->labels->nxt_lset != nullptr; }

// Entering a field's values: label cursor, format cursors.
int start_values(fm *f, dd *desc)
{
    f->sf_state_dr = SDR_VALUES;
    // A list left by a caller that moved the reader by other means would
    // otherwise be lost when the new one is hung from lp_hd.
    free123lab_fm(f);
    if (has_label_sets(desc) && !setup123lb_fm(f)) return 0;
    f->cur_fc = desc->fmt_rt;
    f->cur_fcr = desc->fmt_rt;
    return 1;
}

// A failed read: only the close is defined afterwards. The reason is noted
// unless the load that failed noted its own, or the file just ended.
ERR123_COLD int fail(fm *f, long mark, const int *status, long code)
{
    f->sf_fmt = SF_FAILED;
    if (status != nullptr && *status == STAT_EOF) return 0;
    if (f->err_n != mark) return 0;
    return err123read(f, code);
}

int read_next(fm *f, char *tag, char *leadid, char *rd_str, long rd_size, long *str_len, int *status)
{
    FILE *fp = f->fp;
    const long mark = f->err_n;
    if (tag == nullptr || leadid == nullptr || str_len == nullptr || status == nullptr)
        return err123fail(f, F123_E_ARG);
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    *str_len = 0;
    *status = STAT_MID;

    // After a failed read only the close is defined: the record may be
    // partly built, so nothing of it is walked again.
    if (f->sf_fmt == SF_FAILED) {
        *status = std::feof(fp) ? STAT_EOF : STAT_FAIL;
        if (*status == STAT_FAIL) err123fail(f, F123_E_FAILED);
        return 0;
    }
    f->sf_fmt = SF_NONE;
    // A file being written holds no records to read: loading one would
    // write out the pending record first.
    if (f->open_mode != 'r') {
        *status = STAT_FAIL;
        return err123fail(f, F123_E_MODE);
    }
    // Without a descriptive record nothing is read, so nothing is spoilt:
    // the call may be made again once the DDR has been read.
    if (f->dd_hd == nullptr || f->dl_hd == nullptr) {
        *status = STAT_FAIL;
        return err123fail(f, F123_E_NODDR);
    }

    long state = f->sf_state_dr;
    // A record loaded by another caller leaves the reader at its head entry:
    // that, too, means the next field is to be selected.
    if ((state != SDR_FIELD && state != SDR_DIMS && state != SDR_VALUES) || f->cur_dr == nullptr ||
        f->cur_dr == f->dr_hd) {
        f->sf_state_dr = SDR_FIELD;
        free123lab_fm(f);
        if (f->cur_dr == nullptr && !load(f, status)) return fail(f, mark, status, F123_E_RECORD);
        // Records without fields (interchange level 3) are passed over; each
        // load consumes bytes of the file, so this ends with the file.
        while (f->cur_dr->next == nullptr) {
            if (!load(f, status)) return fail(f, mark, status, F123_E_RECORD);
        }
        f->cur_dr = f->cur_dr->next;
        // The description at hand is kept when it is the field's (one tag
        // compare instead of a walk of the descriptions).
        if ((f->cur_dd == nullptr || !tag123eq(f->cur_dd->tag, f->cur_dr->tag)) && !ret123match_fm(f, f->cur_dr->tag))
            return fail(f, mark, status, F123_E_TAG);
        // A field of a record read window by window is decomposed now.
        if (!dr123winfield(f, f->cur_dr)) {
            *status = STAT_FAIL;
            return fail(f, mark, status, F123_E_FIELD);
        }
        dv *head = f->cur_dr->values;
        f->row_dvh = head != nullptr ? head->nxt_vset : nullptr;
        f->cur_dv = head;
    }
    dr *d = f->cur_dr;
    if (d == nullptr || d == f->dr_hd) return fail(f, mark, status, F123_E_NOFIELD);
    // The description check may have made another description current.
    if (f->cur_dd == nullptr || !tag123eq(f->cur_dd->tag, d->tag)) {
        if (!ret123match_fm(f, d->tag)) return fail(f, mark, status, F123_E_TAG);
    }
    dd *desc = f->cur_dd;
    std::memcpy(tag, d->tag, sizeof d->tag);
    *leadid = f->rl_hd != nullptr ? f->rl_hd->lead_id : ' ';
    int first_field = (f->dr_hd != nullptr && d == f->dr_hd->next);
    int array = d->num_dim > 0 && d->dim_lptr != nullptr;

    if (array && f->sf_state_dr != SDR_VALUES) {
        if (f->sf_state_dr == SDR_FIELD) {
            f->sf_state_dr = SDR_DIMS;
            if (*status != STAT_BEG_REC) *status = first_field ? STAT_BEG_REC : STAT_BEG_FLD;
            f->cur_dm = d->dim_lptr;
            f->sf_fmt = SF_HELD;
            sfld123put(f, rd_str, rd_size, str_len);
            return 1;
        }
        f->cur_dm = f->cur_dm != nullptr ? f->cur_dm->nxt : nullptr;
        if (f->cur_dm != nullptr) {
            f->sf_fmt = SF_HELD;
            sfld123put(f, rd_str, rd_size, str_len);
            return 1;
        }
        if (!start_values(f, desc)) return fail(f, mark, status, F123_E_NOMEM);
    } else if (f->sf_state_dr != SDR_VALUES) {
        if (!start_values(f, desc)) return fail(f, mark, status, F123_E_NOMEM);
        if (*status != STAT_BEG_REC) *status = STAT_BEG_FLD;
    }

    // Value step.
    dv *head = d->values;
    if (head == nullptr) {
        *status = STAT_FAIL;
        return fail(f, mark, status, F123_E_FIELD);
    }
    int first_value = 0;
    if (f->cur_dv == head) {
        first_value = 1;
        f->cur_dv = head->nxt_vset;
        f->row_dvh = head->nxt_vset;
        f->cur_fc = desc->fmt_rt;
        f->cur_fcr = desc->fmt_rt;
        if (!array) *status = first_field ? STAT_BEG_REC : STAT_BEG_FLD;
    } else {
        f->cur_dv = f->cur_dv != nullptr ? f->cur_dv->nxt_val : nullptr;
    }
    if (!first_value && f->lp_hd != nullptr && f->lp_hd->next != nullptr) {
        lp *e = f->lp_hd->next;
        incre123lab(e->next, e->first, &e->cur);
    }
    if (f->cur_dv == nullptr) {
        f->row_dvh = f->row_dvh != nullptr ? f->row_dvh->nxt_vset : nullptr;
        f->cur_dv = f->row_dvh;
        if (f->cur_dv == nullptr) {
            *status = STAT_FAIL;
            return fail(f, mark, status, F123_E_FIELD);
        }
    }
    // Each value carries the format element it was cut by, so the format
    // tree is walked once per value, at decomposition.
    if (desc->fmt_rt != nullptr) f->cur_fc = const_cast<fc *>(dv123meta(f->cur_dv)->fmt);
    sfld123put(f, rd_str, rd_size, str_len);

    if (f->cur_dv->nxt_val == nullptr && f->row_dvh->nxt_vset == nullptr && !dr123winmore(f, d)) {
        *status = STAT_FAIL;
        return fail(f, mark, status, F123_E_FIELD);
    }
    if (f->cur_dv->nxt_val == nullptr && f->row_dvh->nxt_vset == nullptr) {
        if (d->next == nullptr) {
            if (!set123stat_fm(f, status)) return fail(f, mark, status, F123_E_IO);
            if (*status != STAT_EOF) *status = STAT_END_REC;
        } else if (*status != STAT_BEG_REC) {
            *status = STAT_END_FLD;
        }
        f->sf_state_dr = SDR_DONE;
    }
    f->sf_fmt = SF_HELD;
    return 1;
}

} // namespace

int rd123sfld(FILE *fp, char *tag, char *leadid, char *rd_str, long rd_size, long *str_len, int *status)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return read_next(cur_fm, tag, leadid, rd_str, rd_size, str_len, status);
}
