/*
 * report123.h - the text report's line writer: one line per subfield,
 * composed in place in the output sink's buffer.
 *
 * The entry point is rep123view; rep123text and rep123flush carry the
 * report's other texts and its end.
 */
#ifndef REPORT123_H
#define REPORT123_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "f123.h"
#include "report/out123.h"

// Where report lines go: the output sink, and the piece of the line that
// the tag decides.
struct rep123out {
    out123 out;
    // "\n", the padded tag and a space: the same for every subfield of a
    // field, made again when the 16 bytes of the tag array change.
    std::uint64_t tag_w0, tag_w1;
    size_t tag_len;
    size_t piece_len;
    char piece[32];
};

// Starts writing to fp through buf (cap bytes, at least 256).
void rep123start(rep123out *o, FILE *fp, char *buf, size_t cap);

// Writes what is composed and lets go of a buffer of the writer's own;
// false when any write failed.
bool rep123end(rep123out *o);

// Writes what is composed so far; false when any write failed.
bool rep123flush(rep123out *o);

// Appends n bytes of text to the report as they are.
inline void rep123text(rep123out *o, const char *p, size_t n) { out123text(&o->out, p, n); }

// The report line of subfield *v (rd123view): "\n%-5s %-8s %-6s %6ld %s" of
// its tag, label, format, length and value; when its format holds a 'B',
// the value is its bytes, written as " Binary: " and two lowercase hex
// digits a byte, then " (hex)", and for 4 bytes also " %12ld (decimal)" of
// their signed value (s123tol with `reverse`). The line is also written to
// `echo` when it is not null. Every text is taken with its length: nothing
// past it is read. Precondition: the tag's array holds 16 bytes, those past
// its text never all 0xff.
void rep123view(rep123out *o, const f123view *v, int reverse, FILE *echo);

// The report line of *v whose Data column is the text data[0..dn) as it
// stands (the binary forms and converted texts of files with nine-character
// field controls).
void rep123viewdata(rep123out *o, const f123view *v, const char *data, size_t dn, FILE *echo);

// The subfield of NUL-terminated texts, as the report lines take them (tag
// null: none; else an array of 16 bytes).
f123view rep123textview(const char *tag, const char *descr, const char *frmts, const char *val, long len);

// The same lines from texts: tag, descr, frmts and (for a text value) val
// are NUL-terminated texts (the tag in an array of 16 bytes as above); a
// binary val holds len bytes.
void rep123line(rep123out *o, const char *tag, const char *descr, const char *frmts, const char *val, long len,
                int reverse, FILE *echo);
void rep123data(rep123out *o, const char *tag, const char *descr, const char *frmts, long len, const char *data,
                size_t dn, FILE *echo);

#endif
