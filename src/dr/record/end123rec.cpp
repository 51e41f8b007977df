// Ends the current data record of a file: releases its structures (under
// leader reuse only its values, since its leader and directory serve the
// following records) and the field area the reader kept. In write mode the
// public operations above this room (writer/end123rec.cpp) close a field
// being built value by value and write the record before they come here,
// so a written record's memory goes as it is written.
#include "dr/record/record123.h"
#include "files/files123.h"
#include "base/err123.h"
#include "base/mem123.h"

int end123rec_fm(fm *f)
{
    if (f->wf_hd != nullptr) return err123fail(f, F123_E_PENDING);
    // The field area belongs to the record ending here.
    if (f->vw_hd != nullptr) {
        mem123put(f->vw_hd->area);
        f->vw_hd->area = nullptr;
        f->vw_hd->nflds = 0;
        f->vw_hd->nvals = 0;
        f->vw_hd->at_d = nullptr;
    }
    if (f->dr_hd == nullptr) {
        // A leader without a field list is left by a start that ran out of
        // memory; it belongs to no record.
        if (f->nld == 0 && f->rl_hd != nullptr) {
            mem123put(f->rl_hd);
            f->rl_hd = nullptr;
        }
        return 1;
    }
    // The reader's cursors point into the values released here.
    f->cur_dm = nullptr;
    f->cur_dv = nullptr;
    f->row_dvh = nullptr;
    if (f->sf_fmt == SF_HELD) f->sf_fmt = SF_NONE;
    free123lab_fm(f);
    if (f->nld != 0) {
        del123drflds(f->dr_hd->next, 0);
        f->cur_dr = f->dr_hd;
        return 1;
    }
    mem123put(f->rl_hd);
    f->rl_hd = nullptr;
    dr *d = f->dr_hd;
    f->dr_hd = nullptr;
    del123drflds(d, 1);
    f->cur_dr = nullptr;
    return 1;
}
