// Builds the value rows of the current record field from unformatted text:
// values are the runs between unit and field terminators, prim_dms to a row.
#include <cstring>

#include "dr123.h"
#include "mem123.h"

int ret123dv(char *b_ptr, long prim_dms)
{
    if (cur_fm == nullptr || cur_fm->cur_dr == nullptr || b_ptr == nullptr) return 0;
    dr *d = cur_fm->cur_dr;
    char *copy = mem123dup(b_ptr);
    if (copy == nullptr) return 0;
    d->values = del123drvals(d->values);
    dv *head = static_cast<dv *>(mem123get(sizeof(dv)));
    if (head == nullptr) {
        mem123put(copy);
        return 0;
    }
    d->values = head;
    dv *row = nullptr, *tail = nullptr;
    long in_row = 0;
    char *cur = copy;
    int ok = 1;
    long len = 0;
    for (char *tok = str123tok(&cur, DEL_STR, &len); tok != nullptr; tok = str123tok(&cur, DEL_STR, &len)) {
        int new_row = (row == nullptr || in_row >= prim_dms) ? 1 : 0;
        if (new_row) in_row = 0;
        if (!dv123add(head, &row, &tail, new_row, tok, static_cast<long>(std::strlen(tok)))) {
            ok = 0;
            break;
        }
        ++in_row;
    }
    cur_fm->cur_dv = tail;
    cur_fm->row_dvh = row;
    mem123put(copy);
    return ok;
}
