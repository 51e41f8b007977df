// Measures every field of the pending data record in its written form
// (packed bit strings) and sets each field's directory length and position;
// then checks the record's tags against the descriptive record.
#include "dr/record/record123.h"
#include "dr/values/values123.h"
#include "writer/writer123.h"

int cmp123drdir_fm(fm *rec)
{
    if (rec->dr_hd == nullptr || rec->dr_hd->next == nullptr) return 0;
    long total = 0;
    rec->compress = 1;
    for (dr *f = rec->dr_hd->next; f != nullptr; f = f->next) {
        long len = 0;
        // Measuring needs no buffer, so a field of any size is measured
        // without touching the work areas.
        if (!enc123fld(rec, f, 1, nullptr, 0, &len) || total > F123_MAXFLD - len) {
            rec->compress = 0;
            return 0;
        }
        f->fd_len = len;
        f->fd_pos = total;
        total += len;
        rec->cur_dr = f;
    }
    rec->compress = 0;
    rec->sf_state_dr = SDR_DONE;
    return ver123drtag_fm(rec);
}

int cmp123drdir(void) { return cur_fm != nullptr && cmp123drdir_fm(cur_fm); }
