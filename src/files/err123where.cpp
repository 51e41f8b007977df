// Tells where the last read failure on a file happened: the number of the
// record being read (0 for the descriptive record, 1 for the first data
// record) and the byte offset of that record's first byte in the file.
// 0 when the stream is not the library's or no read has failed on it.
#include "f123.h"

int err123where(FILE *fp, long *rec_num, long *offset)
{
    if (rec_num != nullptr) *rec_num = 0;
    if (offset != nullptr) *offset = 0;
    fm *saved = cur_fm;
    int found = get123level(fp);
    fm *f = cur_fm;
    cur_fm = saved;
    if (!found || f->open_mode != 'r' || f->err == F123_OK) return 0;
    if (rec_num != nullptr) *rec_num = f->err_rec;
    if (offset != nullptr) *offset = f->err_pos;
    return 1;
}
