/*
 * conv123.h - report texts of values in files whose field controls are nine
 * characters long: the character set of a field's A subfields (from the
 * truncated escape sequence of its field controls) and the conversion of a
 * text value to UTF-8; the end of a value at lexical level 2, where the
 * terminators are two-byte units; and the binary forms (b11, B14, b48 ...)
 * read from their format text and written as decimal, floating point or hex.
 *
 * Every function writes only into the caller's buffer, at most `cap` bytes,
 * never a terminating NUL; none allocates or keeps state, so they suit a
 * report of millions of values. Valid C and C++ (not public).
 */
#ifndef CONV123_H
#define CONV123_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Character set of a field's A subfields. The first three values are the
 * lexical levels 0, 1 and 2; only CS123_UCS2 has two-byte terminators. */
enum cs123set {
    CS123_ASCII = 0,  /* "   ": ASCII, lexical level 0, shown as it stands */
    CS123_LATIN1 = 1, /* "-A ": ISO 8859-1, lexical level 1, converted */
    CS123_UCS2 = 2,   /* "%/A": UCS-2 / UTF-16 LSB first, lexical level 2, converted */
    CS123_UTF8 = 3,   /* "%/G": UTF-8, shown as it stands */
    CS123_UNKNOWN = 4 /* any other escape, shown as it stands */
};

/* The character set named by a truncated escape sequence: esc holds the n
 * characters at positions 6 to 8 of the field controls (n is 3 in a
 * well-formed description; any other n gives CS123_UNKNOWN). */
int cs123class(const char *esc, size_t n);

/* The text of a value converted to UTF-8. */
typedef struct cs123text {
    size_t len;  /* bytes of the whole UTF-8 text, also when it did not fit */
    size_t put;  /* bytes written: len when it fit, else the whole characters
                    that fit (bytes for the sets shown as they stand) */
    size_t used; /* bytes of the value the text covers: up to its first NUL
                    byte (its first U+0000 unit for CS123_UCS2), else n */
} cs123text;

/* Converts the n bytes of an A value in character set `set` to UTF-8 at out
 * (room for cap bytes). CS123_LATIN1 maps each byte to its code point;
 * CS123_UCS2 reads two-byte units from v[0], a high surrogate followed by a
 * low one giving one character and every other surrogate unit, and an odd
 * last byte, giving U+FFFD. The text ends before the first NUL byte (first
 * U+0000 unit at level 2), as any text value of the report does; the value's
 * length stays n for the Length column. Other sets are copied as they stand. */
cs123text cs123utf8(int set, const char *v, size_t n, char *out, size_t cap);

/* Room that always holds the UTF-8 text of an n-byte value of `set`. */
size_t cs123room(int set, size_t n);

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

/* Writes the Data column text of an n-byte value of a binary form: for
 * types 1 and 2 of width 1, 2, 4 or 8 the number in decimal; for type 4 of
 * width 4 or 8 the shortest text that reads back to the same float or double
 * ("inf", "-inf", "nan", "-nan", "-0" included); otherwise, and whenever n is
 * not the form's width (a value cut short), the hex text of bf123hex.
 * Writes min(length, cap) bytes of the text at out and returns its length;
 * bf123room(n) bytes always suffice. */
size_t bf123text(const bf123form *form, const char *v, size_t n, char *out, size_t cap);

/* Writes "Binary: " followed by the n bytes in lowercase hex and " (hex)",
 * the text of a bit string without its decimal. Writes min(length, cap)
 * bytes and returns the length, 2 n + 14. */
size_t bf123hex(const char *v, size_t n, char *out, size_t cap);

/* Room that always holds the text of an n-byte binary value. */
size_t bf123room(size_t n);

#ifdef __cplusplus
}
#endif

#endif
