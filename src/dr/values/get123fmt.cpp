// Delivers the next elementary format control of the current field's format
// tree (type, width, delimiter), running every group its count of times and,
// once the whole format is used up, repeating the last parenthesised group of
// the top level for ever (or the whole format when it has no such group).
#include "f123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"

// The walk's steps are small and run for every value: they are kept inline.
#if defined(__GNUC__)
#define FMT_STEP static inline __attribute__((always_inline))
#else
#define FMT_STEP static inline
#endif

// Counts of 0 or below cannot run a group zero times without risking an
// iteration that never reaches an element; such a group runs once.
FMT_STEP long count_of(const fc *g) { return g->rep_no > 0 ? g->rep_no : 1; }

// One stack entry taken off during a call, kept for a push of the same
// call: leaving a group and entering one again (the next row of a repeating
// field, the first call of the next field) then costs no allocation.
FMT_STEP void drop_top(fm *f, rs **spare)
{
    rs *top = f->rs_hd;
    f->rs_hd = top->nxt;
    if (*spare == nullptr) {
        *spare = top;
    } else {
        mem123put(top);
    }
}

// Goes down the left edge from n to an element, pushing the count of every
// group passed; 0 when a push fails.
FMT_STEP int descend(fm *f, rs **spare, fc **n)
{
    fc *c = *n;
    while (c->left != nullptr) {
        rs *e = *spare;
        if (e != nullptr) {
            *spare = nullptr;
            e->rep_num = count_of(c);
            e->nxt = f->rs_hd;
            f->rs_hd = e;
        } else if (!push123rs_fm(f, count_of(c))) {
            return 0;
        }
        c = c->left;
    }
    *n = c;
    return 1;
}

FMT_STEP int deliver(fm *f, fc *e, char *f_dtyp, long *f_width, char *f_delim)
{
    f->cur_fc = e;
    if (f_dtyp != nullptr) *f_dtyp = e->d_type;
    if (f_width != nullptr) *f_width = e->width;
    if (f_delim != nullptr) *f_delim = e->u_delim;
    return 1;
}

// The new iteration root once the format root is used up: the last member of
// the top level that is a parenthesised group (its first member is a group
// with a count), or the format root itself when there is none.
static fc *wrap_root(fc *root)
{
    fc *last = nullptr;
    for (fc *m = root->left; m != nullptr; m = m->right) last = m;
    for (fc *m = last; m != nullptr && m != root; m = m->back) {
        if (m->left != nullptr && m->left->rep_no != 0) return m;
    }
    return root;
}

// A format of one element in one group, "(A(1))" or "(B(8))" say, repeats
// that element for ever: after each delivery the walk stands on it with the
// counts of both groups renewed to 1, exactly as before the delivery, so
// the next step would leave every cursor and count as it found them. Such
// a step is recognised from the tree and the stack and delivers the element
// again without walking. This is the shape of image fields, whose values
// are counted in tens of thousands per field.
FMT_STEP bool same_again(const fm *f, const fc *cf)
{
    const fc *g = cf->back;
    if (cf->right != nullptr || cf->left != nullptr || cf->rep_no != 0 || g == nullptr) return false;
    const fc *r = g->back;
    if (r == nullptr || r != f->cur_fcr || r->back != nullptr || r->left != g || g->left != cf ||
        g->right != nullptr || count_of(g) != 1 || count_of(r) != 1)
        return false;
    const rs *top = f->rs_hd;
    return top != nullptr && top->rep_num == 1 && top->nxt != nullptr && top->nxt->rep_num == 1 &&
           top->nxt->nxt == nullptr;
}

// What a walk that used up a concatenated field's formats returns: it
// stands on their first element, and the formats of the fixed labels are
// still to be skipped.
enum { WALK_RESTART = 2 };

FMT_STEP int walk(fm *f, rs **spare, char *f_dtyp, long *f_width, char *f_delim)
{
    fc *cf = f->cur_fc;
    if (cf == nullptr || f->cur_fcr == nullptr) return 0;
    if (same_again(f, cf)) return deliver(f, cf, f_dtyp, f_width, f_delim);

    if (cf->back == nullptr) {
        while (f->rs_hd != nullptr) drop_top(f, spare);
    }

    // Each turn of this loop either delivers an element or climbs out of at
    // least one group; the climb ends at the iteration root, where the next
    // turn delivers. The stack holds one count per group between the
    // iteration root and cf, so every step up has its count at the top.
    for (;;) {
        fc *root = f->cur_fcr;
        if (cf == root || cf->right != nullptr) {
            fc *n = (cf == root) ? cf : cf->right;
            if (!descend(f, spare, &n)) return 0;
            return deliver(f, n, f_dtyp, f_width, f_delim);
        }
        for (;;) {
            fc *p = cf;
            cf = cf->back;
            if (cf == nullptr) return 0; // climbed out of the tree: not a walk we started
            if (cf->left != p) {
                if (cf->right != p || cf == root) return 0; // links that do not form a tree
                continue; // previous member of the same group
            }
            // Group cf has been left at its end.
            if (f->rs_hd == nullptr) return 0;
            if (--f->rs_hd->rep_num > 0) {
                fc *n = cf->left;
                if (!descend(f, spare, &n)) return 0;
                return deliver(f, n, f_dtyp, f_width, f_delim);
            }
            if (cf == root && root->back == nullptr && root->cat_skip > 0) {
                // A concatenated field goes on from the start of its
                // formats: the caller skips one format for each label
                // read once.
                f->rs_hd->rep_num = count_of(cf);
                fc *n = cf->left;
                if (!descend(f, spare, &n)) return 0;
                f->cur_fc = n;
                return WALK_RESTART;
            }
            if (cf == root) {
                if (root->back == nullptr) f->cur_fcr = wrap_root(root);
                if (f->cur_fcr == cf) {
                    // The same group runs again (a repeating field's next
                    // row): its count is renewed in place of a pop and a
                    // push.
                    f->rs_hd->rep_num = count_of(cf);
                    fc *n = cf->left;
                    if (!descend(f, spare, &n)) return 0;
                    return deliver(f, n, f_dtyp, f_width, f_delim);
                }
                drop_top(f, spare);
                cf = f->cur_fcr;
                break;
            }
            drop_top(f, spare);
            if (cf->right != nullptr) break;
        }
    }
}

// Set while the skip of a concatenated field's repetition walks: a walk
// that comes to the end of the formats again then fails.
static int skipping = 0;

// The skip of a concatenated field's repetition: the walk stands on the
// first element; the element cat_skip - 1 further on is delivered. The
// skip holds fewer formats than one pass, so it never comes to their end
// again; a tree where it does is refused. Out of line, and by way of the
// iterator itself, so that the walk's steps stay inlined in one place.
__attribute__((noinline, cold)) static int restart(fm *f, char *f_dtyp, long *f_width, char *f_delim)
{
    long k = f->cur_fcr->cat_skip - 1;
    if (k == 0) return deliver(f, f->cur_fc, f_dtyp, f_width, f_delim);
    skipping = 1;
    int ok = 1;
    for (long i = 1; ok && i < k; ++i) ok = get123fmt_fm(f, nullptr, nullptr, nullptr);
    if (ok) ok = get123fmt_fm(f, f_dtyp, f_width, f_delim);
    skipping = 0;
    return ok;
}

int get123fmt_fm(fm *f, char *f_dtyp, long *f_width, char *f_delim)
{
    if (f == nullptr) return 0;
    rs *spare = nullptr;
    int ok = walk(f, &spare, f_dtyp, f_width, f_delim);
    if (spare != nullptr) mem123put(spare);
    if (ok == WALK_RESTART) ok = skipping ? 0 : restart(f, f_dtyp, f_width, f_delim);
    return ok;
}

int get123fmt(char *f_dtyp, long *f_width, char *f_delim) { return cur_fm != nullptr && get123fmt_fm(cur_fm, f_dtyp, f_width, f_delim); }
