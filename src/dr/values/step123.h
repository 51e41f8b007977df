/*
 * step123.h - the per-value steps of reading a data record field (not
 * public): the format iterator's walk, the cutting of one value where it
 * stands in the record's field area, and one step of a field's
 * decomposition. The decomposition into value lists (dec123run) and the
 * subfield view (dr/read/view123.cpp) both run these steps, so a value is cut
 * by one rule whichever reader asks; they are inline so that the view's loop
 * is one translation unit.
 *
 * Entry assumptions: f is a file opened for reading whose current field
 * (cur_dr) is described by cur_dd, and s was set up for that field by
 * load123part or load123cut; *in_str lies within [the field's start,
 * in_str_end]. A value is delivered as a pointer into the field area (or,
 * for a bit string, into the caller's scratch of GLB_STR_SIZE bytes) and a
 * length; nothing is allocated but the format iterator's repetition stack.
 */
#ifndef STEP123_H
#define STEP123_H

#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "base/cs123.h"
#include "dr/values/values123.h"

namespace f123step {

// The walk's steps are small and run for every value: they are kept inline.
#if defined(__GNUC__)
#define FMT_STEP inline __attribute__((always_inline))
#else
#define FMT_STEP inline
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
inline fc *wrap_root(fc *root)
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


} // namespace f123step

// The skip of a concatenated field's repetition (get123fmt.cpp), out of line.
int fmt123restart(fm *f, char *f_dtyp, long *f_width, char *f_delim);
extern int fmt123skipping;

// The next elementary format of the current field: get123fmt_fm's walk.
#define STEP123_INLINE inline __attribute__((always_inline))

STEP123_INLINE int fmt123next(fm *f, char *f_dtyp, long *f_width, char *f_delim)
{
    rs *spare = nullptr;
    int ok = f123step::walk(f, &spare, f_dtyp, f_width, f_delim);
    if (spare != nullptr) mem123put(spare);
    if (ok == f123step::WALK_RESTART) ok = fmt123skipping ? 0 : fmt123restart(f, f_dtyp, f_width, f_delim);
    return ok;
}

// The next elementary format of decomposition s: taken from what is known of
// the walk while it lasts, else by the walk.
STEP123_INLINE int dec123format(dr123dec *s, char *f_dtyp, long *f_width, char *f_delim)
{
    if (s->walk != nullptr) {
        if (s->walk_k < s->walk_n)
            return f123step::deliver(s->f, const_cast<fc *>(s->walk[s->walk_k++]), f_dtyp, f_width, f_delim);
        if (!dec123walksync(s)) return 0;
    }
    return fmt123next(s->f, f_dtyp, f_width, f_delim);
}

// One value of a decomposition: where its bytes are, how many of them the
// value list keeps (a fixed-width text keeps NUL bytes and what follows
// them), the length a reader delivers, the format element it was cut by,
// and whether it opens a new row.
struct dec123val {
    const char *p;
    long kept;
    long len;
    const fc *fmt;
    int new_row;
};

namespace f123step {

// Length of the text before its first NUL byte, within n bytes.
inline long text_len(const char *p, long n)
{
    if (n <= 0) return 0;
    // Most values are short: a loop costs less than the call.
    if (n <= 16) {
        for (long i = 0; i < n; ++i)
            if (p[i] == '\0') return i;
        return n;
    }
    const void *nul = std::memchr(p, '\0', static_cast<size_t>(n));
    return nul != nullptr ? static_cast<long>(static_cast<const char *>(nul) - p) : n;
}

// True when what remains of a field [p, fend) is only its terminator: one
// byte FT, or at lexical level 2 also FT and NUL.
inline bool only_terminator(const char *p, const char *fend, int lex2)
{
    long rem = fend - p;
    if (rem == 1) return p[0] == FT;
    return lex2 && rem == 2 && p[0] == FT && p[1] == '\0';
}

// Bytes of the field's final terminator at its end: FT, or at lexical level
// 2 the pair FT NUL; 0 when the field does not end with one.
inline long final_terminator(const char *cur, const char *fend, int lex2)
{
    long rem = fend - cur;
    if (lex2 && rem >= 2 && fend[-2] == FT && fend[-1] == '\0') return 2;
    return rem >= 1 && fend[-1] == FT ? 1 : 0;
}

// A fixed width in a file of nine-character field controls: the value is
// cut short before the final terminator when its width ends on it (and the
// field ends); beyond the field it fails.
inline int cut_fixed9(const char *cur, const char *fend, long width, int lex2, long *n, long *took, int *ended)
{
    long rem = fend - cur;
    if (width <= 0 || width > rem) return 0;
    long body = rem - final_terminator(cur, fend, lex2);
    if (width <= body) {
        *n = width;
        *took = width;
        return 1;
    }
    *n = body;
    *took = rem;
    *ended = 1;
    return 1;
}

// A delimited value in a file of nine-character field controls: up to the
// delimiter (UT when none is written) or a field terminator, whichever
// comes first, within the field.
inline int cut_delimited9(const char *cur, const char *fend, char delim, long *n, long *took)
{
    long rem = fend - cur;
    long i = scan123two(cur, rem, FT, delim != '\0' ? delim : UT, true);
    if (i >= rem) return 0;
    *n = i;
    *took = i + 1;
    return 1;
}

// A value of element e of a file with nine-character field controls, cut
// from [*in_str, fend), the rest of the field by its directory length:
// binary forms (W bytes, any byte is data), fixed widths (cut short, ending
// the field, when they end on its final terminator), delimited values (at
// lexical level 2, A values end at a two-byte terminator). *ended is set
// when the value took the field's final terminator. 0 when it fails.
STEP123_INLINE int cut9(fm *f, const fc *e, char d_type, long fwidth, char delim, char **in_str, char *fend, int lex2,
                const char *nul_end, dec123val *v, int *ended)
{
    char *cur = *in_str;
    *ended = 0;
    if (cur >= fend) return 0;
    f->bit_cnt = 0;
    long n = 0, took = 0;
    const bool text2 = lex2 && d_type == 'A';
    if (e->bf_form != 0 || fwidth > 0) {
        if (!cut_fixed9(cur, fend, fwidth, lex2, &n, &took, ended)) return 0;
    } else if (text2) {
        size_t len = 0, term = 0;
        int dl = delim != '\0' ? static_cast<unsigned char>(delim) : -1;
        if (!cs123end2(cur, static_cast<size_t>(fend - cur), dl, &len, &term)) return 0;
        n = static_cast<long>(len);
        took = static_cast<long>(len + term);
    } else if (!cut_delimited9(cur, fend, delim, &n, &took)) {
        return 0;
    }
    *in_str = cur + took;
    // Binary forms and UCS-2 text deliver every byte; other text ends at its
    // first NUL, as in any file.
    v->p = cur;
    v->kept = n;
    v->len = (e->bf_form == 0 && !text2 && cur + n > nul_end) ? text_len(cur, n) : n;
    v->fmt = e;
    return 1;
}

// Kinds of a value cut by cut_value, for the end-of-field tests.
enum { FV_DELIM = 0, FV_FIXED = 1, FV_BITS = 2 };

// The next value of a formatted field: takes the next format from the
// iterator and cuts the value at the cursor. field_end stands just behind
// the field's last byte by its directory length (at most in_str_end):
// fixed-width text is cut within it. *ended is set when the value carried
// or consumed the field terminator; *kind tells the end tests what was cut.
// fc9 is 0 for a file of six-character field controls (or none), else 1, or
// 2 for a field whose A subfields have two-byte terminators: the value is
// then cut as cut9 does, except a bit string, cut as in any file within
// in_str_end, the field's end. A bit string is assembled in scratch
// (GLB_STR_SIZE bytes); every other value stays where it is. Values longer
// than GLB_STR_SIZE fail, as they always have. 0 on failure.
STEP123_INLINE int cut_value(dr123dec *s, char **in_str, char *in_str_end, char *field_end, int comprssd, int fc9,
                             char *scratch, const char *nul_end, dec123val *v, int *ended, int *kind)
{
    fm *f = s->f;
    char d_type = 0, delim = 0;
    long fwidth = 0;
    if (!dec123format(s, &d_type, &fwidth, &delim)) return 0;
    if (fc9 && (d_type != 'B' || f->cur_fc->bf_form != 0)) {
        *kind = FV_FIXED;
        return cut9(f, f->cur_fc, d_type, fwidth, delim, in_str, field_end, fc9 == 2, nul_end, v, ended);
    }
    char *before = *in_str;
    *ended = 0;
    v->fmt = f->cur_fc;
    if (d_type == 'B') {
        *kind = FV_BITS;
        // A bit string of whole bytes that begins on a byte boundary is its
        // bytes as they stand: it is delivered in place, not assembled.
        if (fwidth > 0 && (fwidth & 7) == 0 && (!comprssd || f->bit_cnt == 0)) {
            const long q = fwidth >> 3;
            if (q < GLB_STR_SIZE && in_str_end - before >= q) {
                *in_str = before + q;
                v->p = before;
                v->kept = q;
                v->len = q;
                return 1;
            }
        }
        long width = fwidth;
        if (!get123dval_fm(f, in_str, in_str_end, d_type, &width, delim, comprssd, scratch, GLB_STR_SIZE)) return 0;
        // The reader hands out as many bytes as the format (or the value's
        // own prefix) says; a value shorter than that is refused here so
        // that no read can pass the end of its copy.
        long expect = fwidth > 0 ? bits123bytes(fwidth) : b123len(scratch);
        if (width != expect) return 0;
        v->p = scratch;
        v->kept = width;
        v->len = width;
        return 1;
    }
    // Text values start on a byte boundary: bits left over in a partly
    // used byte are dropped.
    f->bit_cnt = 0;
    long cut;
    if (fwidth > 0) {
        // A fixed-width text is cut from the field's own bytes: its
        // directory length says where the field's terminator stands. A
        // terminator byte before the field's last byte is data of the value
        // that covers it (image pixels take any value); one at the field's
        // last byte in the value's last position ends the value and the
        // field.
        *kind = FV_FIXED;
        long avail = field_end > before ? static_cast<long>(field_end - before) : 0;
        if (avail < fwidth) return 0;
        cut = fwidth;
        if (fwidth == avail && before[fwidth - 1] == FT) {
            cut = fwidth - 1;
            *ended = 1;
        }
        if (cut >= GLB_STR_SIZE) return 0;
        *in_str = before + fwidth;
    } else {
        // A delimited text: up to the delimiter (UT when none is written),
        // which is consumed and dropped, or the field terminator, consumed
        // too, whichever comes first. NUL bytes are data, so only the end of
        // the area bounds the search.
        *kind = FV_DELIM;
        const char d = delim != '\0' ? delim : UT;
        long limit = in_str_end > before ? static_cast<long>(in_str_end - before) : 0;
        if (limit > GLB_STR_SIZE) limit = GLB_STR_SIZE;
        long i = scan123two(before, limit, FT, d, true);
        if (i >= limit) return 0;
        if (before[i] != d && i + 1 >= GLB_STR_SIZE) return 0;
        // The value ends at the field when it took the terminator, as its
        // own delimiter or in place of one; reading on would take the next
        // field's bytes for this field's values.
        *ended = before[i] == FT ? 1 : 0;
        cut = i;
        *in_str = before + i + 1;
    }
    // The value delivered is the text cut up to its first NUL (a data byte
    // the reader does not deliver); a fixed-width value keeps all its bytes,
    // so that a NUL inside it and the bytes behind it are written back as
    // they were read.
    long n = before + cut <= nul_end ? cut : text_len(before, cut);
    v->p = before;
    v->kept = fwidth > 0 ? cut : n;
    v->len = n;
    return 1;
}

// One step of a decomposition that is not of formatted values: unformatted
// rows, the whole field, the empty value a field owes, or none.
STEP123_INLINE int step_other(dr123dec *s, dec123val *v)
{
    if (s->kind == DEC_ROWS) {
        const char *text = s->text;
        const long n = s->n;
        long i = s->i;
        while (i < n && (text[i] == UT || text[i] == FT)) ++i;
        if (i >= n) {
            s->i = i;
            s->kind = DEC_DONE;
            return -1;
        }
        long start = i;
        while (i < n && text[i] != UT && text[i] != FT) ++i;
        v->new_row = (s->made == 0 || s->in_row >= s->pdm) ? 1 : 0;
        if (v->new_row) s->in_row = 0;
        // The reader delivers a text up to its first NUL; the writer keeps
        // every byte.
        v->p = text + start;
        v->kept = i - start;
        v->len = text + i <= s->nul_end ? i - start : text_len(v->p, i - start);
        v->fmt = nullptr;
        ++s->in_row;
        ++s->made;
        // Done once nothing but terminators is left.
        long j = i;
        while (j < n && (text[j] == UT || text[j] == FT)) ++j;
        s->i = i;
        if (j >= n) {
            s->i = j;
            s->kind = DEC_DONE;
        }
        return 1;
    }
    if (s->kind == DEC_WHOLE) {
        // The whole field as one value: its bytes without the terminator, up
        // to a NUL byte.
        v->p = s->text;
        v->len = s->n > 0 && s->text + s->n <= s->nul_end ? s->n : text_len(s->text, s->n);
        v->kept = v->len;
        v->fmt = nullptr;
        v->new_row = 1;
        ++s->made;
        s->kind = DEC_DONE;
        return 1;
    }
    if (s->kind != DEC_PEND) return -1;
    // The empty value a terminator behind a delimiter owes a row left open;
    // the field ends with it.
    v->p = nullptr;
    v->kept = 0;
    v->len = 0;
    v->fmt = s->pend;
    v->new_row = 0;
    ++s->made;
    s->pend = nullptr;
    s->kind = DEC_DONE;
    return 1;
}

} // namespace f123step

// One step of decomposition s: the next value of its field into *v. 1 when
// a value was cut (s->kind becomes DEC_DONE when it was the field's last),
// -1 when the field has no more values (s->kind is DEC_DONE), 0 when the
// value fails. scratch holds a bit string (GLB_STR_SIZE bytes).
STEP123_INLINE int dec123step(dr123dec *s, char **in_str, char *in_str_end, char *scratch, dec123val *v)
{
    using namespace f123step;
    // Formatted values are the most: their kind is asked first.
    if (s->kind != DEC_FV) return step_other(s, v);
    // A file with nine-character field controls: every value is cut from
    // the field's own bytes.
    const int fc9 = s->fc9 ? (s->lex2 ? 2 : 1) : 0;
    if (fc9) {
        in_str_end = s->fend;
        if (s->made == 0 && only_terminator(*in_str, s->fend, s->lex2)) {
            // A field that holds only its terminator has one empty value,
            // labelled and formatted by the first label and format.
            if (!dec123format(s, nullptr, nullptr, nullptr)) return 0;
            v->p = nullptr;
            v->kept = 0;
            v->len = 0;
            v->fmt = s->f->cur_fc;
            v->new_row = 1;
            ++s->made;
            *in_str = s->fend;
            s->kind = DEC_DONE;
            return 1;
        }
    }
    // The field's bytes by its directory length, within the area.
    long room = in_str_end - s->start;
    char *field_end = s->start + (s->fld_len < room ? s->fld_len : room);
    int kind = FV_DELIM;
    int ended = 0;
    v->new_row = (!s->vector && s->k == 0) ? 1 : 0;
    if (!cut_value(s, in_str, in_str_end, field_end, s->comprssd, fc9, scratch, s->nul_end, v, &ended, &kind))
        return 0;
    ++s->made;
    if (fc9) {
        // The field's values end when nothing but its terminator is left
        // (after any value, at any place in a row), or when a value took it;
        // the next field begins where this one ends by its directory length.
        if (ended || *in_str >= field_end || only_terminator(*in_str, field_end, s->lex2)) {
            char *at = *in_str;
            *in_str = field_end;
            s->kind = DEC_DONE;
            if (!ended && at < field_end && !dec123endut9(s, v->fmt, at)) return 0;
            return 1;
        }
    } else if (!ended) {
        // Every value takes at least one bit of the data or fails, so the
        // rows end with the field area at the latest.
        if (*in_str >= in_str_end || *in_str == field_end) {
            // The area, or the field's bytes by its directory, are used up
            // without a terminator.
            ended = 1;
        } else if ((*in_str - s->start) + 1 == s->fld_len) {
            // Only the field's last byte can be its terminator: a bit
            // string's bytes, an image's pixels may take any value.
            int last_of_row = s->vector || s->k == s->pdm - 1;
            if (kind == FV_BITS && last_of_row) {
                ended = 1;
                ++*in_str;
            } else if (kind == FV_FIXED && last_of_row && **in_str == FT) {
                ended = 1;
                ++*in_str;
            } else if (kind == FV_DELIM && **in_str == FT) {
                // A delimited value ended by its own delimiter with only the
                // field's terminator behind it (UT FT).
                ended = 1;
                ++*in_str;
                s->kind = DEC_DONE;
                return dec123endut(s, 0);
            }
        }
    }
    if (ended) {
        s->kind = DEC_DONE;
        return 1;
    }
    s->k = (!s->vector && s->k + 1 < s->pdm) ? s->k + 1 : 0;
    return 1;
}

#endif
