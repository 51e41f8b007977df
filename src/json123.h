/*
 * json123.h - the JSON Lines report of the browse driver: one JSON object a
 * line (UTF-8, RFC 8259), written to its stream in large blocks.
 *
 *   {"type":"ddr","file":F,"leader":{...},"fields":[{"tag","controls","name","labels","formats"},...]}
 *   {"type":"record","file":F,"number":N,"offset":BYTE,"fields":[{"tag":T,"subfields":[...]},...]}
 *   ...
 *   {"type":"end","file":F,"records":N}   or   {"type":"error","file":F,"record":N,"message":M[,"reason":R]}
 *
 * A subfield is {"label","format","length", and its value}: "value" a
 * string for text, every byte of it, U+0000 for a NUL (a text that holds a
 * NUL or is not valid UTF-8, U+FFFD for each invalid byte, also has "hex"
 * with its bytes), and for I, R and S values whose text is a number
 * "number" beside it; a number for a decoded binary
 * form, with "hex" beside it (null when the number is not finite); "hex",
 * and "int" for four bytes, for a bit string. The texts are those of the
 * text report's line for the same subfield. An input name that is not
 * valid UTF-8 also has "file_hex" with its bytes beside every "file".
 */
#ifndef JSON123_H
#define JSON123_H

#include <cstddef>
#include <cstdio>

#include "f123.h"

// Where the lines go: the stream, the lines composed and not yet written,
// the file member (written once, used on every line), and the state of the
// record line being composed.
struct js123out {
    FILE *fp;
    char *buf;
    size_t len;
    size_t cap;
    bool failed;    // a write failed, or no room could be had: nothing more is written
    char *file;     // `"file":"..."` of the input's name
    size_t file_len;
    int in_record;  // a record line is open
    int in_field;   // a field object of it is open
    int sub_count;  // subfields of the open field so far
};

// Starts writing to fp; `name` is the input's name as given. False when no
// room could be had.
bool js123start(js123out *o, FILE *fp, const char *name);

// Writes what is composed and releases the writer's buffers; false when any
// write failed.
bool js123end(js123out *o);

// The ddr line: the leader's facts and every field description of the DDR
// text ddr[0..n) (as read whole from the file), parsed by the leader's
// entry sizes; `title` gives field 0000's title and tag pairs (may be null).
void js123ddr(js123out *o, const char *ddr, long n, const dl *leader, const cr *title);

// Opens the line of record `number` (from 1) that begins at byte `offset`.
void js123record(js123out *o, long number, long offset);

// Opens a field of the open record line.
void js123field(js123out *o, const char *tag);

// One subfield of the open field, from the same texts as the report line:
// label descr, format frmts, the value val of len bytes (all the bytes the
// reader delivers, those behind a NUL in a text included; `reverse` as for
// the report's decimal of four bytes).
// q is the subfield's format (get123sfmt) in a file with nine-character
// field controls, else null: its binary forms become numbers, its ISO
// 8859-1 and UCS-2 texts UTF-8, as in the text report.
// Preconditions as for rep123line: descr, frmts and a text val lie in
// arrays of at least 16 bytes (all 16 are read); a binary val holds len
// bytes.
void js123subfield(js123out *o, const char *descr, const char *frmts, const char *val, long len, int reverse,
                   const f123sfmt *q);

// Closes the open record line, if any.
void js123record_end(js123out *o);

// The end line after `records` records.
void js123end_line(js123out *o, long records);

// The error line: the run stopped in record `record` (0: in the DDR) with
// the error text `message`; `reason`, when not null, is the library's
// reason for the failure.
void js123error(js123out *o, long record, const char *message, const char *reason);

// Appends the JSON string of s[0..n) (quotes included) to a plain buffer:
// exposed for the DDR table and the tests. Returns true when s was valid
// UTF-8. `out` needs room for 6 n + 2 bytes; returns the bytes written in
// *put.
bool js123string(char *out, const char *s, size_t n, size_t *put);

#endif
