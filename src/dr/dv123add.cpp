// Appends one value entry to a field's value list, opening a new row or
// extending the current one; the caller keeps the tail so that appending
// never walks the list.
#include "dr123.h"
#include "mem123.h"

int dv123add(dv *head, dv **row, dv **tail, int new_row, const char *text, long n)
{
    dv *e = static_cast<dv *>(mem123get(sizeof(dv)));
    if (e == nullptr) return 0;
    if (text != nullptr) {
        e->value = mem123dupn(text, static_cast<size_t>(n));
        if (e->value == nullptr) {
            mem123put(e);
            return 0;
        }
    }
    if (new_row || *row == nullptr) {
        if (*row == nullptr) head->nxt_vset = e;
        else (*row)->nxt_vset = e;
        *row = e;
    } else {
        (*tail)->nxt_val = e;
    }
    *tail = e;
    return 1;
}
