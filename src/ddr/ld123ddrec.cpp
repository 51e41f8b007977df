// Reads the DDR of a file into its descriptions: leader,
// directory, then each field's name, tag pairs, labels or array descriptor
// and format tree, in directory order; ends with the tag check.
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "ddr/ddr123.h"
#include "files/block123.h"
#include "files/files123.h"
#include "base/cs123.h"
#include "files/str123.h"

namespace {

// Reads a one-character leader item; an FT in its place gives 0.
bool get_char(blk123 &b, char *c)
{
    char buf[2];
    if (!blk123item(b, buf, 1)) return false;
    *c = buf[0];
    return true;
}

bool leader_items(blk123 &b, dl *ld)
{
    char id;
    if (!blk123int(b, 5, &ld->rec_len)) return false;
    if (!blk123int(b, 1, &ld->ilevel) || ld->ilevel < 1 || ld->ilevel > 3) return false;
    if (!get_char(b, &id) || id != 'L') return false;
    ld->lead_id = id;
    if (!get_char(b, &ld->ice_ind) || !get_char(b, &ld->resv_sp) || !get_char(b, &ld->appl_ind)) return false;
    // Field control length: none at level 1, six characters otherwise, or
    // nine (with the escape of the field's character set) at levels 2 and 3.
    if (!blk123int(b, 2, &ld->fd_cntrl_l)) return false;
    if (ld->fd_cntrl_l != (ld->ilevel == 1 ? 0 : 6) && !(ld->ilevel > 1 && ld->fd_cntrl_l == 9)) return false;
    if (!blk123int(b, 5, &ld->da_base)) return false;
    if (!blk123item(b, ld->ccs_ind, 3)) return false;
    if (!blk123int(b, 1, &ld->s_fdlen) || ld->s_fdlen < 1 || ld->s_fdlen > 9) return false;
    if (!blk123int(b, 1, &ld->s_fdpos) || ld->s_fdpos < 1 || ld->s_fdpos > 9) return false;
    if (!blk123int(b, 1, &ld->s_resv)) return false;
    if (!blk123int(b, 1, &ld->s_tag) || ld->s_tag < 1 || ld->s_tag > 7) return false;
    return true;
}

bool read_leader(FILE *fp, dl *ld)
{
    blk123 b;
    blk123start(b, fp, 24);
    if (!leader_items(b, ld)) return blk123fail(b);
    return true;
}

// The directory's entries and its terminator; a failure leaves the stream
// where reading the entries one character at a time would have.
bool read_directory(fm *rec, FILE *fp, const dl *ld, long dir_size, long entry)
{
    blk123 b;
    blk123start(b, fp, (dir_size > 0 ? dir_size : 0) + 1);
    dd *last = rec->dd_hd;
    for (long used = 0; used < dir_size; used += entry) {
        dd *d = static_cast<dd *>(mem123get(sizeof(dd)));
        if (d == nullptr) return blk123fail(b);
        last->next = d;
        last = d;
        rec->cur_dd = d;
        if (!blk123item(b, d->tag, ld->s_tag)) return blk123fail(b);
        if (!blk123int(b, ld->s_fdlen, &d->fd_len)) return blk123fail(b);
        if (!blk123int(b, ld->s_fdpos, &d->fd_pos)) return blk123fail(b);
    }
    char ft;
    return blk123char(b, &ft) == 1;
}

// Bytes from the current position to the end of the file, or -1 when the
// stream cannot tell.
long bytes_left(FILE *fp)
{
    long here = std::ftell(fp);
    if (here < 0 || std::fseek(fp, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(fp);
    if (std::fseek(fp, here, SEEK_SET) != 0 || size < 0) return -1;
    return size - here;
}

// Reads n bytes of field text as a block, marks its empty units and returns
// it (owned by the caller), or null.
char *read_units(FILE *fp, long n)
{
    char *text = static_cast<char *>(mem123get(static_cast<size_t>(n) + 1));
    if (text == nullptr) return nullptr;
    if (!g123fstr(fp, text, n) || !cki123nfld(&text)) {
        mem123put(text);
        return nullptr;
    }
    return text;
}

bool is_real(const char *unit) { return std::strcmp(unit, SEP_STR) != 0; }

// The name unit: a copy, or an empty text for the placeholder.
bool set_name(dd *d, const char *unit)
{
    mem123put(d->name);
    d->name = mem123dup(is_real(unit) ? unit : "");
    return d->name != nullptr;
}

// Reads fd_len characters of a whole field (its FT consumed, not stored).
char *read_whole(FILE *fp, long n)
{
    char *text = static_cast<char *>(mem123get(static_cast<size_t>(n) + 1));
    if (text == nullptr) return nullptr;
    if (!g123str(fp, text, n)) {
        mem123put(text);
        return nullptr;
    }
    return text;
}

bool file_control_field(fm *rec, FILE *fp, dd *d, long level, long cntrl_l)
{
    // One title record per file: a field 0002 read earlier may have made it.
    if (rec->cr_hd == nullptr) {
        rec->cr_hd = static_cast<cr *>(mem123get(sizeof(cr)));
        if (rec->cr_hd == nullptr) return false;
    }
    if (level > 1 && !g123str(fp, d->fd_cntrl, cntrl_l)) return false;
    char *text = read_units(fp, d->fd_len - (level > 1 ? cntrl_l : 0));
    if (text == nullptr) return false;
    bool ok = true;
    char *cur = text;
    long n = 0;
    char *title = str123tok(&cur, DEL_STR, &n);
    char *pairs = title ? str123tok(&cur, DEL_STR, &n) : nullptr;
    if (title != nullptr && is_real(title)) {
        mem123put(rec->cr_hd->f_title);
        rec->cr_hd->f_title = mem123dup(title);
        if (rec->cr_hd->f_title == nullptr) ok = false;
    }
    if (ok && pairs != nullptr && is_real(pairs)) ok = load123tagp_fm(rec, pairs) == 1;
    mem123put(text);
    return ok;
}

bool user_augmented_field(fm *rec, FILE *fp, dd *d)
{
    if (rec->cr_hd == nullptr) {
        rec->cr_hd = static_cast<cr *>(mem123get(sizeof(cr)));
        if (rec->cr_hd == nullptr) return false;
    }
    char *text = read_whole(fp, d->fd_len);
    if (text == nullptr) return false;
    mem123put(rec->cr_hd->u_afd);
    rec->cr_hd->u_afd = text;
    return true;
}

bool elementary_field(fm *rec, FILE *fp, dd *d, long rest)
{
    if (rest <= 1) {
        // Only a terminator (or nothing): consumed, no name, no format.
        char skip[2];
        return g123fstr(fp, skip, rest) == 1;
    }
    char *text = read_units(fp, rest);
    if (text == nullptr) return false;
    bool ok = true;
    char *cur = text;
    long n = 0;
    char *name = str123tok(&cur, DEL_STR, &n);
    char *format = name ? str123tok(&cur, DEL_STR, &n) : nullptr;
    if (name != nullptr) ok = set_name(d, name);
    if (ok && format != nullptr && is_real(format)) ok = load123fmt_fm(rec, format) == 1;
    mem123put(text);
    return ok;
}

bool structured_field(fm *rec, FILE *fp, dd *d, long rest)
{
    char *text = read_units(fp, rest);
    if (text == nullptr) return false;
    bool ok = true;
    char *cur = text;
    long n = 0;
    char *name = str123tok(&cur, DEL_STR, &n);
    char *labels = name ? str123tok(&cur, DEL_STR, &n) : nullptr;
    char *format = labels ? str123tok(&cur, DEL_STR, &n) : nullptr;
    if (name != nullptr) ok = set_name(d, name);
    if (ok && is123fc9(rec) && !(labels != nullptr && d->fd_cntrl[0] == '2' && is123adscr(labels))) {
        // Labels by the rules of nine-character field controls: a leading
        // '*', the parts of a concatenated field.
        ok = lab123fc9(rec, d, labels != nullptr && is_real(labels) ? labels : "");
    } else if (ok && labels != nullptr) {
        if (d->fd_cntrl[0] == '2' && is123adscr(labels))
            ok = get123adscr_fm(rec, labels) == 1;
        else if (is_real(labels))
            ok = load123lab_fm(rec, labels) == 1;
    }
    if (ok && format != nullptr && is_real(format)) ok = load123fmt_fm(rec, format) == 1;
    if (ok && d->fmt_rt != nullptr && d->cat_rep != nullptr) fmt123cat(d);
    mem123put(text);
    return ok;
}

} // namespace

int ld123ddrec_fm(fm *rec)
{
    if (rec == nullptr) return 0;
    FILE *fp = rec->fp;
    if (!beg123ddrec_fm(rec)) return 0;

    dl *ld = static_cast<dl *>(mem123get(sizeof(dl)));
    if (ld == nullptr) return 0;
    if (!read_leader(fp, ld)) {
        mem123put(ld);
        return 0;
    }
    // A write-mode file keeps its leader through the restart; the one read
    // replaces it.
    mem123put(rec->dl_hd);
    rec->dl_hd = ld;
    long level = ld->ilevel;
    long cntrl_l = ld->fd_cntrl_l;

    // The directory fills da_base - 25 bytes with whole entries; anything
    // else is no directory this reader can follow.
    long entry = ld->s_tag + ld->s_fdlen + ld->s_fdpos;
    long dir_size = ld->da_base - 25;
    if (dir_size > 0 && dir_size % entry != 0) return 0;
    if (!read_directory(rec, fp, ld, dir_size, entry)) return 0;

    // The field area is read in directory order, field after field. A field
    // length is checked before it sizes a read: never negative, never short
    // of the field controls, never beyond the end of the file.
    long left = bytes_left(fp);
    for (dd *d = rec->dd_hd->next; d != nullptr; d = d->next) {
        rec->cur_dd = d;
        long v = tag123val(d->tag);
        bool has_cntrl = level > 1 && v != 2;
        if (d->fd_len < 0 || (has_cntrl && d->fd_len < cntrl_l)) return 0;
        if (left >= 0) {
            if (d->fd_len > left) {
                // The read would have met the end of the file; leave the
                // stream as that read would have (its end-of-file indicator
                // set), so the caller sees the end of the file.
                if (std::fseek(fp, 0, SEEK_END) == 0) (void)std::getc(fp);
                return 0;
            }
            left -= d->fd_len;
        } else if (long ahead = str123left(fp, d->fd_len); ahead >= 0 && ahead < d->fd_len) {
            // A stream ends before the field does.
            str123toend(fp);
            return 0;
        }
        bool ok;
        if (v == 0) {
            ok = file_control_field(rec, fp, d, level, cntrl_l);
        } else if (v == 2) {
            ok = user_augmented_field(rec, fp, d);
        } else if (level == 1) {
            mem123put(d->name);
            d->name = read_whole(fp, d->fd_len);
            ok = d->name != nullptr;
        } else if (!g123str(fp, d->fd_cntrl, cntrl_l)) {
            ok = false;
        } else if (cntrl_l == 9) {
            // Every description has the label unit here, elementary ones
            // too; the escape names the character set of its A subfields.
            const char *esc = d->fd_cntrl + 6;
            d->lex_set = cs123class(esc, std::strlen(esc));
            ok = d->fd_len - cntrl_l > 1 ? structured_field(rec, fp, d, d->fd_len - cntrl_l)
                                         : elementary_field(rec, fp, d, d->fd_len - cntrl_l);
        } else if (d->fd_cntrl[0] == '0') {
            ok = elementary_field(rec, fp, d, d->fd_len - cntrl_l);
        } else {
            ok = structured_field(rec, fp, d, d->fd_len - cntrl_l);
        }
        if (!ok) return 0;
    }

    rec->cur_dd = rec->dd_hd;
    rec->sf_state_dd = SDD_WHOLE;
    return ver123ddtag_fm(rec);
}

int ld123ddrec(void) { return cur_fm != nullptr && ld123ddrec_fm(cur_fm); }
