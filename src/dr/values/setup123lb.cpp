// Builds the label pointer list of the current description: a head entry,
// then one entry per label set, each standing at the set's first label.
#include "f123.h"
#include "base/mem123.h"

int setup123lb(void)
{
    if (cur_fm == nullptr) return 0;
    lp *head = static_cast<lp *>(mem123get(sizeof(lp)));
    if (head == nullptr) return 0;
    cur_fm->lp_hd = head;
    cur_fm->cur_lp = head;
    // A label head without any set yields the head alone: the field is then
    // read and described as one without labels.
    sl *set = (cur_fm->cur_dd != nullptr && cur_fm->cur_dd->labels != nullptr)
                  ? cur_fm->cur_dd->labels->nxt_lset
                  : nullptr;
    lp *tail = head;
    for (; set != nullptr; set = set->nxt_lset) {
        lp *e = static_cast<lp *>(mem123get(sizeof(lp)));
        if (e == nullptr) {
            cur_fm->cur_lp = head;
            return 0; // the entries made so far go with the next free123lab
        }
        e->first = set;
        e->cur = set;
        tail->next = e;
        tail = e;
    }
    cur_fm->cur_lp = head;
    return 1;
}
