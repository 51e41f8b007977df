/*
 * gvd123.h - the shared globals of the record-structure library. They are
 * defined once, beside the open operation.
 */
#ifndef GVD123_H
#define GVD123_H

#include "stc123.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of each of the two work areas. */
#define GLB_STR_SIZE 128000

extern fm *fm_hd;  /* head of the management record list; null when none */
extern fm *cur_fm; /* the management record being worked on */

extern const char FT;  /* field terminator 0x1E */
extern const char UT;  /* unit terminator 0x1F */
extern const char SEP; /* empty-unit mark 0xFF */
extern const char FT_STR[2];
extern const char UT_STR[2];
extern const char SEP_STR[2];
extern const char DEL_STR[3]; /* FT then UT */

extern char glb_str[GLB_STR_SIZE];
extern char glb_str2[GLB_STR_SIZE];

#ifdef __cplusplus
}
#endif

#endif
