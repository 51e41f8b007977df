// Frees the label pointer list of a file, head included.
#include "f123.h"
#include "dr/values/values123.h"
#include "files/files123.h"

void free123lab_fm(fm *f)
{
    f->lp_hd = del123lp(f->lp_hd);
    f->cur_lp = nullptr;
}

int free123lab(void)
{
    if (cur_fm != nullptr) free123lab_fm(cur_fm);
    return 1;
}
