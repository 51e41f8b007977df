// Selects the management record of a stream and makes it current.
#include "files/files123.h"

fm *fm123of(FILE *fp)
{
    // The walk keeps its cursor in a register: every subfield read selects
    // its file, mostly the first one.
    fm *r = nullptr;
    if (fp != nullptr && fm_hd != nullptr) {
        r = fm_hd->next; // the head stands for no file
        while (r != nullptr && r->fp != fp) r = r->next;
    }
    return r;
}

int get123level(FILE *fp)
{
    fm *r = fm123of(fp);
    cur_fm = r;
    return r != nullptr;
}
