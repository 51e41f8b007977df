// Checks the tags of the current record's directory against the DDR: below
// interchange level 3 the record starts with the record identifier field and
// its other fields come in the order in which the DDR describes them.
#include <cstring>

#include "dr/record/record123.h"
#include "base/util123.h"
#include "files/files123.h"

int ver123drtag_fm(fm *f)
{
    if (f == nullptr || f->dl_hd == nullptr) return 0;
    if (f->dl_hd->ilevel == 3) return 1;
    dr *first = f->dr_hd != nullptr ? f->dr_hd->next : nullptr;
    if (first == nullptr || tag123val(first->tag) != 1) return 0;
    // The cursor only moves forward: one pass over the descriptions serves
    // the whole directory.
    dd *c = f->dd_hd;
    if (c == nullptr) return 0;
    for (dr *e = first->next; e != nullptr; e = e->next) {
        while (c != nullptr && !tag123eq(e->tag, c->tag)) c = c->next;
        if (c == nullptr) return 0;
    }
    return 1;
}

int ver123drtag(void) { return cur_fm != nullptr && ver123drtag_fm(cur_fm); }
