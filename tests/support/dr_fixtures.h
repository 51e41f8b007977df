// Fixtures of the data record reader tests: format trees and label sets
// built by hand (in the shape the DDR loader gives them), a detached
// management record to run the iterators on, and small file helpers.
// Header-only: the fixture library of tests/support is built without the
// library's include paths, the test executables have them.
#ifndef DR_FIXTURES_H
#define DR_FIXTURES_H

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "mem123.h"

namespace drfx {

// A management record that is not in the open-file list, made current for
// tests of operations that work on cur_fm alone. Restores cur_fm on exit.
struct ScratchFm {
    fm rec{};
    fm *saved;
    ScratchFm();
    ~ScratchFm();
};


namespace detail {

inline fc *mk(fc *back)
{
    fc *n = static_cast<fc *>(mem123get(sizeof(fc)));
    if (n == nullptr) throw std::runtime_error("no memory");
    n->back = back;
    return n;
}

struct P {
    const std::string &s;
    size_t i = 0;
    char peek() const { return i < s.size() ? s[i] : '\0'; }
    long number()
    {
        long v = 0;
        bool any = false;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (s[i++] - '0');
            any = true;
        }
        return any ? v : -1;
    }
    void expect(char c)
    {
        if (peek() != c) throw std::runtime_error("bad format text: " + s);
        ++i;
    }
};

inline fc *members(P &p, fc *parent);

// One item; `first` tells whether it opens its group (then it is always
// wrapped in a group node). Returns the node placed at this level.
inline fc *item(P &p, fc *back, bool first)
{
    long count = p.number();
    if (p.peek() == '(') {
        fc *g = mk(back);
        g->rep_no = count < 0 ? 1 : count;
        p.expect('(');
        g->left = members(p, g);
        p.expect(')');
        return g;
    }
    if (!std::isalpha(static_cast<unsigned char>(p.peek()))) throw std::runtime_error("bad format text: " + p.s);
    fc *holder = nullptr;
    if (first || count >= 0) {
        holder = mk(back);
        holder->rep_no = count < 0 ? 1 : count;
    }
    fc *e = mk(holder ? holder : back);
    e->d_type = p.s[p.i++];
    if (p.peek() == '(') {
        ++p.i;
        long w = p.number();
        e->width = w < 0 ? 0 : w;
        if (p.peek() != ')') e->u_delim = p.s[p.i++];
        p.expect(')');
    }
    if (holder) {
        holder->left = e;
        return holder;
    }
    return e;
}

inline fc *members(P &p, fc *parent)
{
    fc *first = item(p, parent, true);
    fc *prev = first;
    while (p.peek() == ',') {
        ++p.i;
        fc *n = item(p, prev, false);
        prev->right = n;
        prev = n;
    }
    return first;
}

} // namespace detail

// A format tree for a well-formed format text such as (A,2(I(5),R)) or
// (A(,),B(32)): the root is a group of count 1 whose first member wraps the
// first item, later members are elements or counted groups. Released with
// del123fmt.
inline fc *tree(const std::string &text)
{
    detail::P p{text};
    fc *root = detail::mk(nullptr);
    root->rep_no = 1;
    p.expect('(');
    root->left = detail::members(p, root);
    p.expect(')');
    return root;
}

// Label sets from a label text such as A!B*C!D (empty labels allowed).
// Released with del123labs.
inline sl *labels(const std::string &text)
{
    sl *head = static_cast<sl *>(mem123get(sizeof(sl)));
    sl *prev_set = head;
    size_t i = 0;
    for (;;) {
        size_t star = text.find('*', i);
        std::string set = text.substr(i, star == std::string::npos ? std::string::npos : star - i);
        sl *first = nullptr, *prev = nullptr;
        size_t j = 0;
        for (;;) {
            size_t bang = set.find('!', j);
            std::string lab = set.substr(j, bang == std::string::npos ? std::string::npos : bang - j);
            sl *n = static_cast<sl *>(mem123get(sizeof(sl)));
            n->label = lab.empty() ? nullptr : mem123dup(lab.c_str());
            if (first == nullptr) first = n;
            else prev->nxt_lab = n;
            prev = n;
            if (bang == std::string::npos) break;
            j = bang + 1;
        }
        prev_set->nxt_lset = first;
        prev_set = first;
        if (star == std::string::npos) break;
        i = star + 1;
    }
    return head;
}

inline ScratchFm::ScratchFm() : saved(cur_fm) { cur_fm = &rec; }

inline ScratchFm::~ScratchFm()
{
    long r;
    while (pop123rs(&r)) {
    }
    free123lab();
    cur_fm = saved;
}

// Runs the format iterator on a tree from its root for n calls and returns
// the elements as "A,I(5),R(,)"; "FAIL" ends the list when a call fails.
inline std::string run_formats(fc *root, int n)
{
    ScratchFm s;
    s.rec.cur_fc = root;
    s.rec.cur_fcr = root;
    std::string out;
    for (int k = 0; k < n; ++k) {
        char t = 0, d = 0;
        long w = -1;
        if (!get123fmt(&t, &w, &d)) {
            out += out.empty() ? "FAIL" : ",FAIL";
            break;
        }
        if (!out.empty()) out += ',';
        out += t;
        if (d != 0) out += std::string("(") + d + ")";
        else if (w != 0) out += "(" + std::to_string(w) + ")";
    }
    return out;
}

// Writes bytes to a file in this test's scratch directory; returns its path.
inline std::string put_file(const std::string &name, const std::string &bytes)
{
    static std::string dir;
    if (dir.empty()) dir = ddfb::scratch_dir("dr");
    std::string path = dir + "/" + name;
    ddfb::write_file(path, bytes);
    return path;
}

} // namespace drfx

#endif
