// Splits unformatted field text into value rows for the current record
// field, in one pass over a length-bounded text.
#include <cstring>

#include "dr123.h"
#include "mem123.h"

int dv123rows(const char *text, long n, long prim_dms)
{
    if (cur_fm == nullptr || cur_fm->cur_dr == nullptr || text == nullptr || n < 0) return 0;
    dr *d = cur_fm->cur_dr;
    d->values = del123drvals(d->values);
    dv *head = static_cast<dv *>(mem123get(sizeof(dv)));
    if (head == nullptr) return 0;
    d->values = head;
    dv *row = nullptr, *tail = nullptr;
    long in_row = 0;
    int ok = 1;
    long i = 0;
    while (ok && i < n) {
        while (i < n && (text[i] == UT || text[i] == FT)) ++i;
        if (i >= n) break;
        long start = i;
        while (i < n && text[i] != UT && text[i] != FT) ++i;
        int new_row = (row == nullptr || in_row >= prim_dms) ? 1 : 0;
        if (new_row) in_row = 0;
        // The reader delivers a text up to its first NUL; the writer keeps
        // every byte.
        const char *v = text + start;
        const char *nul = static_cast<const char *>(std::memchr(v, '\0', static_cast<size_t>(i - start)));
        long len = nul != nullptr ? static_cast<long>(nul - v) : i - start;
        ok = dv123add(head, &row, &tail, new_row, v, i - start, nullptr, len);
        ++in_row;
    }
    cur_fm->cur_dv = tail;
    cur_fm->row_dvh = row;
    return ok;
}
