// Builds the dimension list of a fixed array descriptor such as 3,1,2,3
// (count, then one extent per dimension) for the current field description.
#include <climits>
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"

namespace {

// Converts a cut number (digits up to the first non-digit, 0 without any);
// false when it does not fit in 32 bits. Numbers of any length are read:
// leading zeros cost nothing.
bool to_num(const char *s, long *num)
{
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        long d = *s - '0';
        if (v > (static_cast<long>(INT_MAX) - d) / 10) return false;
        v = v * 10 + d;
    }
    *num = v;
    return true;
}

} // namespace

int get123adscr_fm(fm *f, const char *in_str)
{
    if (f == nullptr || f->cur_dd == nullptr || in_str == nullptr) return 0;
    dd *fld = f->cur_dd;

    // The unit with an FT appended, which marks its end; the numbers are cut
    // into a work area as long as the unit, so no number is too long for it.
    size_t len = std::strlen(in_str);
    char *copy = static_cast<char *>(mem123get(len + 2));
    char *num = static_cast<char *>(mem123get(len + 2));
    if (copy == nullptr || num == nullptr) {
        mem123put(copy);
        mem123put(num);
        return 0;
    }
    std::memcpy(copy, in_str, len);
    copy[len] = FT;
    copy[len + 1] = '\0';
    char *cur = copy;
    char *end = copy + len + 1;
    long size = static_cast<long>(len + 2);

    int ok = 0;
    long count = 0;
    long first = 0;
    if (g123dstr(&cur, end, num, size, ',') && to_num(num, &count) && count > 1) {
        fld->dim_lptr = del123dim(fld->dim_lptr);
        dm *head = static_cast<dm *>(mem123get(sizeof(dm)));
        if (head != nullptr) {
            fld->dim_lptr = head;
            f->cur_dm = head;
            ok = 1;
            // The count cannot exceed the numbers present: the unit runs out
            // first and the descriptor fails.
            for (long i = 0; i < count && ok; ++i) {
                dm *e = static_cast<dm *>(mem123get(sizeof(dm)));
                if (e == nullptr) {
                    ok = 0;
                    break;
                }
                f->cur_dm->nxt = e;
                f->cur_dm = e;
                if (!g123dstr(&cur, end, num, size, ',') || !to_num(num, &e->len)) ok = 0;
                if (i == 0) first = e->len;
            }
        }
    }
    if (ok) {
        fld->num_dim = count;
        fld->prim_dms = first;
    }
    f->cur_dm = nullptr;
    mem123put(copy);
    mem123put(num);
    return ok;
}

int get123adscr(const char *in_str) { return cur_fm != nullptr && get123adscr_fm(cur_fm, in_str); }
