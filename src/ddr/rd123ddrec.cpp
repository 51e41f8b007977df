// Reads the DDR of a stream: builds its descriptions on the first call and
// copies the whole DDR text (and a NUL) into the caller's buffer of
// str_size bytes, leaving the stream at the first data record.
#include "f123.h"
#include "base/err123.h"
#include "ddr/ddr123.h"
#include "files/files123.h"
#include "files/str123.h"

int rd123ddrec_fm(fm *rec, char *string, long str_size, int *status)
{
    if (status != nullptr) *status = STAT_FAIL;
    if (status == nullptr) return err123fail(rec, F123_E_ARG);
    FILE *fp = rec->fp;
    long len = 0;
    if (!get123ddlen_fm(rec, &len)) {
        if (std::feof(fp)) *status = STAT_EOF;
        return 0;
    }
    // The text and its NUL must fit. The descriptions stay loaded, so a
    // caller can size its buffer with get123ddlen and call again.
    if (string == nullptr || str_size <= len) return err123fail(rec, F123_E_BUFFER);
    std::rewind(fp);
    if (!g123fstr(fp, string, len)) return err123read(rec, F123_E_DDR);
    if (!set123stat_fm(rec, status)) return err123read(rec, F123_E_IO);
    if (*status != STAT_EOF) *status = STAT_END_REC;
    str123settle(fp); // a stream need not keep the DDR's bytes any longer
    rec->sf_state_dd = SDD_WHOLE;
    return 1;
}

int rd123ddrec(FILE *fp, char *string, long str_size, int *status)
{
    if (status != nullptr) *status = STAT_FAIL;
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return rd123ddrec_fm(cur_fm, string, str_size, status);
}
