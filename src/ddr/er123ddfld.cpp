// Erases the whole current field description (cur_dd), part by part, until
// its entry is gone; status is that of the last step.
#include "f123.h"

int er123ddfld(FILE *fp, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    if (!get123level(fp)) return 0;
    dd *d = cur_fm->cur_dd;
    if (d == nullptr || d == cur_fm->dd_hd) return 0;
    // Each step moves to an earlier part or removes the entry, so at most
    // four steps are taken.
    while (cur_fm->cur_dd == d) {
        if (!er123ddsfld(fp, status)) return 0;
    }
    return 1;
}
