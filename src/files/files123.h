/*
 * files123.h - what the files room gives the rest of the library besides
 * the public operations (not public): the lookup of a stream's file record
 * and the cores that take one, the releases of the structures that the
 * descriptive and data record readers build (used by those readers and by
 * the close), and the value of a tag.
 */
#ifndef FILES123_H
#define FILES123_H

#include "f123.h"

// The open of beg123file after its stream is open: lists the file (mode
// 'r' or 'w') and, for reading, probes the leader. A failure before the
// file is listed closes *fp and sets it null.
int beg123list(const char *f_name, char m, long *int_level, char *ice, char *ccs, FILE **fp);

// Format trees, label structures and descriptions released so far
// (del123fmt, del123labs, del123dd): what is kept of one elsewhere is valid
// while this stays as it was when it was kept.
extern long desc123released;

// The progress hook of set123prog (null: none) and its argument.
extern f123prog_fn f123prog;
extern void *f123prog_ctx;

// Releases a tag pair list from its head; returns null to store back.
tl *del123tagp(tl *t);

// Releases a file title record with its title, tag pairs and user
// augmented file description; returns null to store back.
cr *del123cr(cr *c);

// Releases one data descriptive field entry with its name, dimensions,
// labels and format tree (not the entries after it).
void del123dd(dd *d);

// Releases a description list from the given entry on (head included);
// returns null to store back.
dd *del123ddlist(dd *d);

// Releases the dimensions and values of every field entry from d on along
// next (num_dim back to 0); with drop_entries the entries themselves too.
void del123drflds(dr *d, int drop_entries);

// The management record of a stream, or null. Selects nothing: get123level
// is the selection at the public boundary.
fm *fm123of(FILE *fp);

// set123stat for the file record f (its stream).
int set123stat_fm(fm *f, int *status);

// Releases a label pointer list from the given entry (head included);
// returns null to store back.
lp *del123lp(lp *p);

// Releases a repetition stack from its top entry down; returns null.
rs *del123rs(rs *r);

// The close of file record rec (stream *fp) once its record is ended:
// see files/end123file.cpp. lost and lost_why tell that a pending record
// was dropped, and why. Sets *fp to null.
int end123file_fm(fm *rec, FILE **fp, int lost, long lost_why);

// Value of a tag: its decimal value when it begins with an integer, else -1.
long tag123val(const char *tag);

#endif
