// The reader's state of a file: the field area of the record read last,
// kept until the record ends, and where each of its fields begins, so that
// the subfield view cuts values where they stand and the readers of whole
// fields can still have the record's value lists made from it.
#include <climits>

#include "dr/record/record123.h"
#include "ddr/ddr123.h"
#include "base/mem123.h"

vw123 *dr123state(fm *f)
{
    if (f->vw_hd != nullptr) return f->vw_hd;
    vw123 *st = static_cast<vw123 *>(mem123get(sizeof(vw123)));
    if (st == nullptr) return nullptr;
    // Bit strings are assembled here when delivered.
    st->scratch = static_cast<char *>(mem123get(GLB_STR_SIZE));
    if (st->scratch == nullptr) {
        mem123put(st);
        return nullptr;
    }
    st->mem_mark = mem123_failed;
    f->vw_hd = st;
    return st;
}

int dr123complete(fm *f)
{
    vw123 *st = f->vw_hd;
    if (st == nullptr || st->area == nullptr || st->lists) return 1;
    // The cursors of the view are the reader's; the decomposition below
    // moves the description and format cursors, which the view sets again
    // whenever it enters a field.
    dr *keep_dr = f->cur_dr;
    long i = 0;
    int ok = 1;
    for (dr *d = f->dr_hd != nullptr ? f->dr_hd->next : nullptr; ok && d != nullptr; d = d->next, ++i) {
        if (i >= st->nflds) {
            ok = 0;
            break;
        }
        char *cursor = st->flds[i].start;
        f->cur_dr = d;
        f->bit_cnt = 0;
        ok = ret123match_fm(f, d->tag) && load123fld_fm(f, &cursor, st->end, 1);
    }
    f->cur_dr = keep_dr;
    if (ok) st->lists = 1;
    return ok;
}

void dr123statedrop(fm *f)
{
    vw123 *st = f->vw_hd;
    if (st == nullptr) return;
    mem123put(st->area);
    mem123put(st->flds);
    mem123put(st->vals);
    mem123put(st->walks);
    mem123put(st->scratch);
    mem123put(st->lab);
    mem123put(st->plans);
    mem123put(st);
    f->vw_hd = nullptr;
}
