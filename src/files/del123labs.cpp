// Releases a label structure (or any part of one) from the given entry.
// Walks the label chains iteratively so that a long label list cannot
// exhaust the stack.
#include "f123.h"
#include "base/mem123.h"
#include "files/files123.h"


sl *del123labs(sl *d_lab)
{
    // Sets hang by nxt_lset; labels of a set by nxt_lab. Entries on a set's
    // nxt_lab chain may also carry nxt_lset links, so every entry reached
    // is released with both of its chains.
    if (d_lab != nullptr) ++desc123released;
    while (d_lab != nullptr) {
        sl *set = d_lab;
        d_lab = d_lab->nxt_lset;
        sl *lab = set;
        while (lab != nullptr) {
            sl *n = lab->nxt_lab;
            if (lab != set && lab->nxt_lset != nullptr) lab->nxt_lset = del123labs(lab->nxt_lset);
            lab->nxt_lab = nullptr;
            lab->nxt_lset = nullptr;
            mem123put(lab->label);
            mem123put(lab);
            lab = n;
        }
    }
    return nullptr;
}
