// Pops the top entry of the repetition stack and returns its count.
#include "f123.h"
#include "base/mem123.h"

int pop123rs(long *rnum)
{
    if (cur_fm == nullptr || cur_fm->rs_hd == nullptr) return 0;
    rs *top = cur_fm->rs_hd;
    if (rnum != nullptr) *rnum = top->rep_num;
    cur_fm->rs_hd = top->nxt;
    mem123put(top);
    return 1;
}
