// Appends one value entry to a field's value list, opening a new row or
// extending the current one; the caller keeps the tail so that appending
// never walks the list.
#include <cstring>

#include "dr123.h"
#include "mem123.h"

int dv123add(dv *head, dv **row, dv **tail, int new_row, const char *text, long n)
{
    // The text is kept in the same block, right behind its entry: one
    // allocation per value. del123drvals knows such a text by its place and
    // releases it with the entry.
    size_t extra = text != nullptr ? static_cast<size_t>(n) + 1 : 0;
    dv *e = static_cast<dv *>(mem123get(sizeof(dv) + extra));
    if (e == nullptr) return 0;
    if (text != nullptr) {
        char *v = reinterpret_cast<char *>(e + 1);
        if (n > 0) std::memcpy(v, text, static_cast<size_t>(n));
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
