// Tells whether the current record holds no values: 1 when no entry of its
// field list (head entry included) has a value list.
#include "f123.h"

int stc123empty(void)
{
    if (cur_fm == nullptr) return 1;
    for (dr *d = cur_fm->dr_hd; d != nullptr; d = d->next) {
        if (d->values != nullptr) return 0;
    }
    return 1;
}
