// Reports the length of a stream's DDR, loading its descriptions first if
// needed (as rd123ddrec does), so a caller can size rd123ddrec's buffer.
#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"
#include "files/str123.h"

int get123ddlen_fm(fm *rec, long *ddr_len)
{
    if (ddr_len == nullptr) return err123fail(rec, F123_E_ARG);
    if (rec->dd_hd == nullptr || rec->dd_hd->next == nullptr || rec->sf_state_dd != SDD_WHOLE) {
        const long failed_before = mem123_failed;
        if (!ld123ddrec_fm(rec)) {
            // A load that failed is never taken as loaded: a later call loads
            // again instead of using a list that is only partly built or
            // failed the tag check. Want of memory is no fault of the file.
            rec->sf_state_dd = SDD_EMPTY;
            return err123read(rec, mem123_failed != failed_before ? F123_E_NOMEM
                                   : rec->dl_hd == nullptr        ? F123_E_LEADER
                                                                  : F123_E_DDR);
        }
    }
    // The leader's record length, or, when that is 0, the end of the last
    // field: base address plus its position and length.
    long len = rec->dl_hd->rec_len;
    if (len == 0) {
        dd *last = rec->dd_hd;
        while (last->next != nullptr) last = last->next;
        len = rec->dl_hd->da_base;
        if (last != rec->dd_hd) len += last->fd_len + last->fd_pos;
        // Field positions are not checked by the load (the fields are read
        // in sequence); a length computed from them must still lie within
        // the file, since callers size a buffer by it.
        FILE *fp = rec->fp;
        long here = std::ftell(fp);
        // A stream of unknown size: what it still holds is read ahead (none
        // when the fields end before its position: they have been read).
        if (long ahead = here >= 0 ? str123left(fp, len > here ? len - here : 0) : -1; ahead >= 0) {
            if (len < 0 || (len > here && ahead < len - here)) return err123read(rec, F123_E_DDR);
            *ddr_len = len;
            return 1;
        }
        if (here < 0 || std::fseek(fp, 0, SEEK_END) != 0) return err123fail(rec, F123_E_IO);
        long size = std::ftell(fp);
        if (std::fseek(fp, here, SEEK_SET) != 0 || size < 0 || len > size) return err123read(rec, F123_E_DDR);
    }
    if (len < 0) return err123read(rec, F123_E_DDR);
    *ddr_len = len;
    return 1;
}

int get123ddlen(FILE *fp, long *ddr_len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return get123ddlen_fm(cur_fm, ddr_len);
}
