/*
 * values123.h - the decomposition of data record fields into value lists
 * and the way back, shared by the record loader, the readers and the
 * record writer (not public). Every function here works on the file record
 * it is given; the public operations of the room are shells that pass
 * cur_fm to the cores declared here.
 */
#ifndef VALUES123_H
#define VALUES123_H

#include "f123.h"
#include "base/dv123.h"
#include "base/mem123.h"
#include "base/util123.h"

// Appends a value entry behind *tail (as a new row's first entry when
// new_row, else within the row). The text is copied: n bytes and a NUL, or
// null when text is null; fmt, len (the length delivered) and n (the bytes
// kept) go into the entry's dv123info. 0 when no memory.
int dv123add(dv *head, dv **row, dv **tail, int new_row, const char *text, long n, const fc *fmt, long len);

// Builds the value rows of the current record field from n bytes of
// unformatted text: the values are the runs between unit and field
// terminators (empty runs are not represented), prim_dms to a row (1 or less:
// a row per value). NUL bytes are data here, so a value after one is not
// lost. 0 when no memory.
int dv123rows(fm *f, const char *text, long n, long prim_dms);

// A field decomposition that can stop after a number of values and go on
// later from where it stopped. The subfield reader decomposes fields of many
// values a window at a time, so its memory is bounded by the window and the
// record's bytes rather than by the number of values.
// DEC_PEND: a formatted field ended by a delimiter and its terminator in a
// row left open; one more, empty, value (by format `pend`) ends it.
enum { DEC_DONE = 0, DEC_FV = 1, DEC_ROWS = 2, DEC_WHOLE = 3, DEC_PEND = 4 };
struct dr123dec {
    int kind;         // DEC_*: what is left to do
    fm *f;            // the file whose current field (cur_dr) is decomposed
    dv *head;         // the field's value list
    dv *row, *tail;   // where the next value is appended
    // Formatted values (the format iterator's state lives in f).
    char *start;      // the field's data after any array descriptor
    long pdm;         // values to a row
    long fld_len;     // the field's length for the bit string end test
    long k;           // position of the next value within its row
    int comprssd;
    int vector;       // one row, every value may end the field
    int check_only;   // the values are cut and checked but not kept
    int nolist;       // no value list is made (load123cut): the values are
                      // only checked, or cut one by one by a reader
    long made;        // values made so far
    // Unformatted rows, or the whole field as one value.
    const char *text;
    long n, i;        // text length and the next position in it
    long in_row;      // values in the current row
    // Files with nine-character field controls: formatted values are cut
    // from the field's own bytes, [start, fend) by its directory length.
    int fc9;
    int lex2;         // the field's A subfields have two-byte terminators
    char *fend;
    const dd *desc;   // the field's description: where its rows of labels end
    const fc *pend;   // DEC_PEND: the format of the empty value to come
    const char *nul_end; // the bytes before this hold no NUL, so the length of
                         // a text within them is its bytes' (set by the
                         // caller; null: nothing is known)
    // The format elements the walk delivers from the field's start, as known
    // beforehand (walk_n of them; null: none), and how many were taken: the
    // steps take them in place of walking while they last.
    const fc *const *walk;
    long walk_n, walk_k;
    fc *walk_root;
    // Where the walk stands after all walk_n: its iteration root and the
    // walk_depth counts of its stack, top first (walk_depth < 0: unknown).
    fc *walk_fcr;
    const long *walk_counts;
    long walk_depth;
};

// Brings the format iterator of s's file to where the s->walk_k elements
// taken from s->walk would have left it (the last taken is the current
// format), and lets go of s->walk. 0 when a step fails (or no memory).
int dec123walksync(dr123dec *s);

// A delimited value ended by its delimiter with only the field's terminator
// behind it (UT FT) ends the field when it completes a row of the field's
// labels; otherwise the terminator ends one more value, empty, when the
// next format is delimited text (a fixed width or a binary value is not
// tried there), and the field then ends: s->kind becomes DEC_PEND. fc9: 0,
// or the file has nine-character field controls. 0 when no format can be
// had.
int dec123endut(dr123dec *s, int fc9);
// The same in a file of nine-character field controls, where only the
// field's terminator is left at `at` behind value e: when e is delimited
// text and the value was ended by its delimiter rather than by a
// terminator byte inside the field (one byte before `at`, or a two-byte
// unit of UCS-2 text).
int dec123endut9(dr123dec *s, const fc *e, const char *at);

// Sets up s for a field of a file with nine-character field controls whose
// bytes are [start, start + fd_len): as dec123fv, with the field's end.
int dec123fv9(dr123dec *s, fm *f, char *start, long prim_dms, long fd_len, int comprssd, int vector, int lex2);

// Sets up s to cut formatted values of the current field into a fresh value
// list (the iterator starts at the field's format root). 0 when no memory,
// or when prim_dms is not positive (a row of no values would repeat for
// ever without taking any data); the field's values are then left as they
// are.
int dec123fv(dr123dec *s, fm *f, char *start, long prim_dms, long fld_len, int comprssd, int vector);

// Sets up s to split n bytes of unformatted text into rows of the current
// field (see dv123rows). 0 when no memory.
int dec123rows(dr123dec *s, fm *f, const char *text, long n, long prim_dms);

// Sets up s to give the n bytes of text as the field's one value (up to a
// NUL byte), or (dec123none) to give no value at all. 0 when no memory.
int dec123whole(dr123dec *s, fm *f, const char *text, long n);
int dec123none(dr123dec *s, fm *f);

// Runs a decomposition until its field ends (s->kind becomes DEC_DONE) or
// `budget` more values have been made. Leaves cur_dv/row_dvh at the last
// value and row. 0 on failure (the values made so far stay attached).
int dec123run(dr123dec *s, char **in_str, char *in_str_end, long budget);

// Starts decomposing the current field (cur_dr, described by cur_dd) at
// *in_str, as load123fld does; fields whose values are cut one by one are
// left in s for dec123run (or dec123step), with the cursor behind any array
// descriptor; the cursor stands behind the field when its values are
// unformatted text.
int load123part(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s);
// As load123part, but the field gets no value list: dec123run then only
// checks the values (check_only), and dec123step cuts them one by one where
// they stand. The dimensions of an array that carries them are still read
// into the field.
int load123cut(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s);

// Longest field the library produces: a directory entry holds at most nine
// digits of length.
#define F123_MAXFLD 999999999L

// Encodes `field` (of file f) into the ISO 8211 field-area
// form: array descriptor, values with their delimiters, packed bit strings
// when `compress` is set, and the closing FT. The full length goes to
// *out_len; at most out_cap bytes are stored in `out` (which may be null when
// out_cap is 0, to measure only). Looks the description up by the field's
// tag and moves the format cursors, cur_dm, row_dvh and cur_dv. Returns 0
// when the description or a format is missing, or the field would be longer
// than F123_MAXFLD bytes.
int enc123fld(fm *f, dr *field, int compress, char *out, long out_cap, long *out_len);

// The cores of the room's public operations: each does what the operation
// of the same name without _fm does, on file f. get123dval_fm and
// g123bstr_fm accept a null f for values that need no packed-bit state.
int load123fld_fm(fm *f, char **in_str, char *in_str_end, int comprssd);
int get123dim_fm(fm *f, char **in_str, char *in_str_end, long *num_dim, long *prm_dms);
int ret123pdm_fm(fm *f, long *pdm);
// The same for the field's description desc, already looked up.
int ret123pdm_dd(fm *f, const dd *desc, long *pdm);

// True when the n-th value (from 1) of a field of description d completes a
// row of its labels, or d has no labels: where a delimiter followed by the
// field's terminator ends the field. fc9: the file has nine-character field
// controls, where a concatenated field's fixed labels come once and its
// repeating ones then in turn.
int row123full(const dd *d, int fc9, long n);
int ret123dv_fm(fm *f, char *b_ptr, long prim_dms);
int ret123fv_fm(fm *f, char **in_str, char *in_str_end, long prim_dms, long fld_len, int comprssd);
int get123dval_fm(fm *f, char **in_str, char *in_str_end, char d_typ, long *width, char delim, int comprssd,
                  char *string, long str_size);
int g123bstr_fm(fm *f, char **in_str, char *in_str_end, int compressed, char *buf_str, long buf_size,
                long *bit_len);
int get123fmt_fm(fm *f, char *f_dtyp, long *f_width, char *f_delim);
int push123rs_fm(fm *f, long rnum);
int pop123rs_fm(fm *f, long *rnum);
int setup123lb_fm(fm *f);
void free123lab_fm(fm *f);

// Number of bytes a stored value occupies, given its element: the text
// length, bytes(w) for B(w), or the prefix and data of a self-measuring bit
// string. `value` may be null (0 bytes).
long len123val(const char *value, char d_type, long width);

#endif
