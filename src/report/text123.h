/*
 * text123.h - the report texts of values of files whose field controls are
 * nine characters long (not public): a text value of a character set
 * (F123_CS_*) converted to UTF-8, and the binary forms (base/cs123.h) written
 * as decimal, floating point or hex; rep123fc9text picks the text of one
 * subfield.
 *
 * The conversions write only into the caller's buffer, at most `cap` bytes,
 * never a terminating NUL; none allocates or keeps state, so they suit a
 * report of millions of values.
 */
#ifndef TEXT123_H
#define TEXT123_H

#include <cstddef>

#include "f123.h"
#include "base/cs123.h"

/* The text of a value converted to UTF-8. */
typedef struct cs123text {
    size_t len;  /* bytes of the whole UTF-8 text, also when it did not fit */
    size_t put;  /* bytes written: len when it fit, else the whole characters
                    that fit (bytes for the sets shown as they stand) */
    size_t used; /* bytes of the value the text covers: up to its first NUL
                    byte (its first U+0000 unit for F123_CS_UCS2), else n */
} cs123text;

/* Converts the n bytes of an A value in character set `set` to UTF-8 at out
 * (room for cap bytes). F123_CS_LATIN1 maps each byte to its code point;
 * F123_CS_UCS2 reads two-byte units from v[0], a high surrogate followed by a
 * low one giving one character and every other surrogate unit, and an odd
 * last byte, giving U+FFFD. The text ends before the first NUL byte (first
 * U+0000 unit at level 2), as any text value of the report does; the value's
 * length stays n for the Length column. Other sets are copied as they stand. */
cs123text cs123utf8(int set, const char *v, size_t n, char *out, size_t cap);

/* Room that always holds the UTF-8 text of an n-byte value of `set`. */
size_t cs123room(int set, size_t n);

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

/* The Data column text of a subfield of a file with nine-character field
 * controls, of format *q (get123sfmt), when it is not the one of any file:
 * a binary form in decimal, shortest floating point or hex; an A value of
 * ISO 8859-1 or UCS-2 in UTF-8. Sets *text to it (valid until the next
 * call) and returns its length, or REP123_ASIS when the line is the one of
 * any file. */
#define REP123_ASIS ((size_t)-1)
size_t rep123fc9text(const f123sfmt *q, const char *val, long len, const char **text);

/* Lets go of the room of the converted texts. */
void rep123fc9end();

#endif
