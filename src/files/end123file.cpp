// Closes a file whose record has been ended (and whose reader state is
// released): releases every description, closes the stream and releases the
// management record (and the list head with the last file). The public
// end123file (writer/end123file.cpp) ends the record and trims the file
// first.
#include "files/files123.h"
#include "base/err123.h"
#include "base/mem123.h"

int end123file_fm(fm *rec, FILE **fp, int lost, long lost_why)
{
    // Every description goes, in either mode: the releases take each entry
    // with all it owns, the title record's parts go with the title record
    // below.
    rec->dd_hd = del123ddlist(rec->dd_hd);
    rec->cur_dd = nullptr;
    rec->sf_state_dd = SDD_EMPTY;

    // The stream is gone whatever fclose reports, so the record is released
    // in either case; a close error is still reported as a failure.
    int closed = std::fclose(*fp) == 0;
    *fp = nullptr;
    rec->fp = nullptr;

    if (rec->back != nullptr) rec->back->next = rec->next;
    if (rec->next != nullptr) rec->next->back = rec->back;

    rec->cur_rp = nullptr;
    rec->nld_rp = nullptr;
    rp *p = rec->rec_loc_hd;
    while (p != nullptr) {
        rp *n = p->next;
        p->next = nullptr;
        p->back = nullptr;
        mem123put(p);
        p = n;
    }
    rec->rec_loc_hd = nullptr;

    mem123put(rec->f_name);
    rec->f_name = nullptr;
    rec->cr_hd = del123cr(rec->cr_hd);
    mem123put(rec->dl_hd);
    rec->dl_hd = nullptr;
    rec->next = nullptr;
    rec->back = nullptr;

    rec->lp_hd = del123lp(rec->lp_hd);
    rec->cur_lp = nullptr;
    rec->rs_hd = del123rs(rec->rs_hd);
    if (rec->rl_hd != nullptr) {
        mem123put(rec->rl_hd);
        rec->rl_hd = nullptr;
    }

    del123drflds(rec->cur_dr, 1);
    rec->cur_dr = nullptr;
    rec->dr_hd = nullptr;

    mem123put(rec);
    cur_fm = nullptr;

    if (fm_hd != nullptr && fm_hd->next == nullptr) {
        mem123put(fm_hd->f_name);
        mem123put(fm_hd);
        fm_hd = nullptr;
        mem123trim(); // nothing is open: the kept free blocks go back too
    }
    if (!closed) return err123fail(nullptr, F123_E_IO);
    if (lost) return err123fail(nullptr, lost_why);
    return 1;
}
