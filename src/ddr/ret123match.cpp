// Makes the data descriptive field with the given tag current (cur_dd);
// leaves no current description when the DDR holds no such tag.
#include <cstring>

#include "f123.h"
#include "base/util123.h"
#include "ddr/ddr123.h"

int ret123match_fm(fm *f, const char *tag)
{
    if (f == nullptr) return 0;
    f->cur_dd = nullptr;
    if (tag == nullptr || f->dd_hd == nullptr) return 0;
    for (dd *d = f->dd_hd->next; d != nullptr; d = d->next) {
        if (tag123eq(d->tag, tag)) {
            f->cur_dd = d;
            return 1;
        }
    }
    return 0;
}

int ret123match(const char *tag) { return cur_fm != nullptr && ret123match_fm(cur_fm, tag); }
