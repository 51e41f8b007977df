// Erases the whole current field description (cur_dd), part by part, until
// its entry is gone; status is that of the last step.
#include "f123.h"
#include "ddr/ddr123.h"

int er123ddfld_fm(fm *rec, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    dd *d = rec->cur_dd;
    if (d == nullptr || d == rec->dd_hd) return 0;
    // Each step moves to an earlier part or removes the entry, so at most
    // four steps are taken.
    while (rec->cur_dd == d) {
        if (!er123ddsfld_fm(rec, status)) return 0;
    }
    return 1;
}

int er123ddfld(FILE *fp, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    return get123level(fp) && er123ddfld_fm(cur_fm, status);
}
