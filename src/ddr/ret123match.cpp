// Makes the data descriptive field with the given tag current (cur_dd);
// leaves no current description when the DDR holds no such tag.
#include <cstring>

#include "f123.h"
#include "base/util123.h"

int ret123match(const char *tag)
{
    if (cur_fm == nullptr) return 0;
    cur_fm->cur_dd = nullptr;
    if (tag == nullptr || cur_fm->dd_hd == nullptr) return 0;
    for (dd *d = cur_fm->dd_hd->next; d != nullptr; d = d->next) {
        if (tag123eq(d->tag, tag)) {
            cur_fm->cur_dd = d;
            return 1;
        }
    }
    return 0;
}
