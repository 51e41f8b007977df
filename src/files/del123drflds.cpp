// Releases the dimensions and values of a chain of data record fields, and
// with them, when asked, the field entries themselves.
#include "files/files123.h"
#include "base/mem123.h"

void del123drflds(dr *d, int drop_entries)
{
    while (d != nullptr) {
        dr *n = d->next;
        d->num_dim = 0;
        // A field the view read has neither list: no call for it.
        if (d->dim_lptr != nullptr) d->dim_lptr = del123dim(d->dim_lptr);
        if (d->values != nullptr) d->values = del123drvals(d->values);
        if (drop_entries) mem123put(d);
        d = n;
    }
}
