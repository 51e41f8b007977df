/*
 * writer123.h - the cores of the record writer's operations (not public):
 * each does what the operation of the same name without _fm does, on the
 * file record it is given; and the field being built value by value.
 */
#ifndef WRITER123_H
#define WRITER123_H

#include "f123.h"

int uld123rec_fm(fm *rec);
int cmp123drdir_fm(fm *rec);
int cmp123drlead_fm(fm *rec);
int add123fld_fm(fm *rec, const char *tag, char leadid, const char *rd_str, long str_len);
// add123fld_fm for a field built value by value (w, not null): the field is
// refused (F123_E_VALUE) unless it reads back as exactly the values w holds.
int add123fld_wf(fm *rec, const wf *w, char leadid, const char *rd_str, long str_len);
int wr123ddrec_fm(fm *rec, const char *string, long str_len);
int mk123ddrec_fm(fm *rec, const char *title, const char *tag_pairs, const ds *fields, long n_fields);
int add123sfld_fm(fm *rec, const char *tag, const char *value, long len);
// Closes the field being built; it is released whether or not it could be
// added to the record.
int end123fld_fm(fm *rec);

// The field being built by add123sfld: its tag and description, its bytes
// so far in file form (without the final terminator), the separator owed to
// the previous value, the bits of a partly filled byte of packed bit
// strings, and the format iterator's state between two values.
struct wf {
    char tag[F123_TAGSZ];
    dd *desc;
    char *buf;
    long len, cap;
    char sep;              // delimiter to place before the next value, or 0
    int bit_pos;           // valid bits of `partial`
    unsigned char partial; // pending partial byte, unused bits 0
    long values;
    int last_empty;        // the last value added is empty delimited text
    char prev_sep;         // the separator owed to the value before it, or 0
    fc *cur_fc, *cur_fcr; // format iterator cursors
    rs *rs_hd;            // and its repetition stack
    // The values added, as the reader delivers them, one after the other
    // (bit strings without the bits beyond their width); ends[i] is where
    // value i ends in `want`.
    char *want;
    long want_len, want_cap;
    long *ends;
    long ends_cap;
};

// Releases the field being built without adding it.
void wf123drop(fm *rec);

#endif
