// Cuts the values of one field into its value list, a number of values at a
// time: formatted values by walking the format tree, unformatted text by its
// unit terminators, each by the steps of step123.h. Whole-field
// decompositions run it without a limit.
#include <cstring>

#include "dr/values/step123.h"
#include "dr/values/values123.h"
#include "base/mem123.h"
#include "files/files123.h"

namespace {

int new_list(dr123dec *s)
{
    dr *d = s->f->cur_dr;
    d->values = del123drvals(d->values);
    dv *head = static_cast<dv *>(mem123get(sizeof(dv)));
    if (head == nullptr) return 0;
    d->values = head;
    s->head = head;
    return 1;
}

// A decomposition that makes no list (the view's) skips the call.
inline int fresh_list(dr123dec *s) { return s->nolist ? 1 : new_list(s); }

void leave_cursors(const dr123dec *s)
{
    if (s->nolist) return;
    s->f->cur_dv = s->tail;
    s->f->row_dvh = s->row;
}

// Sets up s afresh for field f->cur_dr, keeping whether it makes a list.
void start(dr123dec *s, fm *f)
{
    const int nolist = s->nolist;
    *s = dr123dec{};
    s->f = f;
    s->nolist = nolist;
    s->check_only = nolist;
}

} // namespace

__attribute__((noinline, cold)) int dec123endut(dr123dec *s, int fc9)
{
    if (row123full(s->desc, fc9 != 0, s->made)) return 1;
    char d_type = 0, delim = 0;
    long width = 0;
    fm *f = s->f;
    if (!dec123format(s, &d_type, &width, &delim)) return 0;
    if (d_type == 'B' || width > 0 || (fc9 && f->cur_fc->bf_form != 0)) return 1;
    s->pend = f->cur_fc;
    s->kind = DEC_PEND;
    return 1;
}

__attribute__((noinline, cold)) int dec123walksync(dr123dec *s)
{
    fm *f = s->f;
    const long k = s->walk_k;
    s->walk = nullptr;
    if (k == s->walk_n && s->walk_depth >= 0) {
        // All were taken: the walk's state after them is known.
        f->rs_hd = del123rs(f->rs_hd);
        f->cur_fcr = s->walk_fcr;
        for (long i = s->walk_depth; i-- > 0;)
            if (!push123rs_fm(f, s->walk_counts[i])) return 0;
        return 1;
    }
    f->cur_fc = s->walk_root;
    f->cur_fcr = s->walk_root;
    for (long i = 0; i < k; ++i)
        if (!fmt123next(f, nullptr, nullptr, nullptr)) return 0;
    return 1;
}

__attribute__((noinline, cold)) int dec123endut9(dr123dec *s, const fc *e, const char *at)
{
    if (e == nullptr || e->d_type == 'B' || e->width > 0 || e->bf_form != 0) return 1;
    const char *term = at - (s->lex2 && e->d_type == 'A' ? 2 : 1);
    if (term < s->start || *term == FT) return 1;
    return dec123endut(s, 1);
}

int dec123fv(dr123dec *s, fm *f, char *start_at, long prim_dms, long fld_len, int comprssd, int vector)
{
    start(s, f);
    if (prim_dms <= 0) return 0;
    if (!fresh_list(s)) return 0;
    s->kind = DEC_FV;
    s->start = start_at;
    s->pdm = prim_dms;
    s->fld_len = fld_len;
    s->comprssd = comprssd;
    s->vector = vector;
    s->desc = f->cur_dd;
    return 1;
}

int dec123fv9(dr123dec *s, fm *f, char *start_at, long prim_dms, long fd_len, int comprssd, int vector, int lex2)
{
    if (!dec123fv(s, f, start_at, prim_dms, fd_len, comprssd, vector)) return 0;
    s->fc9 = 1;
    s->lex2 = lex2;
    s->fend = start_at + fd_len;
    return 1;
}

int dec123rows(dr123dec *s, fm *f, const char *text, long n, long prim_dms)
{
    start(s, f);
    if (!fresh_list(s)) return 0;
    s->kind = DEC_ROWS;
    s->text = text;
    s->n = n;
    s->pdm = prim_dms;
    return 1;
}

int dec123whole(dr123dec *s, fm *f, const char *text, long n)
{
    start(s, f);
    if (!fresh_list(s)) return 0;
    s->kind = DEC_WHOLE;
    s->text = text;
    s->n = n;
    return 1;
}

int dec123none(dr123dec *s, fm *f)
{
    start(s, f);
    return fresh_list(s);
}

int dec123run(dr123dec *s, char **in_str, char *in_str_end, long budget)
{
    if (s->kind == DEC_DONE) return 1;
    // Unformatted text has no value that could fail.
    if (s->check_only && (s->kind == DEC_ROWS || s->kind == DEC_WHOLE)) {
        s->kind = DEC_DONE;
        return 1;
    }
    int ok = 1;
    for (long made = 0; ok && made < budget && s->kind != DEC_DONE; ++made) {
        dec123val v;
        int r = dec123step(s, in_str, in_str_end, glb_str, &v);
        if (r < 0) break;
        if (r == 0) {
            ok = 0;
            break;
        }
        if (!s->check_only &&
            !dv123add(s->head, &s->row, &s->tail, v.new_row, v.kept > 0 ? v.p : nullptr, v.kept, v.fmt, v.len))
            ok = 0;
    }
    leave_cursors(s);
    return ok;
}
