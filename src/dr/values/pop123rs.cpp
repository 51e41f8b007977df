// Pops the top entry of the repetition stack and returns its count.
#include "f123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"

int pop123rs_fm(fm *f, long *rnum)
{
    if (f == nullptr || f->rs_hd == nullptr) return 0;
    rs *top = f->rs_hd;
    if (rnum != nullptr) *rnum = top->rep_num;
    f->rs_hd = top->nxt;
    mem123put(top);
    return 1;
}

int pop123rs(long *rnum) { return cur_fm != nullptr && pop123rs_fm(cur_fm, rnum); }
