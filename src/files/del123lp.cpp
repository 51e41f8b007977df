// Releases a label pointer list (the odometer of a field's label sets) from
// the given entry, head included.
#include "files/files123.h"
#include "base/mem123.h"

lp *del123lp(lp *p)
{
    while (p != nullptr) {
        lp *n = p->next;
        mem123put(p);
        p = n;
    }
    return nullptr;
}
