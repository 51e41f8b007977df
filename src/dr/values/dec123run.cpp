// Cuts the values of one field into its value list, a number of values at a
// time: formatted values by walking the format tree, unformatted text by its
// unit terminators. Whole-field decompositions run it without a limit; the
// subfield reader runs it a window at a time.
#include <cstring>

#include "dr/values/values123.h"
#include "base/mem123.h"

namespace {

int fresh_list(dr123dec *s)
{
    dr *d = s->f->cur_dr;
    d->values = del123drvals(d->values);
    dv *head = static_cast<dv *>(mem123get(sizeof(dv)));
    if (head == nullptr) return 0;
    d->values = head;
    s->head = head;
    return 1;
}

void leave_cursors(const dr123dec *s)
{
    s->f->cur_dv = s->tail;
    s->f->row_dvh = s->row;
}

// A field of a file with nine-character field controls that holds only its
// terminator has one empty value, labelled and formatted by the first label
// and format.
__attribute__((noinline, cold)) int empty_field9(dr123dec *s, char **in_str)
{
    if (!get123fmt_fm(s->f, nullptr, nullptr, nullptr)) return 0;
    if (!s->check_only && !dv123add(s->head, &s->row, &s->tail, 1, nullptr, 0, s->f->cur_fc, 0)) return 0;
    ++s->made;
    *in_str = s->fend;
    s->kind = DEC_DONE;
    return 1;
}

// True when what remains of a field [p, fend) is only its terminator: one
// byte FT, or at lexical level 2 also FT and NUL.
inline bool only_terminator(const char *p, const char *fend, int lex2)
{
    long rem = fend - p;
    if (rem == 1) return p[0] == FT;
    return lex2 && rem == 2 && p[0] == FT && p[1] == '\0';
}

// A delimited value ended by its delimiter with only the field's terminator
// behind it ends the field when it completes a row of the field's labels;
// otherwise the terminator ends one more value, empty, when the next format
// is delimited text (a fixed width or a binary value is not tried there),
// and the field then ends. 0 when no memory, or no format can be had.
__attribute__((noinline, cold)) int empty_last(dr123dec *s, int fc9)
{
    if (row123full(s->desc, fc9 != 0, s->made)) return 1;
    char d_type = 0, delim = 0;
    long width = 0;
    fm *f = s->f;
    if (!get123fmt_fm(f, &d_type, &width, &delim)) return 0;
    if (d_type == 'B' || width > 0 || (fc9 && f->cur_fc->bf_form != 0)) return 1;
    if (!s->check_only && !dv123add(s->head, &s->row, &s->tail, 0, nullptr, 0, f->cur_fc, 0)) return 0;
    ++s->made;
    return 1;
}

// The same in a file of nine-character field controls, where only the
// field's terminator is left at `at`: when the value just cut (by the format
// at hand) was delimited text ended by its delimiter rather than by a
// terminator byte inside the field (one byte before `at`, or a two-byte
// unit of UCS-2 text).
__attribute__((noinline, cold)) int empty_last9(dr123dec *s, const char *at)
{
    const fc *e = s->f->cur_fc;
    if (e == nullptr || e->d_type == 'B' || e->width > 0 || e->bf_form != 0) return 1;
    const char *term = at - (s->lex2 && e->d_type == 'A' ? 2 : 1);
    if (term < s->start || *term == FT) return 1;
    return empty_last(s, s->lex2 ? 2 : 1);
}

int run_fv(dr123dec *s, char **in_str, char *in_str_end, long budget)
{
    // A file with nine-character field controls: every value is cut from
    // the field's own bytes.
    const int fc9 = s->fc9 ? (s->lex2 ? 2 : 1) : 0;
    if (fc9) {
        in_str_end = s->fend;
        if (s->made == 0 && only_terminator(*in_str, s->fend, s->lex2)) return empty_field9(s, in_str);
    }
    // The field's bytes by its directory length, within the area.
    long room = in_str_end - s->start;
    char *field_end = s->start + (s->fld_len < room ? s->fld_len : room);
    for (long made = 0; made < budget; ++made) {
        int kind = FV_DELIM;
        int ended = 0;
        int new_row = (!s->vector && s->k == 0) ? 1 : 0;
        if (!fv123cut(s->f, in_str, in_str_end, field_end, s->comprssd, s->check_only ? nullptr : s->head, &s->row,
                      &s->tail, new_row, &ended, &kind, fc9))
            return 0;
        ++s->made;
        if (fc9) {
            // The field's values end when nothing but its terminator is
            // left (after any value, at any place in a row), or when a value
            // took it; the next field begins where this one ends by its
            // directory length.
            if (ended || *in_str >= field_end || only_terminator(*in_str, field_end, s->lex2)) {
                if (!ended && *in_str < field_end && !empty_last9(s, *in_str)) return 0;
                *in_str = field_end;
                s->kind = DEC_DONE;
                return 1;
            }
        } else if (!ended) {
            // Every value takes at least one bit of the data or fails, so the
            // rows end with the field area at the latest.
            int last_of_row = s->vector || s->k == s->pdm - 1;
            // Only the field's last byte can be its terminator: a bit
            // string's bytes, an image's pixels may take any value.
            int on_last = (*in_str - s->start) + 1 == s->fld_len;
            if (*in_str >= in_str_end || *in_str == field_end) {
                // The area, or the field's bytes by its directory, are used
                // up without a terminator.
                ended = 1;
            } else if (kind == FV_BITS && last_of_row && on_last) {
                ended = 1;
                ++*in_str;
            } else if (kind == FV_FIXED && last_of_row && on_last && **in_str == FT) {
                ended = 1;
                ++*in_str;
            } else if (kind == FV_DELIM && on_last && **in_str == FT) {
                // A delimited value ended by its own delimiter with only the
                // field's terminator behind it (UT FT).
                ended = 1;
                ++*in_str;
                if (!empty_last(s, 0)) return 0;
            }
        }
        if (ended) {
            s->kind = DEC_DONE;
            return 1;
        }
        s->k = (!s->vector && s->k + 1 < s->pdm) ? s->k + 1 : 0;
    }
    return 1;
}

int run_rows(dr123dec *s, long budget)
{
    if (s->check_only) {
        // Unformatted text has no value that could fail.
        s->i = s->n;
        s->kind = DEC_DONE;
        return 1;
    }
    const char *text = s->text;
    const long n = s->n;
    long i = s->i;
    int ok = 1;
    for (long made = 0; ok && made < budget; ++made) {
        while (i < n && (text[i] == UT || text[i] == FT)) ++i;
        if (i >= n) break;
        long start = i;
        while (i < n && text[i] != UT && text[i] != FT) ++i;
        int new_row = (s->row == nullptr || s->in_row >= s->pdm) ? 1 : 0;
        if (new_row) s->in_row = 0;
        // The reader delivers a text up to its first NUL; the writer keeps
        // every byte.
        const char *v = text + start;
        const char *nul = static_cast<const char *>(std::memchr(v, '\0', static_cast<size_t>(i - start)));
        long len = nul != nullptr ? static_cast<long>(nul - v) : i - start;
        ok = dv123add(s->head, &s->row, &s->tail, new_row, v, i - start, nullptr, len);
        ++s->in_row;
        ++s->made;
    }
    s->i = i;
    if (ok) {
        // Done once nothing but terminators is left.
        while (i < n && (text[i] == UT || text[i] == FT)) ++i;
        if (i >= n) s->kind = DEC_DONE;
    }
    return ok;
}

} // namespace

int dec123fv(dr123dec *s, fm *f, char *start, long prim_dms, long fld_len, int comprssd, int vector)
{
    *s = dr123dec{};
    s->f = f;
    if (prim_dms <= 0) return 0;
    if (!fresh_list(s)) return 0;
    s->kind = DEC_FV;
    s->start = start;
    s->pdm = prim_dms;
    s->fld_len = fld_len;
    s->comprssd = comprssd;
    s->vector = vector;
    s->desc = f->cur_dd;
    return 1;
}

int dec123fv9(dr123dec *s, fm *f, char *start, long prim_dms, long fd_len, int comprssd, int vector, int lex2)
{
    if (!dec123fv(s, f, start, prim_dms, fd_len, comprssd, vector)) return 0;
    s->fc9 = 1;
    s->lex2 = lex2;
    s->fend = start + fd_len;
    return 1;
}

int dec123rows(dr123dec *s, fm *f, const char *text, long n, long prim_dms)
{
    *s = dr123dec{};
    s->f = f;
    if (!fresh_list(s)) return 0;
    s->kind = DEC_ROWS;
    s->text = text;
    s->n = n;
    s->pdm = prim_dms;
    return 1;
}

int dec123run(dr123dec *s, char **in_str, char *in_str_end, long budget)
{
    if (s->kind == DEC_DONE) return 1;
    int ok = 1;
    if (s->kind == DEC_FV) ok = run_fv(s, in_str, in_str_end, budget);
    else if (s->kind == DEC_ROWS) ok = run_rows(s, budget);
    leave_cursors(s);
    return ok;
}
