// Describes the subfield that the last successful rd123sfld call delivered:
// its label text (the current label of each label set, joined by '!', or the
// fixed name of an array descriptor item) and its format text, such as I(5).
#include <cstring>

#include "ddr/ddr123.h"
#include "dr/read/read123.h"
#include "base/err123.h"

namespace {

int append(char *dst, long size, long *pos, const char *src, long n)
{
    if (*pos + n >= size) return 0;
    std::memcpy(dst + *pos, src, static_cast<size_t>(n));
    *pos += n;
    dst[*pos] = '\0';
    return 1;
}

int put_text(char *dst, long size, const char *text)
{
    long pos = 0;
    return append(dst, size, &pos, text, static_cast<long>(std::strlen(text)));
}

// The format text of a binary form, as the description writes it: letter,
// type digit, width in as many digits as written. A file has few of them:
// the texts made are kept with what they were made from. Out of line, so
// that the description of every other subfield stays as short as it was.
__attribute__((noinline)) int binary_form_text(const fc *e, char *frmt, long frmt_size)
{
    struct FormText {
        char form;
        long type, width, wdig;
        long n;
        char text[F123_FMTSZ];
    };
    static FormText forms[16];
    FormText &t = forms[static_cast<unsigned long>(e->width * 3 + e->bf_type) % 16];
    if (t.form != e->bf_form || t.type != e->bf_type || t.width != e->width || t.wdig != e->bf_wdig) {
        long n = 0;
        t.text[n++] = e->bf_form;
        t.text[n++] = static_cast<char>('0' + e->bf_type);
        char digits[24];
        i123toa(e->width, digits);
        long dn = static_cast<long>(std::strlen(digits));
        long wd = e->bf_wdig < 16 ? e->bf_wdig : 16;
        for (long i = dn; i < wd; ++i) t.text[n++] = '0';
        std::memcpy(t.text + n, digits, static_cast<size_t>(dn));
        n += dn;
        t.text[n] = '\0';
        t.n = n;
        t.form = e->bf_form;
        t.type = e->bf_type;
        t.width = e->width;
        t.wdig = e->bf_wdig;
    }
    long pos = 0;
    if (!append(frmt, frmt_size, &pos, t.text, t.n)) {
        frmt[0] = '\0';
        return 0;
    }
    return 1;
}

int describe(fm *f, const char *tag, char *descr, long descr_size, char *frmt, long frmt_size)
{
    if (tag == nullptr) return 0;
    dr *d = f->cur_dr;
    // The reader keeps the field's description current (always the first
    // one with its tag, as the lookup gives it); look up only when it is not.
    // When the description and the field carry the same tag, one comparison
    // with the caller's tag settles both.
    if (f->cur_dd == nullptr || d == nullptr || !tag123eq(f->cur_dd->tag, d->tag) ||
        !tag123eq(d->tag, tag)) {
        if (f->cur_dd == nullptr || !tag123eq(f->cur_dd->tag, tag)) {
            if (!ret123match_fm(f, tag)) return 0;
        }
        // Only the subfield just delivered can be described, and only with
        // the tag it came with: after a whole-field read, a failed read or a
        // new record there is none.
        if (d == nullptr || !tag123eq(d->tag, tag)) return 0;
    }
    if (f->sf_fmt != SF_HELD) return 0;
    dd *desc = f->cur_dd;

    const char *fixed = nullptr;
    long state = f->sf_state_dr;
    if (state == SDR_DIMS) {
        fixed = (f->cur_dm == d->dim_lptr) ? "NUMBER OF DIMENSIONS" : "DIMENSION LENGTH";
    } else if (state == SDR_VALUES && d->dim_lptr != nullptr && d->num_dim > 0 &&
               (f->cur_dv == d->values || f->cur_dv == nullptr)) {
        fixed = "DIMENSION LENGTH";
    }
    if (fixed != nullptr) {
        if (!put_text(descr, descr_size, fixed) || !put_text(frmt, frmt_size, "I")) {
            descr[0] = '\0';
            frmt[0] = '\0';
            return 0;
        }
        return 1;
    }

    if (desc->fmt_rt != nullptr && f->cur_fc != nullptr && f->cur_fc->bf_form != 0) {
        if (!binary_form_text(f->cur_fc, frmt, frmt_size)) return 0;
    } else if (desc->fmt_rt != nullptr && f->cur_fc != nullptr) {
        // The text depends on type, delimiter and width alone, and a file
        // has few such combinations: the texts made are kept in a small
        // table with what they were made from.
        struct FmtText {
            char type, delim;
            bool made;
            long width;
            long n;
            char text[16]; // a type, "(", at most 11 digits, ")"
        };
        static FmtText table[32];
        const fc *e = f->cur_fc;
        unsigned long key = static_cast<unsigned long>(e->width) * 7u + static_cast<unsigned char>(e->d_type) +
                            static_cast<unsigned long>(static_cast<unsigned char>(e->u_delim)) * 3u;
        FmtText &t = table[key % 32];
        if (!t.made || e->d_type != t.type || e->u_delim != t.delim || e->width != t.width) {
            char *text = t.text;
            std::memset(text, 0, sizeof t.text);
            long n = 0;
            if (e->d_type != '\0') text[n++] = e->d_type;
            if (e->u_delim != '\0' || e->width != 0) {
                text[n++] = '(';
                if (e->u_delim != '\0') {
                    text[n++] = e->u_delim;
                } else {
                    i123toa(e->width, text + n); // at most 11 characters
                    n += static_cast<long>(std::strlen(text + n));
                }
                text[n++] = ')';
            }
            text[n] = '\0';
            t.type = e->d_type;
            t.delim = e->u_delim;
            t.width = e->width;
            t.n = n;
            t.made = true;
        }
        if (frmt_size >= static_cast<long>(sizeof t.text)) {
            // The whole entry, its text and the zeros after it, in one move.
            std::memcpy(frmt, t.text, sizeof t.text);
        } else {
            long pos = 0;
            if (!append(frmt, frmt_size, &pos, t.text, t.n)) {
                frmt[0] = '\0';
                return 0;
            }
        }
    }

    if (desc->labels != nullptr && desc->labels->nxt_lset != nullptr) {
        // The label list must be the one built for this description: one
        // entry per set, in the order of the sets.
        sl *set = desc->labels->nxt_lset;
        lp *first = f->lp_hd != nullptr ? f->lp_hd->next : nullptr;
        if (first == nullptr) {
            f->cur_lp = nullptr;
            frmt[0] = '\0';
            return 0;
        }
        // The labels are copied as they are measured (they are short);
        // every byte stays below descr_size - 1, which leaves room for the NUL.
        const long last = descr_size - 1;
        long pos = 0;
        lp *e = first;
        bool ok = true;
        for (; e != nullptr; e = e->next) {
            if (set == nullptr || (e->first != set && e->first != desc->cat_rep)) {
                ok = false;
                break;
            }
            if (e != first) {
                if (pos >= last) {
                    ok = false;
                    break;
                }
                descr[pos++] = '!';
            }
            const char *lab = e->cur != nullptr ? e->cur->label : nullptr;
            if (lab != nullptr) {
                for (; *lab != '\0'; ++lab) {
                    if (pos >= last) break;
                    descr[pos++] = *lab;
                }
                if (*lab != '\0') {
                    ok = false;
                    break;
                }
            }
            set = set->nxt_lset;
        }
        // The cursor ends where the walk ended: past the entry that failed,
        // or at the end of the list.
        f->cur_lp = e != nullptr ? e->next : nullptr;
        if (!ok || set != nullptr) {
            descr[0] = '\0';
            frmt[0] = '\0';
            return 0;
        }
        descr[pos] = '\0';
    }
    return 1;
}

} // namespace

int chk123sfld(FILE *fp, const char *tag, char *descr, long descr_size, char *frmt, long frmt_size)
{
    if (descr == nullptr || frmt == nullptr || descr_size <= 0 || frmt_size <= 0)
        return err123fail(get123level(fp) ? cur_fm : nullptr, F123_E_ARG);
    descr[0] = '\0';
    frmt[0] = '\0';
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *f = cur_fm;
    if (describe(f, tag, descr, descr_size, frmt, frmt_size)) return 1;
    // The reasons are told apart here, off the path of the checks that pass.
    if (tag == nullptr) return err123fail(f, F123_E_ARG);
    if (f->sf_fmt != SF_HELD || f->cur_dr == nullptr || !tag123eq(f->cur_dr->tag, tag))
        return err123fail(f, F123_E_NOFIELD);
    return err123fail(f, F123_E_BUFFER);
}
