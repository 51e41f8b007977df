// Opens a file for reading or writing, creates its management record behind
// the list head and, for reading, probes the DDR leader for the interchange
// level and the two indicators. A failure before the record is listed closes
// the stream again (the handle comes back null); a failure after it (the
// probe) leaves the record listed, for end123file. Also defines the
// library's shared globals.
#include <cstring>

#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "files/files123.h"

fm *fm_hd = nullptr;
fm *cur_fm = nullptr;

const char FT = 0x1e;
const char UT = 0x1f;
const char SEP = static_cast<char>(0xff);
const char FT_STR[2] = {0x1e, 0};
const char UT_STR[2] = {0x1f, 0};
const char SEP_STR[2] = {static_cast<char>(0xff), 0};
const char DEL_STR[3] = {0x1e, 0x1f, 0};

char glb_str[GLB_STR_SIZE];
char glb_str2[GLB_STR_SIZE];

static int init_done = 0;

// Reads and discards n bytes; 0 when fewer arrive.
static int skip_bytes(FILE *fp, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::getc(fp) == EOF) return 0;
    return 1;
}

// A stream that no management record took in is closed here: no close of
// the library could find it. Returns 0 for the caller's failure return.
static int close_unlisted(FILE **fp)
{
    std::fclose(*fp);
    *fp = nullptr;
    return 0;
}

int beg123file(const char *f_name, char mode, long *int_level, char *ice, char *ccs, FILE **fp)
{
    char m;
    const char *fmode;
    if (mode == 'r' || mode == 'R') {
        m = 'r';
        fmode = "rb";
    } else if (mode == 'w' || mode == 'W') {
        m = 'w';
        fmode = "wb+";
    } else {
        return err123fail(nullptr, F123_E_ARG);
    }
    if (f_name == nullptr || fp == nullptr) return err123fail(nullptr, F123_E_ARG);

    *fp = std::fopen(f_name, fmode);
    if (*fp == nullptr) return err123fail(nullptr, F123_E_OPEN);
    return beg123list(f_name, m, int_level, ice, ccs, fp);
}

int beg123list(const char *f_name, char m, long *int_level, char *ice, char *ccs, FILE **fp)
{
    if (!init_done) {
        fm_hd = nullptr;
        cur_fm = nullptr;
        init_done = 1;
    }

    if (fm_hd == nullptr) {
        fm *head = static_cast<fm *>(mem123get(sizeof(fm)));
        if (head != nullptr) head->f_name = mem123dup("");
        if (head == nullptr || head->f_name == nullptr) {
            mem123put(head);
            err123fail(nullptr, F123_E_NOMEM);
            return close_unlisted(fp);
        }
        fm_hd = head;
    }

    fm *rec = static_cast<fm *>(mem123get(sizeof(fm)));
    rp *rphd = nullptr;
    if (rec != nullptr) {
        rec->f_name = mem123dup(f_name);
        rphd = static_cast<rp *>(mem123get(sizeof(rp)));
    }
    if (rec == nullptr || rec->f_name == nullptr || rphd == nullptr) {
        if (rec != nullptr) mem123put(rec->f_name);
        mem123put(rphd);
        mem123put(rec);
        // A head made for this open alone would outlive every file: no
        // close can ever remove it, since no record was linked.
        if (fm_hd->next == nullptr) {
            mem123put(fm_hd->f_name);
            if (cur_fm == fm_hd) cur_fm = nullptr;
            mem123put(fm_hd);
            fm_hd = nullptr;
        }
        err123fail(nullptr, F123_E_NOMEM);
        return close_unlisted(fp);
    }
    rec->fp = *fp;
    rec->open_mode = m;
    rec->rec_loc_hd = rphd;
    rec->cur_rp = rphd;
    rec->sf_state_dd = SDD_EMPTY;
    rec->sf_state_dr = SDR_NONE;

    rec->next = fm_hd->next;
    rec->back = fm_hd;
    if (fm_hd->next != nullptr) fm_hd->next->back = rec;
    fm_hd->next = rec;
    cur_fm = rec;

    if (m == 'r') {
        long lvl = 0;
        if (!skip_bytes(*fp, 5)) return err123read(rec, F123_E_LEADER);
        if (!g123int(*fp, 1, &lvl)) return err123read(rec, F123_E_LEADER);
        if (lvl < 1 || lvl > 3) return err123read(rec, F123_E_LEADER);
        if (int_level != nullptr) *int_level = lvl;
        if (!skip_bytes(*fp, 1)) return err123read(rec, F123_E_LEADER);
        char ice_buf[2];
        if (!g123str(*fp, ice_buf, 1)) return err123read(rec, F123_E_LEADER);
        if (ice != nullptr) std::memcpy(ice, ice_buf, std::strlen(ice_buf) + 1);
        if (!skip_bytes(*fp, 9)) return err123read(rec, F123_E_LEADER);
        char ccs_buf[4];
        if (!g123str(*fp, ccs_buf, 3)) return err123read(rec, F123_E_LEADER);
        if (ccs != nullptr) std::memcpy(ccs, ccs_buf, std::strlen(ccs_buf) + 1);
        std::rewind(*fp);
    } else {
        dl *lead = static_cast<dl *>(mem123get(sizeof(dl)));
        if (lead == nullptr) return err123fail(rec, F123_E_NOMEM);
        lead->ilevel = int_level ? *int_level : 0;
        lead->ice_ind = (ice != nullptr) ? ice[0] : ' ';
        if (ccs != nullptr) {
            std::strncpy(lead->ccs_ind, ccs, 3);
            lead->ccs_ind[3] = '\0';
        }
        lead->s_tag = 0;
        rec->dl_hd = lead;
    }

    cur_fm = fm_hd;
    return 1;
}
