/*
 * cs123.h - what the reader needs of the character sets and binary forms of
 * files whose field controls are nine characters long (not public): the
 * character set of a field's A subfields (F123_CS_* of f123.h) from the
 * truncated escape sequence of its field controls, the end of a value at
 * lexical level 2, where the terminators are two-byte units, and a binary
 * form (b11, B14, b48 ...) read from its format text. The report's texts of
 * such values are made in src/report/text123.*.
 *
 * None of these allocates or keeps state, and each reads only the bytes it
 * is given.
 */
#ifndef CS123_H
#define CS123_H

#include <cstddef>

#include "f123.h"

/* The character set (F123_CS_*) named by a truncated escape sequence: esc
 * holds the n characters at positions 6 to 8 of the field controls (n is 3
 * in a well-formed description; any other n gives F123_CS_UNKNOWN). */
int cs123class(const char *esc, size_t n);

/* The end of an A value at lexical level 2. p is the value's first byte and
 * n the count of bytes from it to the field's last byte (by the directory's
 * length). The value ends at the first unit terminator 1F 00, field
 * terminator 1E 00 or, when delim is a byte value (0 to 255; -1 for none),
 * delimiter pair delim 00 that begins at an even offset from p: *len is set
 * to that offset and *term to 2. With no such pair, when the field's last
 * byte p[n - 1] is 1E, the value runs up to it: *len = n - 1, *term = 1.
 * Returns 1 on success, 0 when the value fails (nothing is set). */
int cs123end2(const char *p, size_t n, int delim, size_t *len, size_t *term);

/* Outcomes of reading a binary form's format text. */
enum bf123status {
    BF123_NOTFORM = 0, /* not a binary form: read as in any file */
    BF123_FORM = 1,    /* a binary form, *form is set */
    BF123_FAILS = 2    /* a binary form that fails its values (width 0) */
};

/* Widths above this fail: no field of a file is that long. */
#define BF123_MAXWIDTH 999999999L

/* A binary form: type digit T, width W in bytes, byte order. */
typedef struct bf123form {
    int type;      /* 1 unsigned, 2 signed, 3 fixed point, 4 IEEE float, 5 complex, ... */
    long width;    /* bytes of a value, 1 to BF123_MAXWIDTH */
    int msb_first; /* 1 for 'B' (most significant byte first), 0 for 'b' */
} bf123form;

/* Reads the format text of one subfield, f[0..n) without repeat count
 * (stops early at a NUL): 'b' or 'B' directly followed by digits and nothing
 * else is a binary form, the first digit its type and the following digits
 * its width. "b(", "B(" (a bit string) and digits followed by '(' (or any
 * other character) are not binary forms; a width of 0 ("b1", "b10") or above
 * BF123_MAXWIDTH fails. */
int bf123parse(const char *f, size_t n, bf123form *form);

#endif
