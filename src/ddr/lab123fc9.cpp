// Loads the labels of a description of a file with nine-character field
// controls: a leading '*' opens no empty set, and a concatenated field's
// labels are one set whose part after "\\*" repeats.
#include <cstring>
#include <string>

#include "f123.h"
#include "ddr/ddr123.h"

namespace {

const char CAT_SPLIT[] = "\\\\*";

// Labels in the one set of d, and the entry of the label at index i.
sl *label_at(dd *d, long i)
{
    sl *e = d->labels != nullptr ? d->labels->nxt_lset : nullptr;
    for (; e != nullptr && i > 0; --i) e = e->nxt_lab;
    return e;
}

long count_labels(const std::string &part)
{
    if (part.empty()) return 0;
    long n = 1;
    for (char c : part)
        if (c == '!') ++n;
    return n;
}

} // namespace

int lab123fc9(fm *f, dd *d, const char *lstring)
{
    if (f == nullptr || d == nullptr || lstring == nullptr) return 0;
    f->cur_dd = d;
    d->cat_fixed = 0;
    d->cat_rep = nullptr;
    const char *split = d->fd_cntrl[0] == '3' ? std::strstr(lstring, CAT_SPLIT) : nullptr;
    if (split == nullptr && d->fd_cntrl[0] == '3' && *lstring == '\0') {
        // A concatenated field without labels: one empty label, repeating.
        if (!load123lab_fm(f, SEP_STR)) return 0;
        d->cat_rep = label_at(d, 0);
        return 1;
    }
    if (split == nullptr) {
        // The leading '*' of repeating subfields opens no set of its own.
        return load123lab_fm(f, *lstring == '*' ? lstring + 1 : lstring);
    }
    std::string fixed(lstring, static_cast<size_t>(split - lstring));
    std::string rep(split + sizeof CAT_SPLIT - 1);
    // Without repeating labels the repeating part is one empty label; an
    // empty fixed part has no labels.
    std::string text;
    if (fixed.empty()) text = rep.empty() ? std::string(SEP_STR) : rep;
    else text = fixed + "!" + rep;
    if (!load123lab_fm(f, text.c_str())) return 0;
    d->cat_fixed = count_labels(fixed);
    d->cat_rep = label_at(d, d->cat_fixed);
    return 1;
}
