// Pushes a repetition count on the repetition stack of the current file.
#include "f123.h"
#include "base/mem123.h"

int push123rs(long rnum)
{
    if (cur_fm == nullptr) return 0;
    rs *e = static_cast<rs *>(mem123get(sizeof(rs)));
    if (e == nullptr) return 0;
    e->rep_num = rnum;
    e->nxt = cur_fm->rs_hd;
    cur_fm->rs_hd = e;
    return 1;
}
