/*
 * writer123.h - the cores of the record writer's operations (not public):
 * each does what the operation of the same name without _fm does, on the
 * file record it is given.
 */
#ifndef WRITER123_H
#define WRITER123_H

#include "f123.h"

int uld123rec_fm(fm *rec);
int cmp123drdir_fm(fm *rec);
int cmp123drlead_fm(fm *rec);

#endif
