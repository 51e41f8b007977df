/*
 * read123.h - helpers shared by the subfield and field readers (not public).
 */
#ifndef READ123_H
#define READ123_H

#include "f123.h"
#include "dr/record/record123.h"

// Copies the subfield the reader of f stands on (per sf_state_dr, cur_dm, cur_dv
// and cur_fc) into rd_str with snprintf semantics; *str_len gets its full
// length (0 for the array descriptor items). 0 when there is none.
int sfld123put(fm *f, char *rd_str, long rd_size, long *str_len);

#endif
