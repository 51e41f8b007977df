// Measures every field of the pending data record in its written form
// (packed bit strings) and sets each field's directory length and position;
// then checks the record's tags against the descriptive record.
#include "dr/values/values123.h"

int cmp123drdir(void)
{
    fm *rec = cur_fm;
    if (rec == nullptr || rec->dr_hd == nullptr || rec->dr_hd->next == nullptr) return 0;
    long total = 0;
    rec->compress = 1;
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        long len = 0;
        // Measuring needs no buffer, so a field of any size is measured
        // without touching the work areas.
        if (!enc123fld(f, 1, nullptr, 0, &len) || total > F123_MAXFLD - len) {
            cur_fm = rec;
            rec->compress = 0;
            return 0;
        }
        f->fd_len = len;
        f->fd_pos = total;
        total += len;
        rec->cur_dr = f;
    }
    cur_fm = rec;
    rec->compress = 0;
    rec->sf_state_dr = SDR_DONE;
    return ver123drtag();
}
