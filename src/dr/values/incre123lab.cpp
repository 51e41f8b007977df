// Advances the label combination by one, like an odometer whose fastest
// wheel is the set given; a wheel that wraps carries into the next set.
#include "f123.h"

int incre123lab(lp *next, sl *first, sl **ptr)
{
    // Iterative carry: the number of sets comes from the file, so no
    // recursion whose depth the input controls.
    while (ptr != nullptr) {
        sl *cur = *ptr;
        if (cur != nullptr && cur->nxt_lab != nullptr) {
            *ptr = cur->nxt_lab;
            return 1;
        }
        *ptr = first;
        // When the last set wraps, every wheel has been set back to its first
        // label on the way, so the next value starts the combinations over.
        if (next == nullptr) return 1;
        ptr = &next->cur;
        first = next->first;
        next = next->next;
    }
    return 1;
}
