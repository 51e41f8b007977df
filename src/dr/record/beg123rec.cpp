// Starts the record structures of a stream: ends the previous record, then
// makes an empty leader and field list (or, under leader reuse, keeps them).
#include "dr/record/record123.h"
#include "base/mem123.h"

int beg123rec_fm(fm *f)
{
    if (!end123rec_fm(f)) return 0;
    if (f->nld != 0) {
        f->cur_dr = f->dr_hd;
        return 1;
    }
    rl *lead = static_cast<rl *>(mem123get(sizeof(rl)));
    if (lead == nullptr) return 0;
    lead->resv_sp = ' ';
    lead->lead_id = ' ';
    f->rl_hd = lead;
    dr *head = static_cast<dr *>(mem123get(sizeof(dr)));
    if (head == nullptr) return 0; // the leader goes with the next end of the record
    f->dr_hd = head;
    f->cur_dr = head;
    return 1;
}
