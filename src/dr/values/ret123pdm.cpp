// Primary dimension (values per row) of a labelled field: the number of
// labels of its first set, or, for an array whose first set holds a single
// label, the number of labels of its second set.
#include "f123.h"
#include "base/util123.h"

static long count_set(sl *first)
{
    long n = 0;
    for (sl *s = first; s != nullptr; s = s->nxt_lab) {
        cur_fm->cur_sl = s;
        ++n;
    }
    return n;
}

int ret123pdm(long *pdm)
{
    if (cur_fm == nullptr || cur_fm->cur_dr == nullptr || pdm == nullptr) return 0;
    if (!ret123match(cur_fm->cur_dr->tag)) return 0;
    dd *d = cur_fm->cur_dd;
    if (d->labels == nullptr || d->labels->nxt_lset == nullptr) return 0;
    sl *first = d->labels->nxt_lset;
    long n = count_set(first);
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
        if (!is123fc9(cur_fm)) return 0;
        *pdm = n;
        return 1;
    }
    *pdm = count_set(first->nxt_lset);
    return 1;
}
