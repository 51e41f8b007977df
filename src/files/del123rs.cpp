// Releases a repetition stack from its top entry down.
#include "files/files123.h"
#include "base/mem123.h"

rs *del123rs(rs *r)
{
    while (r != nullptr) {
        rs *n = r->nxt;
        mem123put(r);
        r = n;
    }
    return nullptr;
}
