// Primary dimension (values per row) of a labelled field: the number of
// labels of its first set, or, for an array whose first set holds a single
// label, the number of labels of its second set. Also tells where a row of
// a field's labels is complete.
#include "f123.h"
#include "ddr/ddr123.h"
#include "dr/values/values123.h"

namespace {

long count_set(const sl *first, const sl **last)
{
    long n = 0;
    for (const sl *s = first; s != nullptr; s = s->nxt_lab) {
        *last = s;
        ++n;
    }
    return n;
}

// The primary dimension of description d and the last label of the set it
// counts; 0 when d has no label set that gives one.
int pdm_of(const dd *d, int fc9, long *pdm, const sl **last)
{
    if (d->labels == nullptr || d->labels->nxt_lset == nullptr) return 0;
    const sl *first = d->labels->nxt_lset;
    long n = count_set(first, last);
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
        if (!fc9) return 0;
        *pdm = n;
        return 1;
    }
    *pdm = count_set(first->nxt_lset, last);
    return 1;
}

} // namespace

int ret123pdm_fm(fm *f, long *pdm)
{
    if (f == nullptr || f->cur_dr == nullptr || pdm == nullptr) return 0;
    if (!ret123match_fm(f, f->cur_dr->tag)) return 0;
    return ret123pdm_dd(f, f->cur_dd, pdm);
}

int ret123pdm_dd(fm *f, const dd *desc, long *pdm)
{
    const sl *last = nullptr;
    int ok = pdm_of(desc, is123fc9(f), pdm, &last);
    if (last != nullptr) f->cur_sl = const_cast<sl *>(last);
    return ok;
}

int ret123pdm(long *pdm) { return cur_fm != nullptr && ret123pdm_fm(cur_fm, pdm); }

int row123full(const dd *d, int fc9, long n)
{
    if (d == nullptr || d->labels == nullptr || d->labels->nxt_lset == nullptr) return 1;
    if (fc9 && d->cat_rep != nullptr) {
        // A concatenated field: its fixed labels once, then its repeating
        // ones in turn.
        const sl *last = nullptr;
        long reps = count_set(d->cat_rep, &last);
        return n >= d->cat_fixed && reps > 0 && (n - d->cat_fixed) % reps == 0;
    }
    long pdm = 0;
    const sl *last = nullptr;
    if (!pdm_of(d, fc9, &pdm, &last) || pdm <= 1) return 1;
    return n % pdm == 0;
}
