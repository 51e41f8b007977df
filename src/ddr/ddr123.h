/*
 * ddr123.h - the cores of the descriptive record's operations (not public).
 * Each public operation of the room selects its file and calls its core
 * here, which works on the file record it is given; callers inside the
 * library call the cores, so no inner call changes cur_fm.
 */
#ifndef DDR123_H
#define DDR123_H

#include "f123.h"

int rd123ddrec_fm(fm *rec, char *string, long str_size, int *status);
int get123ddlen_fm(fm *rec, long *ddr_len);
int ld123ddrec_fm(fm *rec);
int beg123ddrec_fm(fm *rec);
int ver123ddtag_fm(fm *f);
int load123tagp_fm(fm *f, const char *string);
int get123adscr_fm(fm *f, const char *in_str);
int load123lab_fm(fm *f, const char *lstring);
int load123fmt_fm(fm *f, const char *ch_ptr);
int er123ddsfld_fm(fm *rec, int *status);
int er123ddfld_fm(fm *rec, int *status);
int er123ddrec_fm(fm *rec, int *status);

// Makes the description of `tag` current in f (cur_dd); 0 and no current
// description when the DDR holds no such tag.
int ret123match_fm(fm *f, const char *tag);

// Loads the labels of description d of file f from its label unit (empty
// text for none) by the rules of files with nine-character field controls:
// a leading '*' marks one set of labels that repeat; a concatenated field
// (data structure code 3) splits its text at the first "\\*" into labels
// read once and labels that repeat, both split at '!', and gets one empty
// label where a part it needs is empty. Other texts are read as in any
// file. 0 when no memory.
int lab123fc9(fm *f, dd *d, const char *lstring);

// Sets the repetition of a concatenated field's format tree: when the
// formats are used up, reading goes on from their start, one format skipped
// for each fixed label, unless the fixed labels take every format of one
// pass.
void fmt123cat(dd *d);

#endif
