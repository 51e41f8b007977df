// The subfield reader's windows: a record whose fields hold more values than
// one window is decomposed as the reader walks it, a window of values at a
// time, with the values already delivered released before the next window is
// made. Memory then follows the window and the record's bytes, not the number
// of values in a field.
#include <climits>

#include "dr/record/record123.h"
#include "files/files123.h"
#include "ddr/ddr123.h"
#include "base/mem123.h"

long dr123_window = 8192;

struct dr123win {
    fm *f;
    char *area;      // the record's field area (owned)
    char *cursor;    // where the decomposition goes on
    char *end;
    dr *d;           // the field being decomposed (mid) or the next to start; null when all are done
    int mid;         // d's decomposition is part-done, in s
    dr123dec s;
    dr *first;       // the first field decomposed window by window
    dr *unreleased;  // the first of those fields whose values are still kept
    // The format iterator's state of the decomposition, kept apart from
    // the reader's cursors between windows.
    rs *stack;
    fc *fc_cur, *fc_root;
    long bit_cnt;
    char bit_bin;
    dr123win *next;
};

namespace {

dr123win *wins = nullptr;

// The cursors of f that a decomposition moves, saved around a window.
struct Cursors {
    dr *cur_dr;
    dd *cur_dd;
    dm *cur_dm;
    dv *cur_dv, *row_dvh;
    fc *cur_fc, *cur_fcr;
    lp *cur_lp;
    sl *cur_sl;
    rs *rs_hd;
    long bit_cnt;
    char bit_bin;
};

Cursors save(const fm *f)
{
    return Cursors{f->cur_dr, f->cur_dd, f->cur_dm, f->cur_dv, f->row_dvh, f->cur_fc,
                   f->cur_fcr, f->cur_lp, f->cur_sl, f->rs_hd, f->bit_cnt, f->bit_bin};
}

void restore(fm *f, const Cursors &c)
{
    f->cur_dr = c.cur_dr;
    f->cur_dd = c.cur_dd;
    f->cur_dm = c.cur_dm;
    f->cur_dv = c.cur_dv;
    f->row_dvh = c.row_dvh;
    f->cur_fc = c.cur_fc;
    f->cur_fcr = c.cur_fcr;
    f->cur_lp = c.cur_lp;
    f->cur_sl = c.cur_sl;
    f->rs_hd = c.rs_hd;
    f->bit_cnt = c.bit_cnt;
    f->bit_bin = c.bit_bin;
}

void enter(dr123win *w)
{
    fm *f = w->f;
    f->rs_hd = w->stack;
    f->cur_fc = w->fc_cur;
    f->cur_fcr = w->fc_root;
    f->bit_cnt = w->bit_cnt;
    f->bit_bin = w->bit_bin;
    f->cur_dr = w->d;
}

void leave(dr123win *w)
{
    fm *f = w->f;
    w->stack = f->rs_hd;
    w->fc_cur = f->cur_fc;
    w->fc_root = f->cur_fcr;
    w->bit_cnt = f->bit_cnt;
    w->bit_bin = f->bit_bin;
}

// After field d is done: on to the next one, not yet started.
void field_done(dr123win *w)
{
    w->mid = 0;
    w->d = w->d->next;
}

// Runs the window's decomposition: starts field w->d when it is not yet
// started, then makes at most `budget` values of it.
int run(dr123win *w, long budget)
{
    fm *f = w->f;
    Cursors c = save(f);
    enter(w);
    int ok = 1;
    if (!w->mid) {
        dr *d = w->d;
        f->bit_cnt = 0;
        ok = ret123match_fm(f, d->tag) && load123part(f, &w->cursor, w->end, 1, &w->s);
        w->mid = ok;
    }
    if (ok) ok = dec123run(&w->s, &w->cursor, w->end, budget);
    leave(w);
    // A description made current by the decomposition is not the reader's.
    restore(f, c);
    if (ok && w->s.kind == DEC_DONE) field_done(w);
    return ok;
}

// Releases the values and dimensions of field e alone.
void release_field(dr *e)
{
    dr *next = e->next;
    e->next = nullptr;
    del123drflds(e, 0);
    e->next = next;
}

// Releases every value of d but `keep`, which stays as the only one.
void release_before(dr *d, dv *keep)
{
    dv *head = d->values;
    dv *row = head->nxt_vset;
    while (row != nullptr) {
        dv *next_row = row->nxt_vset;
        for (dv *v = row; v != nullptr;) {
            dv *n = v->nxt_val;
            if (v != keep) {
                dv123free(v);
            } else {
                v->nxt_vset = nullptr;
                v->nxt_val = nullptr;
            }
            v = n;
        }
        row = next_row;
    }
    head->nxt_vset = keep;
}

// The window of f, or null.
dr123win *dr123winof(const fm *f)
{
    for (dr123win *w = wins; w != nullptr; w = w->next) {
        if (w->f == f) return w;
    }
    return nullptr;
}

} // namespace

int dr123winmake(fm *f, char *area, char *cursor, char *end, dr *d, const dr123dec *s)
{
    dr123windrop(f);
    dr123win *w = static_cast<dr123win *>(mem123get(sizeof(dr123win)));
    if (w == nullptr) {
        mem123put(area);
        return 0;
    }
    w->f = f;
    w->area = area;
    w->cursor = cursor;
    w->end = end;
    w->d = d;
    w->mid = s != nullptr;
    if (s != nullptr) w->s = *s;
    w->first = d;
    w->unreleased = d;
    leave(w);
    f->rs_hd = nullptr;
    w->next = wins;
    wins = w;
    return 1;
}

int dr123wincheck(fm *f)
{
    dr123win *w = dr123winof(f);
    if (w == nullptr) return 0;
    // A copy of the repetition stack, in the same order.
    rs *copy = nullptr;
    rs **link = &copy;
    for (const rs *r = w->stack; r != nullptr; r = r->nxt) {
        rs *n = static_cast<rs *>(mem123get(sizeof(rs)));
        if (n == nullptr) {
            del123rs(copy);
            return 0;
        }
        n->rep_num = r->rep_num;
        *link = n;
        link = &n->nxt;
    }
    Cursors c = save(f);
    enter(w);
    f->rs_hd = copy;
    dr123dec s = w->s;
    s.check_only = 1;
    char *cursor = w->cursor;
    int ok = 1;
    if (w->mid) ok = ret123match_fm(f, w->d->tag) && dec123run(&s, &cursor, w->end, LONG_MAX);
    dr *rest = w->mid ? w->d->next : w->d;
    for (dr *d = rest; ok && d != nullptr; d = d->next) {
        f->cur_dr = d;
        f->bit_cnt = 0;
        ok = ret123match_fm(f, d->tag) && load123part(f, &cursor, w->end, 1, &s);
        if (ok) {
            s.check_only = 1;
            ok = dec123run(&s, &cursor, w->end, LONG_MAX);
        }
    }
    // The fields behind the window are decomposed again when the reader
    // reaches them; what the check left of them goes.
    del123drflds(rest, 0);
    f->rs_hd = del123rs(f->rs_hd);
    restore(f, c);
    return ok;
}

int dr123winfield(fm *f, dr *d)
{
    if (wins == nullptr) return 1;
    dr123win *w = dr123winof(f);
    if (w == nullptr || w->mid || w->d != d) return 1;
    // The fields of the window delivered before d go: the reader does not
    // come back to them, and a record of many fields would otherwise keep
    // them all.
    for (dr *e = w->unreleased; e != nullptr && e != d; e = e->next) release_field(e);
    w->unreleased = d;
    return run(w, dr123_window);
}

int dr123winmore(fm *f, dr *d)
{
    if (wins == nullptr) return 1;
    dr123win *w = dr123winof(f);
    if (w == nullptr || !w->mid || w->d != d) return 1;
    dv *keep = f->cur_dv;
    if (keep == nullptr || d->values == nullptr) return 0;
    release_before(d, keep);
    f->row_dvh = keep;
    w->s.row = keep;
    w->s.tail = keep;
    return run(w, dr123_window);
}

int dr123wincomplete(fm *f)
{
    if (wins == nullptr) return 1;
    dr123win *w = dr123winof(f);
    if (w == nullptr) return 1;
    while (w->d != nullptr) {
        if (!run(w, LONG_MAX)) return 0;
    }
    return 1;
}

int dr123winpartial(const fm *f, const dr *d)
{
    if (wins == nullptr || d == nullptr) return 0;
    const dr123win *w = dr123winof(f);
    if (w == nullptr) return 0;
    for (const dr *e = w->first; e != nullptr; e = e->next) {
        if (e == d) return 1;
    }
    return 0;
}

void dr123windrop(fm *f)
{
    for (dr123win **p = &wins; *p != nullptr; p = &(*p)->next) {
        dr123win *w = *p;
        if (w->f != f) continue;
        *p = w->next;
        mem123put(w->area);
        del123rs(w->stack);
        mem123put(w);
        return;
    }
}
