/*
 * record123.h - the data record loader, the start and end of a record and
 * the windows in which the subfield reader walks large records, shared with
 * the readers and the record writer (not public).
 */
#ifndef RECORD123_H
#define RECORD123_H

#include "f123.h"
#include "dr/values/values123.h"

// Values of fm.sf_fmt as the subfield reader keeps it: whether the subfield
// last delivered is still on hand for get123sfld and chk123sfld, or whether
// a read has failed (after which only the close is defined). Ending a record
// lets go of the subfield on hand.
enum { SF_NONE = 0, SF_HELD = 1, SF_FAILED = 2 };

// Values made per window by the subfield reader; a record of no more values
// than this is decomposed whole, as ld123rec does. Tests may lower it.
extern long dr123_window;

// Loads the next data record of f as ld123rec does; with `windowed`, a record of
// more than dr123_window values is only decomposed up to there, and the rest
// is decomposed as the subfield reader reaches it (the whole record is still
// checked at load, so a record that fails to decompose fails here, as with
// ld123rec).
int dr123load(fm *f, int windowed);

// The cores of the room's public operations: each does what the operation
// of the same name without _fm does, on file f.
int beg123rec_fm(fm *f);
int end123rec_fm(fm *f);
int ver123drtag_fm(fm *f);
int stc123empty_fm(fm *f);

// The subfield reader's windows of file f (each a no-op without a window):
// dr123winfield makes field d's first values when the reader enters it;
// dr123winmore makes the next window of d when the reader stands on its
// last value made (the values before that one are released first; the
// reader sees from the value lists whether any were made); dr123wincomplete
// decomposes all the rest of the record at once (for readers of whole
// fields); dr123windrop releases the window with its record. The first three
// return 0 on failure.
int dr123winfield(fm *f, dr *d);
int dr123winmore(fm *f, dr *d);
int dr123wincomplete(fm *f);
void dr123windrop(fm *f);
// True when field d of f is one of the fields decomposed window by window
// (whose values are released once delivered), so that it cannot be given
// whole again.
int dr123winpartial(const fm *f, const dr *d);
// Hands f a window: the record's field area (owned from then on), the
// cursor in it, and field d with its decomposition s part-done (s null: d is
// not started yet). The format iterator's state is taken from f into the
// window. 0 when no memory (the area is then released).
int dr123winmake(fm *f, char *area, char *cursor, char *end, dr *d, const dr123dec *s);
// Checks that the rest of the record behind f's new window decomposes: the
// values are cut on copies of the window's state and not kept, so the window
// goes on from where it stands. 0 when a value fails (or no memory).
int dr123wincheck(fm *f);

#endif
