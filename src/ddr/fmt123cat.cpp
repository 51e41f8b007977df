// Sets how a concatenated field's formats repeat: from their start, one
// format skipped for each label read once.
#include "f123.h"
#include "ddr/ddr123.h"

namespace {

// Elements that one pass of the tree below n delivers, each group counted
// its number of times; capped so that no count overflows.
long pass_elements(const fc *n, int depth)
{
    const long cap = 1L << 30;
    long total = 0;
    for (const fc *m = n; m != nullptr && total < cap; m = m->right) {
        long k;
        if (m->left == nullptr) {
            k = 1;
        } else {
            if (depth > 64) return cap; // deeper than any real format
            long inner = pass_elements(m->left, depth + 1);
            long reps = m->rep_no > 0 ? m->rep_no : 1;
            k = inner >= cap / reps ? cap : inner * reps;
        }
        total = total + k < cap ? total + k : cap;
    }
    return total;
}

} // namespace

void fmt123cat(dd *d)
{
    fc *root = d->fmt_rt;
    if (root == nullptr || d->cat_rep == nullptr) return;
    root->cat_skip = 0;
    long pass = pass_elements(root->left, 0) * (root->rep_no > 0 ? root->rep_no : 1);
    if (d->cat_fixed < pass) root->cat_skip = d->cat_fixed + 1;
}
