/*
 * dr123.h - helpers shared by the data record reader's operations (not
 * public).
 */
#ifndef DR123_H
#define DR123_H

#include "f123.h"

#include "util123.h"

// Values of fm.sf_fmt as the subfield reader keeps it: whether the subfield
// last delivered is still on hand for get123sfld and chk123sfld, or whether
// a read has failed (after which only the close is defined).
enum { SF_NONE = 0, SF_HELD = 1, SF_FAILED = 2 };

// What the decomposition learns about a value and the subfield reader needs
// again: the format element it was cut by (null for unformatted fields) and
// the length the reader delivers (a bit string's bytes, or the text up to its
// first NUL). Every value entry made by dv123add carries it right behind the
// entry, followed by the value's text, all in the entry's own block.
struct dv123info {
    const fc *fmt;
    long len;
};
inline dv123info *dv123meta(dv *e) { return reinterpret_cast<dv123info *>(e + 1); }
inline char *dv123text(dv *e) { return reinterpret_cast<char *>(dv123meta(e) + 1); }

// Appends a value entry behind *tail (as a new row's first entry when
// new_row, else within the row). The text is copied: n bytes and a NUL, or
// null when text is null; fmt and len go into the entry's dv123info. 0 when
// no memory.
int dv123add(dv *head, dv **row, dv **tail, int new_row, const char *text, long n, const fc *fmt, long len);

// Builds the value rows of the current record field from n bytes of
// unformatted text: the values are the runs between unit and field
// terminators (empty runs are not represented), prim_dms to a row (1 or less:
// a row per value). NUL bytes are data here, so a value after one is not
// lost. 0 when no memory.
int dv123rows(const char *text, long n, long prim_dms);

// Kinds of a value cut by fv123cut, for the end-of-field tests.
enum { FV_DELIM = 0, FV_FIXED = 1, FV_BITS = 2 };

// Cuts the next value of a formatted field: takes the next format from the
// iterator, cuts the value at the cursor into glb_str and appends it (see
// dv123add). *ended is set when the value carried or consumed the field
// terminator; *kind tells the end tests what was cut. 0 on failure.
int fv123cut(char **in_str, char *in_str_end, int comprssd, dv *head, dv **row, dv **tail, int new_row,
             int *ended, int *kind);

// Copies the subfield the reader stands on (per sf_state_dr, cur_dm, cur_dv
// and cur_fc) into rd_str with snprintf semantics; *str_len gets its full
// length (0 for the array descriptor items). 0 when there is none.
int sfld123put(char *rd_str, long rd_size, long *str_len);

// Releases the dimensions and values of every field entry from d on along
// next (num_dim back to 0); with drop_entries the entries themselves too.
void del123drflds(dr *d, int drop_entries);

// True when two tags (short NUL-terminated texts) are equal; tags are
// compared for every field and subfield, so the loop is kept inline.
inline bool tag123eq(const char *a, const char *b)
{
    while (*a == *b) {
        if (*a == '\0') return true;
        ++a;
        ++b;
    }
    return false;
}

#endif
