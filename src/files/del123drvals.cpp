// Releases a value structure from its head, row by row. A value text kept
// in its entry's block (as dv123add stores it) goes with the entry's block;
// any other text is a block of its own.
#include "f123.h"
#include "base/dv123.h"

dv *del123drvals(dv *valptr)
{
    dv *row = valptr;
    while (row != nullptr) {
        dv *cur = row;
        row = row->nxt_vset;
        while (cur != nullptr) {
            dv *n = cur->nxt_val;
            dv123free(cur);
            cur = n;
        }
    }
    return nullptr;
}
