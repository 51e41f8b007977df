/*
 * report123.h - the report line writer of the browse driver: report lines
 * composed in place in one large buffer and written to the report in big
 * blocks (the report is several times larger than its input, so the browse
 * runs at the speed at which lines are made).
 *
 * The one entry point is rep123line; rep123text and rep123flush carry the
 * report's other texts and its end.
 */
#ifndef REPORT123_H
#define REPORT123_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where report lines go: the report stream, the buffer of lines composed
// and not yet written, and the piece of the line that the tag decides.
struct rep123out {
    FILE *fp;
    char *buf;
    size_t cap;
    size_t len;
    bool failed;    // a write failed (or no room could be had): nothing more is written
    char *own;      // a buffer of the writer's own, once a line outgrew the first one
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
void rep123text(rep123out *o, const char *p, size_t n);

// One report line: "\n%-5s %-8s %-6s %6ld %s" of tag, descr, frmts, len and
// val; when frmts holds a 'B', the value is len bytes, written as
// " Binary: " and two lowercase hex digits a byte, then " (hex)", and for 4
// bytes also " %12ld (decimal)" of their signed value (s123tol with
// `reverse`). The line is also written to `echo` when it is not null.
//
// Preconditions: tag, descr, frmts and (for a text value) val are texts in
// arrays of at least 16 bytes (all 16 are read); tag holds at most
// F123_TAGSZ - 1 characters and the bytes of its array past F123_TAGSZ are
// never all 0xff; a binary val holds len bytes.
void rep123line(rep123out *o, const char *tag, const char *descr, const char *frmts, const char *val, long len,
                int reverse, FILE *echo);

// A report line whose Data column is the text data[0..dn) as it stands
// (the binary forms and converted texts of files with nine-character field
// controls): "\n%-5s %-8s %-6s %6ld " and the text. Preconditions as for
// rep123line, except that data is any n bytes.
void rep123data(rep123out *o, const char *tag, const char *descr, const char *frmts, long len, const char *data,
                size_t dn, FILE *echo);

// The Data column text of a subfield of a file with nine-character field
// controls, of format *q (get123sfmt), when it is not the one of any file:
// a binary form in decimal, shortest floating point or hex; an A value of
// ISO 8859-1 or UCS-2 in UTF-8. Sets *text to it (valid until the next
// call) and returns its length, or REP123_ASIS when the line is
// rep123line's. It touches no data of the program but its own: a leaf.
#define REP123_ASIS ((size_t)-1)
struct f123sfmt;
__attribute__((leaf, cold)) size_t rep123fc9text(const f123sfmt *q, const char *val, long len, const char **text);

// Lets go of the room of the converted texts.
__attribute__((leaf)) void rep123fc9end();

#endif
