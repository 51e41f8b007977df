// Selects the management record of a stream and makes it current.
#include "f123.h"

int get123level(FILE *fp)
{
    cur_fm = fm_hd;
    if (cur_fm != nullptr) cur_fm = cur_fm->next; // the head stands for no file
    while (cur_fm != nullptr) {
        if (cur_fm->fp == fp && fp != nullptr) return 1;
        cur_fm = cur_fm->next;
    }
    cur_fm = nullptr;
    return 0;
}
