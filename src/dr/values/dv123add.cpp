// Appends one value entry to a field's value list, opening a new row or
// extending the current one; the caller keeps the tail so that appending
// never walks the list.
#include "dr/values/values123.h"
#include "base/mem123.h"
#include "base/util123.h"

int dv123add(dv *head, dv **row, dv **tail, int new_row, const char *text, long n, const fc *fmt, long len)
{
    // The entry's dv123info and text are kept in the same block, right
    // behind it: one allocation per value. del123drvals knows such a text by
    // its place and releases it with the entry.
    size_t extra = sizeof(dv123info) + (text != nullptr ? static_cast<size_t>(n) + 1 : 0);
    dv *e = static_cast<dv *>(mem123get(sizeof(dv) + extra));
    if (e == nullptr) return 0;
    dv123info *info = dv123meta(e);
    info->fmt = fmt;
    info->len = static_cast<int>(len);
    info->kept = static_cast<int>(n); // callers give 0 with a null text
    if (text != nullptr) {
        char *v = dv123text(e);
        copy123n(v, text, n);
        v[n] = '\0';
        e->value = v;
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
