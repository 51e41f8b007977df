/*
 * dr123.h - helpers shared by the data record reader's operations (not
 * public).
 */
#ifndef DR123_H
#define DR123_H

#include "f123.h"
#include "mem123.h"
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

// Releases one value entry (its links are not followed): a text kept in the
// entry's block goes with it, any other text is a block of its own.
inline void dv123free(dv *e)
{
    if (e->value != nullptr && e->value != dv123text(e)) mem123put(e->value);
    mem123put(e);
}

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
// dv123add; with head null the value is only checked, not kept). field_end
// stands just behind the field's last byte by its directory length (at most
// in_str_end): fixed-width text is cut within it. *ended is set when the
// value carried or consumed the field terminator; *kind tells the end tests
// what was cut. 0 on failure.
int fv123cut(char **in_str, char *in_str_end, char *field_end, int comprssd, dv *head, dv **row, dv **tail,
             int new_row, int *ended, int *kind);

// Copies the subfield the reader stands on (per sf_state_dr, cur_dm, cur_dv
// and cur_fc) into rd_str with snprintf semantics; *str_len gets its full
// length (0 for the array descriptor items). 0 when there is none.
int sfld123put(char *rd_str, long rd_size, long *str_len);

// A field decomposition that can stop after a number of values and go on
// later from where it stopped. The subfield reader decomposes fields of many
// values a window at a time, so its memory is bounded by the window and the
// record's bytes rather than by the number of values.
enum { DEC_DONE = 0, DEC_FV = 1, DEC_ROWS = 2 };
struct dr123dec {
    int kind;         // DEC_*: what is left to do
    dv *head;         // the field's value list
    dv *row, *tail;   // where the next value is appended
    // Formatted values (the format iterator's state lives in cur_fm).
    char *start;      // the field's data after any array descriptor
    long pdm;         // values to a row
    long fld_len;     // the field's length for the bit string end test
    long k;           // position of the next value within its row
    int comprssd;
    int vector;       // one row, every value may end the field
    int check_only;   // the values are cut and checked but not kept
    long made;        // values made so far
    // Unformatted rows.
    const char *text;
    long n, i;        // text length and the next position in it
    long in_row;      // values in the current row
};

// Sets up s to cut formatted values of the current field into a fresh value
// list (the iterator starts at the field's format root). 0 when no memory,
// or when prim_dms is not positive (a row of no values would repeat for
// ever without taking any data); the field's values are then left as they
// are.
int dec123fv(dr123dec *s, char *start, long prim_dms, long fld_len, int comprssd, int vector);

// Sets up s to split n bytes of unformatted text into rows of the current
// field (see dv123rows). 0 when no memory.
int dec123rows(dr123dec *s, const char *text, long n, long prim_dms);

// Runs a decomposition until its field ends (s->kind becomes DEC_DONE) or
// `budget` more values have been made. Leaves cur_dv/row_dvh at the last
// value and row. 0 on failure (the values made so far stay attached).
int dec123run(dr123dec *s, char **in_str, char *in_str_end, long budget);

// Starts decomposing the current field (cur_dr, described by cur_dd) at
// *in_str, as load123fld does; fields whose values are cut one by one are
// left in s for dec123run, all others are done at once (s->kind DEC_DONE).
int load123part(char **in_str, char *in_str_end, int comprssd, dr123dec *s);

// Values made per window by the subfield reader; a record of no more values
// than this is decomposed whole, as ld123rec does. Tests may lower it.
extern long dr123_window;

// Loads the next data record as ld123rec does; with `windowed`, a record of
// more than dr123_window values is only decomposed up to there, and the rest
// is decomposed as the subfield reader reaches it (the whole record is still
// checked at load, so a record that fails to decompose fails here, as with
// ld123rec).
int dr123load(int windowed);

// The subfield reader's windows of file f (each a no-op without a window):
// dr123winfield makes field d's first values when the reader enters it;
// dr123winmore makes the next window of d when the reader stands on its
// last value made (the values before that one are released first; the
// reader sees from the value lists whether any were made); dr123wincomplete decomposes all the rest
// of the record at once (for readers of whole fields); dr123windrop
// releases the window with its record. The first three return 0 on failure.
int dr123winfield(fm *f, dr *d);
int dr123winmore(fm *f, dr *d);
int dr123wincomplete(fm *f);
void dr123windrop(fm *f);
// True when field d of f is one of the fields decomposed window by window
// (whose values are released once delivered), so that it cannot be given
// whole again.
int dr123winpartial(const fm *f, const dr *d);
// Hands f a window: the record's field area (owned from then on), the
// cursor in it, and field d with its decomposition s part-done (s null: d is
// not started yet). The format iterator's state is taken from f into the
// window. 0 when no memory (the area is then released).
int dr123winmake(fm *f, char *area, char *cursor, char *end, dr *d, const dr123dec *s);
// Checks that the rest of the record behind f's new window decomposes: the
// values are cut on copies of the window's state and not kept, so the window
// goes on from where it stands. 0 when a value fails (or no memory).
int dr123wincheck(fm *f);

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

// Two tags held in whole arrays of the same size (the tags of two entries)
// are compared eight bytes at a time. Overload resolution picks this only
// when both arguments are such arrays; a caller's text goes to the loop.
template <std::size_t N> inline bool tag123eq(char (&a)[N], char (&b)[N])
{
    if constexpr (N >= 8) {
        bool known;
        bool eq = text8eq(a, b, &known);
        if (known) return eq;
        return tag123eq(static_cast<const char *>(a + 8), static_cast<const char *>(b + 8));
    } else {
        return tag123eq(static_cast<const char *>(a), static_cast<const char *>(b));
    }
}

#endif
