// Frees the label pointer list of the current file, head included.
#include "f123.h"
#include "base/mem123.h"

int free123lab(void)
{
    if (cur_fm == nullptr) return 1;
    lp *p = cur_fm->lp_hd;
    while (p != nullptr) {
        lp *n = p->next;
        mem123put(p);
        p = n;
    }
    cur_fm->lp_hd = nullptr;
    cur_fm->cur_lp = nullptr;
    return 1;
}
