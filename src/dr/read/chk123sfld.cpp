// Describes the subfield that the last successful rd123sfld (or rd123view)
// call delivered: its label text (the current label of each label set,
// joined by '!', or the fixed name of an array descriptor item) and its
// format text, such as I(5), as the subfield view made them.
#include "dr/read/read123.h"
#include "base/err123.h"

int chk123sfld(FILE *fp, const char *tag, char *descr, long descr_size, char *frmt, long frmt_size)
{
    if (descr == nullptr || frmt == nullptr || descr_size <= 0 || frmt_size <= 0)
        return err123fail(get123level(fp) ? cur_fm : nullptr, F123_E_ARG);
    descr[0] = '\0';
    frmt[0] = '\0';
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *f = cur_fm;
    if (tag == nullptr) return err123fail(f, F123_E_ARG);
    // Only the subfield just delivered can be described, and only with the
    // tag it came with: after a whole-field read, a failed read or a new
    // record there is none.
    if (f->sf_fmt != SF_HELD || f->cur_dr == nullptr || f->vw_hd == nullptr || !tag123eq(f->cur_dr->tag, tag))
        return err123fail(f, F123_E_NOFIELD);
    const f123view *v = &f->vw_hd->cur;
    if (v->label_len >= descr_size || v->format_len >= frmt_size) return err123fail(f, F123_E_BUFFER);
    std::memcpy(descr, v->label, static_cast<size_t>(v->label_len));
    descr[v->label_len] = '\0';
    std::memcpy(frmt, v->format, static_cast<size_t>(v->format_len));
    frmt[v->format_len] = '\0';
    return 1;
}
