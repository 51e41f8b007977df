/*
 * writer123.h - the cores of the record writer's operations, taking the
 * file record explicitly, and the field being built value by value (not
 * public). The public operations select their file and call these.
 */
#ifndef WRITER123_H
#define WRITER123_H

#include "f123.h"

// Adds a field in its file form to the pending record of rec (add123fld).
int fld123add(fm *rec, const char *tag, char leadid, const char *rd_str, long str_len);

// Writes a DDR's raw text to rec and loads it (wr123ddrec).
int ddr123write(fm *rec, const char *string, long str_len);

// Makes a DDR from field descriptions and writes it (mk123ddrec).
int ddr123make(fm *rec, const char *title, const char *tag_pairs, const fd *fields, long n_fields);

// Adds one value to the field being built for tag (add123sfld).
int sfld123add(fm *rec, const char *tag, const char *value, long len);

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
    fc *cur_fc, *cur_fcr;  // format iterator cursors
    rs *rs_hd;             // and its repetition stack
};

// Closes the field being built (end123fld): adds it to the pending record.
// The field is released whether or not it could be added.
int wf123close(fm *rec);

// Releases the field being built without adding it.
void wf123drop(fm *rec);

#endif
