/*
 * files123.h - what the files room gives the rest of the library besides
 * the public operations (not public): the releases of the structures that
 * the descriptive and data record readers build, used by those readers and
 * by the close, and the value of a tag.
 */
#ifndef FILES123_H
#define FILES123_H

#include "f123.h"

// Releases a tag pair list from its head; returns null to store back.
tl *del123tagp(tl *t);

// Releases a file title record with its title, tag pairs and user
// augmented file description; returns null to store back.
cr *del123cr(cr *c);

// Releases one data descriptive field entry with its name, dimensions,
// labels and format tree (not the entries after it).
void del123dd(dd *d);

// Releases the dimensions and values of every field entry from d on along
// next (num_dim back to 0); with drop_entries the entries themselves too.
void del123drflds(dr *d, int drop_entries);

// Value of a tag: its decimal value when it begins with an integer, else -1.
long tag123val(const char *tag);

#endif
