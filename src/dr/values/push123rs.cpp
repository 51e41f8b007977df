// Pushes a repetition count on the repetition stack of the current file.
#include "f123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"

int push123rs_fm(fm *f, long rnum)
{
    if (f == nullptr) return 0;
    rs *e = static_cast<rs *>(mem123get(sizeof(rs)));
    if (e == nullptr) return 0;
    e->rep_num = rnum;
    e->nxt = f->rs_hd;
    f->rs_hd = e;
    return 1;
}

int push123rs(long rnum) { return cur_fm != nullptr && push123rs_fm(cur_fm, rnum); }
