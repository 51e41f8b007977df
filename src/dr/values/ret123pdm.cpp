// Primary dimension (values per row) of a labelled field: the number of
// labels of its first set, or, for an array whose first set holds a single
// label, the number of labels of its second set.
#include "f123.h"
#include "ddr/ddr123.h"
#include "dr/values/values123.h"

static long count_set(fm *f, sl *first)
{
    long n = 0;
    for (sl *s = first; s != nullptr; s = s->nxt_lab) {
        f->cur_sl = s;
        ++n;
    }
    return n;
}

int ret123pdm_fm(fm *f, long *pdm)
{
    if (f == nullptr || f->cur_dr == nullptr || pdm == nullptr) return 0;
    if (!ret123match_fm(f, f->cur_dr->tag)) return 0;
    dd *d = f->cur_dd;
    if (d->labels == nullptr || d->labels->nxt_lset == nullptr) return 0;
    sl *first = d->labels->nxt_lset;
    long n = count_set(f, first);
    // Elementary fields are taken like vectors: their one label names their
    // one value, so no second set is looked for.
    char code = d->fd_cntrl[0];
    if (n > 1 || code == '1' || code == '0') {
        *pdm = n;
        return 1;
    }
    // A single set of a file with nine-character field controls is a set of
    // labels that repeat (S-57 "*YCOO!XCOO", ADRG "*TSI"): its rows are as
    // long as the set.
    if (first->nxt_lset == nullptr) {
        if (!is123fc9(f)) return 0;
        *pdm = n;
        return 1;
    }
    *pdm = count_set(f, first->nxt_lset);
    return 1;
}

int ret123pdm(long *pdm) { return cur_fm != nullptr && ret123pdm_fm(cur_fm, pdm); }
