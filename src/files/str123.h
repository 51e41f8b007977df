/*
 * str123.h - the forward-only stream reader of the files room (not public).
 * beg123strm opens a file whose bytes come from a reader function (a pipe,
 * a decompressor, an archive member): they arrive in order and are never
 * sought. The stream the library reads is a stdio stream over a buffer of
 * its own, which holds the descriptive record whole until the data records
 * begin, and after that a window of the bytes last read, so that the give
 * backs of the leader and directory readers and the end-of-file test work
 * as on a file. Its size is never known ahead: questions of "what is left"
 * are answered by reading ahead as far as the question needs.
 */
#ifndef STR123_H
#define STR123_H

#include <cstdio>

// Bytes that lie ahead of the stream's reading position, counted up to
// `want` (fetched ahead as needed); fewer than `want` only when the stream
// ends first. -1 when fp is not a stream of beg123strm.
long str123left(FILE *fp, long want);

// Moves a stream of beg123strm to its end and reads there, so that its
// end-of-file indicator is set as a read that met the end would have left it.
void str123toend(FILE *fp);

// The file has ended where a record could begin, at an end marker: the bytes
// the reader still has are read and dropped, so that its own checks at its
// end (a CRC) run. False when the reader fails; true for other streams.
bool str123drain(FILE *fp);

// The descriptive record has been read: from here on the stream keeps only a
// window of the bytes behind its reading position. No effect on other streams.
void str123settle(FILE *fp);

#endif
