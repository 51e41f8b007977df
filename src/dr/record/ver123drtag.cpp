// Checks the tags of the current record's directory against the DDR: below
// interchange level 3 the record starts with the record identifier field and
// its other fields come in the order in which the DDR describes them.
#include <cstring>

#include "dr/record/record123.h"
#include "base/util123.h"
#include "files/files123.h"

namespace {

// True when the tag's value (tag123val) is 1, as the record identifier's
// "0001"; a tag of digits only is read here, any other by tag123val.
bool is_record_id(const char *tag)
{
    long v = 0;
    const char *p = tag;
    while (*p >= '0' && *p <= '9' && v < 10) v = v * 10 + (*p++ - '0');
    if (p != tag && (*p < '0' || *p > '9')) return v == 1;
    return tag123val(tag) == 1;
}

} // namespace

int ver123drtag_fm(fm *f)
{
    if (f == nullptr || f->dl_hd == nullptr) return 0;
    if (f->dl_hd->ilevel == 3) return 1;
    dr *first = f->dr_hd != nullptr ? f->dr_hd->next : nullptr;
    if (first == nullptr || !is_record_id(first->tag)) return 0;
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
