// Parses the format controls of the current data descriptive field, such as
// (A(4),I(6),2(R(10),R(10))), into its format tree (cur_dd->fmt_rt).
#include <climits>
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "base/cs123.h"
#include "ddr/ddr123.h"

namespace {

enum { ST_COUNT, ST_OPEN, ST_COMMA, ST_ELEMENT, ST_WIDTH };

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Adds a decimal digit to a count or width; false when the number would no
// longer fit in 32 bits.
bool add_digit(long *num, char c)
{
    long d = c - '0';
    if (*num > (static_cast<long>(INT_MAX) - d) / 10) return false;
    *num = *num * 10 + d;
    return true;
}

fc *new_node(fc *back)
{
    fc *n = static_cast<fc *>(mem123get(sizeof(fc)));
    if (n != nullptr) n->back = back;
    return n;
}

// In a file with nine-character field controls an element written as 'b' or
// 'B' directly followed by digits (b11, B24) is a binary form: its width is
// W bytes. [b, e) is the element's text from its letter to the character
// that ends it.
void binary_form(fc *n, const char *b, const char *e)
{
    if (e - b < 2 || (*b != 'b' && *b != 'B') || !is_digit(b[1])) return;
    bf123form form{};
    int st = bf123parse(b, static_cast<size_t>(e - b), &form);
    if (st == BF123_NOTFORM) return;
    n->bf_form = *b;
    n->bf_type = b[1] - '0';
    n->bf_wdig = static_cast<long>(e - b) - 2;
    n->width = st == BF123_FORM ? form.width : 0;
}

} // namespace

// Builds the tree of the format text [p, end), which starts with '(' and
// ends with ')'.
static int fmt_tree(fm *f, dd *fld, const char *p, const char *end, bool fc9);

int load123fmt_fm(fm *f, const char *ch_ptr)
{
    if (f == nullptr || f->cur_dd == nullptr || ch_ptr == nullptr) return 0;
    dd *fld = f->cur_dd;

    const char *p = ch_ptr;
    while (*p == ' ') ++p;
    if (*p == '\0') return 1;
    const char *end = p + std::strlen(p);
    const bool fc9 = is123fc9(f);
    if (fc9) {
        // Braces group as parentheses do.
        if ((*p != '(' && *p != '{') || (end[-1] != ')' && end[-1] != '}')) return 0;
        size_t n = static_cast<size_t>(end - p);
        char *copy = static_cast<char *>(mem123get(n + 1));
        if (copy == nullptr) return 0;
        for (size_t i = 0; i < n; ++i) copy[i] = p[i] == '{' ? '(' : p[i] == '}' ? ')' : p[i];
        int ok = fmt_tree(f, fld, copy, copy + n, fc9);
        mem123put(copy);
        return ok;
    }
    if (*p != '(' || end[-1] != ')') return 0;
    return fmt_tree(f, fld, p, end, false);
}

static int fmt_tree(fm *f, dd *fld, const char *p, const char *end, bool fc9)
{

    // A field is parsed once; a second call replaces the tree, never leaks it.
    fld->fmt_rt = del123fmt(fld->fmt_rt);
    fc *root = new_node(nullptr);
    if (root == nullptr) return 0;
    root->rep_no = 1;
    fld->fmt_rt = root;
    fc *cur = root;
    f->cur_fc = root;
    int state = ST_COUNT;
    const char *elem = nullptr; // an element's letter, while no '(' has followed it

    for (; p < end; ++p) {
        char c = *p;
        switch (state) {
        case ST_COUNT:
        case ST_OPEN:
        case ST_COMMA:
            if (is_digit(c)) {
                if (!add_digit(&cur->rep_no, c)) return 0;
                state = ST_COUNT;
            } else if (is_letter(c) && state == ST_COMMA) {
                cur->d_type = c;
                cur->rep_no = 0;
                elem = p;
                state = ST_ELEMENT;
            } else if (is_letter(c) || c == '(') {
                if (state != ST_COUNT) {
                    cur->rep_no = 1;
                } else if (cur->rep_no == 0) {
                    // A written count of 0 would make the group look like an
                    // element to the close below and to the iterator, so
                    // the members after it would land outside the root.
                    return 0;
                }
                fc *n = new_node(cur);
                if (n == nullptr) return 0;
                cur->left = n;
                cur = n;
                f->cur_fc = cur;
                if (c == '(') {
                    state = ST_OPEN;
                } else {
                    n->d_type = c;
                    elem = p;
                    state = ST_ELEMENT;
                }
            } else if (c == ',' && state == ST_COMMA) {
                cur->rep_no = 1;
            }
            break;

        case ST_ELEMENT:
            if (fc9 && elem != nullptr && (c == ')' || c == ',')) {
                binary_form(cur, elem, p);
                elem = nullptr;
            }
            if (c != ')' && c != ',' && !is_digit(c)) elem = nullptr;
            if (c == '(') {
                state = ST_WIDTH;
            } else if (c == ')') {
                while (cur->back != nullptr) {
                    cur = cur->back;
                    if (cur->right == nullptr && cur->left != nullptr && cur->left->rep_no != 0) break;
                }
                f->cur_fc = cur;
                // Once the outermost group is closed the tree is complete;
                // text after it (as in "(A)(5)") would need a node behind
                // the root, so it is ignored.
                if (cur == root) return 1;
            } else if (c == ',') {
                if (cur->left == nullptr && cur->back != nullptr && cur->back->left == cur) cur = cur->back;
                fc *n = new_node(cur);
                if (n == nullptr) return 0;
                cur->right = n;
                cur = n;
                f->cur_fc = cur;
                state = ST_COMMA;
            }
            break;

        case ST_WIDTH:
            if (is_digit(c)) {
                if (!add_digit(&cur->width, c)) return 0;
            } else if (c == ')') {
                if (cur->back != nullptr && cur->back->left == cur) {
                    cur = cur->back;
                    f->cur_fc = cur;
                    // Only a width written after the outermost group's first
                    // member, as in "(A()(5)", climbs to the root: the tree
                    // is complete there, as after the outermost group.
                    if (cur == root) return 1;
                }
                state = ST_ELEMENT;
            } else {
                cur->u_delim = c;
            }
            break;
        }
    }
    return 1;
}

int load123fmt(const char *ch_ptr) { return cur_fm != nullptr && load123fmt_fm(cur_fm, ch_ptr); }
