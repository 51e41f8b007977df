// Tells whether the current record holds no values: 1 when no entry of its
// field list (head entry included) has a value list.
#include "dr/record/record123.h"

int stc123empty_fm(fm *f)
{
    if (f == nullptr) return 1;
    for (dr *d = f->dr_hd; d != nullptr; d = d->next) {
        if (d->values != nullptr) return 0;
    }
    return 1;
}

int stc123empty(void) { return cur_fm == nullptr || stc123empty_fm(cur_fm); }
