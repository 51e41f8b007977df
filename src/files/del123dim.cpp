// Releases a dimension list from the given entry on.
#include "f123.h"
#include "base/mem123.h"

dm *del123dim(dm *dm_ptr)
{
    while (dm_ptr != nullptr) {
        dm *old = dm_ptr;
        dm_ptr = dm_ptr->nxt;
        old->nxt = nullptr;
        mem123put(old);
    }
    return nullptr;
}
