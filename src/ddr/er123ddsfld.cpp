// Erases one part of the current field description (cur_dd), backwards
// from its format controls to its entry, and reports which part went
// through status. Works only on a file open for writing.
#include "files/files123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "ddr/ddr123.h"

namespace {

// Unlinks cur_dd and releases it with everything it still owns; the entry
// before it becomes current. An entry that er123ddrec has already detached
// (its successor is the present start of the list) hands over to that
// successor instead.
void remove_entry(fm *rec)
{
    dd *d = rec->cur_dd;
    dd *next_cur;
    if (d->next == rec->dd_hd) {
        next_cur = d->next;
    } else {
        dd *prev = rec->dd_hd;
        while (prev != nullptr && prev->next != d) prev = prev->next;
        if (prev != nullptr) prev->next = d->next;
        next_cur = prev;
    }
    d->next = nullptr;
    del123dd(d);
    rec->cur_dd = next_cur;
    rec->sf_state_dd = SDD_WHOLE;
}

} // namespace

int er123ddsfld_fm(fm *rec, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    if (rec->open_mode != 'w' || rec->cur_dd == nullptr || rec->cur_dd == rec->dd_hd) return 0;
    dd *d = rec->cur_dd;
    cr *title = rec->cr_hd;
    // Without a leader (not expected once entries exist) the entry goes in
    // one step, as at level 1.
    long level = rec->dl_hd != nullptr ? rec->dl_hd->ilevel : 1;
    long v = tag123val(d->tag);
    bool elementary = d->fd_cntrl[0] == '0';
    bool type5 = d->fd_cntrl[0] != '\0' && d->fd_cntrl[1] == '5';

    // A state outside the parts (the DDR load stopped part-way, before it
    // set the state) counts as a complete description, so the erasure
    // starts from its last part and always ends at its entry.
    long state = rec->sf_state_dd;
    if (state < SDD_CNTRL || state > SDD_WHOLE) state = SDD_WHOLE;
    if (level == 1) {
        state = SDD_NAME;
    } else if (v == 0) {
        if (state == SDD_WHOLE)
            state = level == 2 ? SDD_NAME : SDD_LABELS;
        else
            --state;
    } else if (elementary) {
        if (state == SDD_WHOLE)
            state = type5 ? SDD_FORMATS : SDD_NAME;
        else if (state == SDD_FORMATS || state == SDD_LABELS)
            state = SDD_NAME; // an elementary field has no labels part
        else if (state == SDD_NAME)
            state = SDD_CNTRL;
    } else {
        --state;
    }
    // The entry is the last part: no step goes below it, so every step
    // either moves to an earlier part or removes the entry.
    if (state < SDD_CNTRL) state = SDD_CNTRL;
    rec->sf_state_dd = state;

    if (v == 2) {
        if (title != nullptr) {
            mem123put(title->u_afd);
            title->u_afd = nullptr;
        }
        remove_entry(rec);
        *status = STAT_BEG_FLD;
        state = SDD_WHOLE;
    }

    switch (state) {
    case SDD_CNTRL:
        remove_entry(rec);
        *status = STAT_BEG_FLD;
        break;
    case SDD_NAME:
        if (v == 0) {
            if (title != nullptr) {
                mem123put(title->f_title);
                title->f_title = nullptr;
            }
            *status = level == 2 ? STAT_END_FLD : STAT_MID;
        } else {
            mem123put(d->name);
            d->name = nullptr;
        }
        if (level == 1) {
            remove_entry(rec);
            *status = STAT_BEG_FLD;
        } else if (v != 0) {
            *status = (elementary && !type5) ? STAT_END_FLD : STAT_MID;
        }
        break;
    case SDD_LABELS:
        if (v == 0) {
            if (title != nullptr) title->tag_l = del123tagp(title->tag_l);
            *status = STAT_END_FLD;
        } else {
            if (d->dim_lptr != nullptr) {
                d->dim_lptr = del123dim(d->dim_lptr);
                d->num_dim = 0;
                d->prim_dms = 0;
            } else {
                d->labels = del123labs(d->labels);
            }
            *status = STAT_MID;
        }
        break;
    case SDD_FORMATS:
        d->fmt_rt = del123fmt(d->fmt_rt);
        *status = STAT_END_FLD;
        break;
    default:
        break;
    }

    if (*status == STAT_BEG_FLD && (rec->dd_hd == nullptr || rec->dd_hd->next == nullptr)) *status = STAT_BEG_REC;
    return 1;
}

int er123ddsfld(FILE *fp, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    return get123level(fp) && er123ddsfld_fm(cur_fm, status);
}
