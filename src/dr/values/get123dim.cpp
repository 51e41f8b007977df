// Reads the dimension list that an array field carries at the start of its
// data (count, then one extent per dimension, each ended by UT) into the
// current record field; returns the count and the primary dimension.
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"
#include "base/util123.h"

// Reads one item of at most 5 characters. *at_ft is set when the item ended
// at the field terminator (which it then carries).
static int item(char **in_str, char *in_str_end, long *val, int *at_ft)
{
    char buf[8];
    if (!g123dstr(in_str, in_str_end, buf, sizeof buf, UT)) return 0;
    size_t n = std::strlen(buf);
    *at_ft = (n > 0 && buf[n - 1] == FT) ? 1 : 0;
    if (*at_ft) buf[--n] = '\0';
    if (n > 5) return 0; // longer items are not dimension items
    *val = a123tol(buf);
    return 1;
}

int get123dim_fm(fm *f, char **in_str, char *in_str_end, long *num_dim, long *prm_dms)
{
    if (f == nullptr || f->cur_dr == nullptr || in_str == nullptr || *in_str == nullptr) return 0;
    dr *d = f->cur_dr;
    long count = 0;
    int at_ft = 0;
    if (!item(in_str, in_str_end, &count, &at_ft)) return 0;
    d->num_dim = count;
    if (count <= 1 || at_ft) return 0;
    d->dim_lptr = del123dim(d->dim_lptr);
    dm *head = static_cast<dm *>(mem123get(sizeof(dm)));
    if (head == nullptr) return 0;
    d->dim_lptr = head;
    dm *tail = head;
    for (long k = 0; k < count; ++k) {
        long len = 0;
        // A list that reaches the field terminator before its last extent
        // would go on into the next field's bytes.
        if (at_ft) return 0;
        if (!item(in_str, in_str_end, &len, &at_ft)) return 0;
        dm *e = static_cast<dm *>(mem123get(sizeof(dm)));
        if (e == nullptr) return 0;
        e->len = len;
        tail->nxt = e;
        tail = e;
    }
    f->cur_dm = head->nxt;
    if (num_dim != nullptr) *num_dim = count;
    if (prm_dms != nullptr) *prm_dms = head->nxt->len;
    return 1;
}

int get123dim(char **in_str, char *in_str_end, long *num_dim, long *prm_dms)
{
    return cur_fm != nullptr && get123dim_fm(cur_fm, in_str, in_str_end, num_dim, prm_dms);
}
