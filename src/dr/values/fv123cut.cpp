// Cuts the next value of a formatted field and appends it to the field's
// value list; tells the caller whether the field terminator has been met.
#include <cstring>

#include "dr/values/values123.h"
#include "base/util123.h"

int fv123cut(fm *f, char **in_str, char *in_str_end, char *field_end, int comprssd, dv *head, dv **row, dv **tail,
             int new_row, int *ended, int *kind, int fc9)
{
    char d_type = 0, delim = 0;
    long fwidth = 0;
    if (!get123fmt_fm(f, &d_type, &fwidth, &delim)) return 0;
    if (fc9 && (d_type != 'B' || f->cur_fc->bf_form != 0)) {
        *kind = FV_FIXED;
        return fv123cut9(f, f->cur_fc, d_type, fwidth, delim, in_str, field_end, fc9 == 2, head, row, tail, new_row,
                         ended);
    }
    long width = fwidth;
    char *before = *in_str;
    glb_str[0] = '\0';
    // A fixed-width text is cut from the field's own bytes: its directory
    // length says where the field's terminator stands.
    const bool fixed_text = d_type != 'B' && fwidth > 0;
    char *cut_end = fixed_text ? field_end : in_str_end;
    if (!get123dval_fm(f, in_str, cut_end, d_type, &width, delim, comprssd, glb_str, GLB_STR_SIZE)) return 0;
    *ended = 0;
    if (d_type == 'B') {
        *kind = FV_BITS;
        // The reader later hands out as many bytes as the format (or the
        // value's own prefix) says; a value shorter than that is refused
        // here so that no read can pass the end of its copy.
        long expect = fwidth > 0 ? bits123bytes(fwidth) : b123len(glb_str);
        if (width != expect) return 0;
        if (head == nullptr) return 1; // checked only
        return dv123add(head, row, tail, new_row, glb_str, width, f->cur_fc, width);
    }
    *kind = fixed_text ? FV_FIXED : FV_DELIM;
    // A text value meets the field terminator when the extractor consumed
    // it: kept as the value's last character (delimited text), taken as the
    // delimiter itself, or, for a fixed width, standing at its last position
    // as the field's last byte (before that it is a data byte). In each case
    // the field ends here; reading on would take the next field's bytes for
    // this field's values.
    if (fixed_text)
        *ended = (*in_str == field_end && field_end > before && field_end[-1] == FT) ? 1 : 0;
    else
        *ended = (*in_str > before && (*in_str)[-1] == FT) ? 1 : 0;
    if (head == nullptr) return 1; // checked only
    // The value delivered is the text cut, up to its first NUL (a data byte
    // the reader does not deliver) or a terminator kept at its end. The cut
    // length is known from the cursor, so the text just written is not
    // measured again.
    // A delimited value consumed its delimiter (or the terminator, kept);
    // a fixed width ended by the terminator consumed it in its last place.
    long cut = static_cast<long>(*in_str - before);
    if (fwidth == 0 || *ended) --cut;
    if (cut < 0) cut = 0;
    const char *stop = static_cast<const char *>(std::memchr(glb_str, '\0', static_cast<size_t>(cut)));
    long n = stop != nullptr ? static_cast<long>(stop - glb_str) : cut;
    // A fixed-width value keeps all its bytes, so that a NUL inside it and
    // the bytes behind it are written back as they were read.
    long keep = fixed_text ? cut : n;
    return dv123add(head, row, tail, new_row, keep > 0 ? glb_str : nullptr, keep, f->cur_fc, n);
}
