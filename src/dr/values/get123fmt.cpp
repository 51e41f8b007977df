// Delivers the next elementary format control of the current field's format
// tree (type, width, delimiter), running every group its count of times and,
// once the whole format is used up, repeating the last parenthesised group of
// the top level for ever (or the whole format when it has no such group).
// The walk itself is inline in step123.h, where the readers' steps use it.
#include "f123.h"
#include "base/mem123.h"
#include "dr/values/step123.h"
#include "dr/values/values123.h"

// Set while the skip of a concatenated field's repetition walks: a walk
// that comes to the end of the formats again then fails.
int fmt123skipping = 0;

// The skip of a concatenated field's repetition: the walk stands on the
// first element; the element cat_skip - 1 further on is delivered. The
// skip holds fewer formats than one pass, so it never comes to their end
// again; a tree where it does is refused. Out of line, and by way of the
// iterator itself, so that the walk's steps stay inlined in one place.
__attribute__((noinline, cold)) int fmt123restart(fm *f, char *f_dtyp, long *f_width, char *f_delim)
{
    long k = f->cur_fcr->cat_skip - 1;
    if (k == 0) return f123step::deliver(f, f->cur_fc, f_dtyp, f_width, f_delim);
    fmt123skipping = 1;
    int ok = 1;
    for (long i = 1; ok && i < k; ++i) ok = get123fmt_fm(f, nullptr, nullptr, nullptr);
    if (ok) ok = get123fmt_fm(f, f_dtyp, f_width, f_delim);
    fmt123skipping = 0;
    return ok;
}

int get123fmt_fm(fm *f, char *f_dtyp, long *f_width, char *f_delim)
{
    if (f == nullptr) return 0;
    return fmt123next(f, f_dtyp, f_width, f_delim);
}

int get123fmt(char *f_dtyp, long *f_width, char *f_delim) { return cur_fm != nullptr && get123fmt_fm(cur_fm, f_dtyp, f_width, f_delim); }
