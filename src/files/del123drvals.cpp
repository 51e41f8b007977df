// Releases a value structure from its head, row by row.
#include "f123.h"
#include "mem123.h"

dv *del123drvals(dv *valptr)
{
    dv *row = valptr;
    while (row != nullptr) {
        dv *cur = row;
        row = row->nxt_vset;
        while (cur != nullptr) {
            dv *n = cur->nxt_val;
            cur->nxt_vset = nullptr;
            cur->nxt_val = nullptr;
            mem123put(cur->value);
            mem123put(cur);
            cur = n;
        }
    }
    return nullptr;
}
