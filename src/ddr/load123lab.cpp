// Builds the label sets of the current field description from its label
// unit: sets separated by '*', labels of a set by '!', empty ones kept.
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"

namespace {

bool is_sep(char c) { return c == '*' || c == '!'; }

// A label entry for the text [b, e); the placeholder alone is an empty label.
sl *new_label(const char *b, const char *e)
{
    sl *n = static_cast<sl *>(mem123get(sizeof(sl)));
    if (n == nullptr) return nullptr;
    if (!(e - b == 1 && *b == SEP)) {
        n->label = mem123dupn(b, static_cast<size_t>(e - b));
        if (n->label == nullptr) {
            mem123put(n);
            return nullptr;
        }
    }
    return n;
}

} // namespace

int load123lab_fm(fm *f, const char *lstring)
{
    if (f == nullptr || f->cur_dd == nullptr || lstring == nullptr) return 0;
    dd *fld = f->cur_dd;
    size_t len = std::strlen(lstring);
    if (len == 0) return 1;

    // Mark empty sets and labels, as the field text's empty units are marked:
    // before a leading separator and after every separator that another one
    // or the end follows.
    size_t marks = is_sep(lstring[0]) ? 1 : 0;
    for (size_t i = 0; i < len; ++i)
        if (is_sep(lstring[i]) && (i + 1 == len || is_sep(lstring[i + 1]))) ++marks;
    char *text = static_cast<char *>(mem123get(len + marks + 1));
    if (text == nullptr) return 0;
    size_t o = 0;
    if (is_sep(lstring[0])) text[o++] = SEP;
    for (size_t i = 0; i < len; ++i) {
        text[o++] = lstring[i];
        if (is_sep(lstring[i]) && (i + 1 == len || is_sep(lstring[i + 1]))) text[o++] = SEP;
    }
    text[o] = '\0';
    const char *end = text + o;

    fld->labels = del123labs(fld->labels);
    sl *head = static_cast<sl *>(mem123get(sizeof(sl)));
    if (head == nullptr) {
        mem123put(text);
        return 0;
    }
    fld->labels = head;
    f->cur_sl = head;

    // After marking no two separators meet and none starts or ends the text,
    // so every piece between them is one set or one label. A set's first
    // label is held by the set's entry itself.
    int ok = 1;
    sl *set = head;
    const char *p = text;
    while (ok && p < end) {
        const char *set_end = p;
        while (set_end < end && *set_end != '*') ++set_end;
        sl *first = nullptr;
        sl *last = nullptr;
        const char *q = p;
        while (q <= set_end) {
            const char *lab_end = q;
            while (lab_end < set_end && *lab_end != '!') ++lab_end;
            sl *e = new_label(q, lab_end);
            if (e == nullptr) {
                ok = 0;
                break;
            }
            if (first == nullptr) {
                first = e;
                set->nxt_lset = e;
                set = e;
                f->cur_sl = e;
            } else {
                last->nxt_lab = e;
            }
            last = e;
            q = lab_end + 1;
        }
        p = set_end + 1;
    }
    f->cur_sl = head;
    mem123put(text);
    return ok;
}

int load123lab(const char *lstring) { return cur_fm != nullptr && load123lab_fm(cur_fm, lstring); }
