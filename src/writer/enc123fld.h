/*
 * enc123fld.h - re-encoding of one data record field into its file form,
 * shared by the field reader (rd123fld, get123fld) and the record writer.
 * Not public.
 */
#ifndef ENC123FLD_H
#define ENC123FLD_H

#include "f123.h"

// Longest field the library produces: a directory entry holds at most nine
// digits of length.
#define F123_MAXFLD 999999999L

// Encodes `field` (of the current file, cur_fm) into the ISO 8211 field-area
// form: array descriptor, values with their delimiters, packed bit strings
// when `compress` is set, and the closing FT. The full length goes to
// *out_len; at most out_cap bytes are stored in `out` (which may be null when
// out_cap is 0, to measure only). Looks the description up by the field's
// tag and moves the format cursors, cur_dm, row_dvh and cur_dv. Returns 0
// when the description or a format is missing, or the field would be longer
// than F123_MAXFLD bytes.
int enc123fld(dr *field, int compress, char *out, long out_cap, long *out_len);

// Number of bytes a stored value occupies, given its element: the text
// length, bytes(w) for B(w), or the prefix and data of a self-measuring bit
// string. `value` may be null (0 bytes).
long len123val(const char *value, char d_type, long width);

#endif
