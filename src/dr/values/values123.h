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

// Kinds of a value cut by fv123cut, for the end-of-field tests.
enum { FV_DELIM = 0, FV_FIXED = 1, FV_BITS = 2 };

// Cuts the next value of a formatted field: takes the next format from the
// iterator, cuts the value at the cursor into glb_str and appends it (see
// dv123add; with head null the value is only checked, not kept). field_end
// stands just behind the field's last byte by its directory length (at most
// in_str_end): fixed-width text is cut within it. *ended is set when the
// value carried or consumed the field terminator; *kind tells the end tests
// what was cut. fc9 is 0 for a file of six-character field controls (or
// none), else 1, or 2 for a field whose A subfields have two-byte
// terminators: the value is then cut by fv123cut9, except a bit string,
// cut as in any file within in_str_end, the field's end. 0 on failure.
int fv123cut(fm *f, char **in_str, char *in_str_end, char *field_end, int comprssd, dv *head, dv **row,
             dv **tail, int new_row, int *ended, int *kind, int fc9);

// A field decomposition that can stop after a number of values and go on
// later from where it stopped. The subfield reader decomposes fields of many
// values a window at a time, so its memory is bounded by the window and the
// record's bytes rather than by the number of values.
enum { DEC_DONE = 0, DEC_FV = 1, DEC_ROWS = 2 };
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
    long made;        // values made so far
    // Unformatted rows.
    const char *text;
    long n, i;        // text length and the next position in it
    long in_row;      // values in the current row
    // Files with nine-character field controls: formatted values are cut
    // from the field's own bytes, [start, fend) by its directory length.
    int fc9;
    int lex2;         // the field's A subfields have two-byte terminators
    char *fend;
    const dd *desc;   // the field's description: where its rows of labels end
};

// Cuts the value of element e (type d_type, width fwidth, delimiter delim)
// of a field of a file with nine-character field controls from [*in_str,
// fend), the rest of the field by its directory length: binary forms (W
// bytes, any byte is data), fixed widths (cut short, ending the field, when
// they end on its final terminator), delimited values (at lexical level 2,
// A values end at a two-byte terminator). Appends it as fv123cut does;
// *ended is set when the value took the field's final terminator. 0 when
// the value fails.
int fv123cut9(fm *f, const fc *e, char d_type, long fwidth, char delim, char **in_str, char *fend, int lex2,
              dv *head, dv **row, dv **tail, int new_row, int *ended);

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

// Runs a decomposition until its field ends (s->kind becomes DEC_DONE) or
// `budget` more values have been made. Leaves cur_dv/row_dvh at the last
// value and row. 0 on failure (the values made so far stay attached).
int dec123run(dr123dec *s, char **in_str, char *in_str_end, long budget);

// Starts decomposing the current field (cur_dr, described by cur_dd) at
// *in_str, as load123fld does; fields whose values are cut one by one are
// left in s for dec123run, all others are done at once (s->kind DEC_DONE).
int load123part(fm *f, char **in_str, char *in_str_end, int comprssd, dr123dec *s);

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
