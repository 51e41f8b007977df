// Prepares an empty description list for a stream: releases the file title
// record, the leader (read mode) and every field description, and makes a
// new head entry current.
#include <cstring>

#include "files/files123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"

int beg123ddrec_fm(fm *rec)
{
    if (rec->fp == nullptr) return 0;
    std::rewind(rec->fp);

    rec->cr_hd = del123cr(rec->cr_hd);
    if (rec->open_mode == 'r' && rec->dl_hd != nullptr) {
        mem123put(rec->dl_hd);
        rec->dl_hd = nullptr;
    }
    rec->dd_hd = del123ddlist(rec->dd_hd);
    rec->cur_dd = nullptr;

    dd *head = static_cast<dd *>(mem123get(sizeof(dd)));
    if (head == nullptr) return 0;
    head->fd_len = -1;
    head->fd_pos = -1;
    rec->dd_hd = head;
    rec->cur_dd = head;
    rec->nld = 0;
    return 1;
}

int beg123ddrec(FILE *fp) { return get123level(fp) && beg123ddrec_fm(cur_fm); }
