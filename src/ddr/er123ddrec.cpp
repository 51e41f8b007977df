// Erases all descriptions of a file (interim: no descriptions are built yet).
#include "f123.h"

int er123ddrec(FILE *fp, int *status)
{
    *status = STAT_FAIL;
    if (!get123level(fp)) return 0;
    cur_fm->sf_state_dd = SDD_EMPTY;
    *status = STAT_BEG_REC;
    std::rewind(fp);
    return 1;
}
