// Erases every field description of a file open for writing, releases the
// list's head and rewinds the stream.
#include "f123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"

int er123ddrec_fm(fm *rec, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    if (rec->dd_hd != nullptr) {
        // Refused before anything is detached, so the descriptions stay
        // whole for a later close.
        if (rec->open_mode != 'w') return 0;
        dd *head = rec->dd_hd;
        rec->dd_hd = head->next;
        head->next = nullptr;
        while (rec->dd_hd != nullptr) {
            rec->cur_dd = rec->dd_hd;
            rec->dd_hd = rec->cur_dd->next;
            if (!er123ddfld_fm(rec, status)) {
                // Put the list back together behind its head.
                head->next = rec->cur_dd != nullptr ? rec->cur_dd : rec->dd_hd;
                rec->dd_hd = head;
                rec->cur_dd = head;
                return 0;
            }
        }
        head->dim_lptr = del123dim(head->dim_lptr);
        head->labels = del123labs(head->labels);
        head->fmt_rt = del123fmt(head->fmt_rt);
        mem123put(head->name);
        mem123put(head);
        rec->cur_dd = nullptr;
    }
    rec->sf_state_dd = SDD_EMPTY;
    *status = STAT_BEG_REC;
    if (rec->fp != nullptr) std::rewind(rec->fp);
    return 1;
}

int er123ddrec(FILE *fp, int *status)
{
    if (status == nullptr) return 0;
    *status = STAT_FAIL;
    return get123level(fp) && er123ddrec_fm(cur_fm, status);
}
