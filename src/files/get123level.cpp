// Selects the management record of a stream and makes it current.
#include "f123.h"

int get123level(FILE *fp)
{
    // The walk keeps its cursor in a register and sets the current record
    // once: every subfield read selects its file, mostly the first one.
    fm *r = nullptr;
    if (fp != nullptr && fm_hd != nullptr) {
        r = fm_hd->next; // the head stands for no file
        while (r != nullptr && r->fp != fp) r = r->next;
    }
    cur_fm = r;
    return r != nullptr;
}
