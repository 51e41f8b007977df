/*
 * ddr123.h - the parts of the descriptive record reader that serve files
 * whose field controls are nine characters long (not public).
 */
#ifndef DDR123_H
#define DDR123_H

#include "f123.h"

// Loads the labels of description d from its label unit (empty text for
// none) by the rules of such files: a leading '*' marks one set of labels
// that repeat; a concatenated field (data structure code 3) splits its text
// at the first "\\*" into labels read once and labels that repeat, both
// split at '!', and gets one empty label where a part it needs is empty.
// Other texts are read as in any file. 0 when no memory.
int lab123fc9(dd *d, const char *lstring);

// Sets the repetition of a concatenated field's format tree: when the
// formats are used up, reading goes on from their start, one format skipped
// for each fixed label, unless the fixed labels take every format of one
// pass.
void fmt123cat(dd *d);

#endif
