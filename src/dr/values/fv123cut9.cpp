// Cuts the next value of a formatted field of a file with nine-character
// field controls from the field's own bytes and appends it to the field's
// value list; tells the caller whether the value took the field's final
// terminator.
#include <cstring>

#include "dr/values/values123.h"
#include "base/util123.h"
#include "conv123.h"

namespace {

// Bytes of the field's final terminator at its end: FT, or at lexical level
// 2 the pair FT NUL; 0 when the field does not end with one.
long final_terminator(const char *cur, const char *fend, int lex2)
{
    long rem = fend - cur;
    if (lex2 && rem >= 2 && fend[-2] == FT && fend[-1] == '\0') return 2;
    return rem >= 1 && fend[-1] == FT ? 1 : 0;
}

// A fixed width: the value is cut short before the final terminator when
// its width ends on it (and the field ends); beyond the field it fails.
int cut_fixed(const char *cur, const char *fend, long width, int lex2, long *n, long *took, int *ended)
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

// A delimited value: up to the delimiter (UT when none is written) or a
// field terminator, whichever comes first, within the field.
int cut_delimited(const char *cur, const char *fend, char delim, long *n, long *took)
{
    long rem = fend - cur;
    char d = delim != '\0' ? delim : UT;
    for (long i = 0; i < rem; ++i) {
        if (cur[i] == d || cur[i] == FT) {
            *n = i;
            *took = i + 1;
            return 1;
        }
    }
    return 0;
}

} // namespace

__attribute__((noinline)) int fv123cut9(fm *f, const fc *e, char d_type, long fwidth, char delim, char **in_str,
                                        char *fend, int lex2, dv *head, dv **row, dv **tail, int new_row, int *ended)
{
    char *cur = *in_str;
    *ended = 0;
    if (cur >= fend) return 0;
    f->bit_cnt = 0;

    long n = 0, took = 0;
    const bool text2 = lex2 && d_type == 'A';
    if (e->bf_form != 0 || fwidth > 0) {
        if (!cut_fixed(cur, fend, fwidth, lex2, &n, &took, ended)) return 0;
    } else if (text2) {
        size_t len = 0, term = 0;
        int dl = delim != '\0' ? static_cast<unsigned char>(delim) : -1;
        if (!cs123end2(cur, static_cast<size_t>(fend - cur), dl, &len, &term)) return 0;
        n = static_cast<long>(len);
        took = static_cast<long>(len + term);
    } else if (!cut_delimited(cur, fend, delim, &n, &took)) {
        return 0;
    }
    *in_str = cur + took;
    if (head == nullptr) return 1; // checked only
    // Binary forms and UCS-2 text deliver every byte; other text ends at its
    // first NUL, as in any file.
    long len = n;
    if (e->bf_form == 0 && !text2) {
        const char *nul = static_cast<const char *>(std::memchr(cur, '\0', static_cast<size_t>(n)));
        if (nul != nullptr) len = static_cast<long>(nul - cur);
    }
    return dv123add(head, row, tail, new_row, n > 0 ? cur : nullptr, n, e, len);
}
