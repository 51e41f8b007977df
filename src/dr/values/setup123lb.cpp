// Builds the label pointer list of the current description: a head entry,
// then one entry per label set, each standing at the set's first label.
#include "f123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"

int setup123lb_fm(fm *f)
{
    if (f == nullptr) return 0;
    lp *head = static_cast<lp *>(mem123get(sizeof(lp)));
    if (head == nullptr) return 0;
    f->lp_hd = head;
    f->cur_lp = head;
    // A label head without any set yields the head alone: the field is then
    // read and described as one without labels.
    sl *set = (f->cur_dd != nullptr && f->cur_dd->labels != nullptr)
                  ? f->cur_dd->labels->nxt_lset
                  : nullptr;
    lp *tail = head;
    for (; set != nullptr; set = set->nxt_lset) {
        lp *e = static_cast<lp *>(mem123get(sizeof(lp)));
        if (e == nullptr) {
            f->cur_lp = head;
            return 0; // the entries made so far go with the next free123lab
        }
        // A concatenated field's labels go back to its first repeating
        // label, not to the labels read once.
        e->first = f->cur_dd->cat_rep != nullptr ? f->cur_dd->cat_rep : set;
        e->cur = set;
        tail->next = e;
        tail = e;
    }
    f->cur_lp = head;
    return 1;
}

int setup123lb(void) { return cur_fm != nullptr && setup123lb_fm(cur_fm); }
