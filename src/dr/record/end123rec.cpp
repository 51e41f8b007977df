// Ends the current data record of a stream: in write mode closes a field
// being built value by value and writes the record first, then releases its
// structures (under leader reuse only its values, since its leader and
// directory serve the following records). So a written record's memory goes
// as it is written.
#include "dr/record/record123.h"
#include "files/files123.h"
#include "writer/writer123.h" // the calls back: ending a record closes its open field and writes it
#include "base/err123.h"
#include "base/mem123.h"

// The field being built value by value is closed through a weak reference:
// a program that builds fields from values links add123sfld, which needs
// end123fld, so the reference is then bound; one that does not (the browse)
// does not carry the value builder because of this call. A field can only be
// open where add123sfld has opened it.
#if defined(__GNUC__) && defined(__ELF__)
int end123fld_fm(fm *rec) __attribute__((weak));
#endif

int end123rec_fm(fm *f)
{
    if (f->wf_hd != nullptr && !end123fld_fm(f)) return 0;
    // The subfield reader's window belongs to the record ending here.
    dr123windrop(f);
    if (f->dr_hd == nullptr) {
        // A leader without a field list is left by a start that ran out of
        // memory; it belongs to no record.
        if (f->nld == 0 && f->rl_hd != nullptr) {
            mem123put(f->rl_hd);
            f->rl_hd = nullptr;
        }
        return 1;
    }
    if (f->open_mode == 'w' && !stc123empty_fm(f)) {
        if (!uld123rec_fm(f)) return 0;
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

int end123rec(FILE *fp)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return end123rec_fm(cur_fm);
}
