/*
 * ddr123.h - releases shared by the descriptive record reader's operations
 * and the close (not public).
 */
#ifndef DDR123_H
#define DDR123_H

#include "f123.h"

// Releases a tag pair list from its head; returns null to store back.
tl *del123tagp(tl *t);

// Releases a file title record with its title, tag pairs and user
// augmented file description; returns null to store back.
cr *del123cr(cr *c);

// Releases one data descriptive field entry with its name, dimensions,
// labels and format tree (not the entries after it).
void del123dd(dd *d);

#endif
