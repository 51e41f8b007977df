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
#include "base/mem123.h"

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

// A format text with every number written only with zeros (a count of 0)
// made 1: the parser refuses a text for a zero count only if it takes
// this one.
inline std::string without_zero_counts(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j == i) {
            out += text[i++];
            continue;
        }
        std::string digits = text.substr(i, j - i);
        out += digits.find_first_not_of('0') == std::string::npos ? "1" : digits;
        i = j;
    }
    return out;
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


// A field description given readably: tag, field controls, label text
// ("" for none), format text ("" for none) and, for an array whose shape the
// description fixes, its extents.
struct FieldDesc {
    std::string tag;
    std::string cntrl;
    std::string labels;
    std::string formats;
    std::vector<long> dims;
};

inline dd *make_dd(const FieldDesc &s)
{
    dd *d = static_cast<dd *>(mem123get(sizeof(dd)));
    std::strncpy(d->tag, s.tag.c_str(), F123_TAGSZ - 1);
    std::strncpy(d->fd_cntrl, s.cntrl.c_str(), F123_TAGSZ - 1);
    if (!s.labels.empty()) d->labels = labels(s.labels);
    if (!s.formats.empty()) d->fmt_rt = tree(s.formats);
    if (!s.dims.empty()) {
        d->dim_lptr = static_cast<dm *>(mem123get(sizeof(dm)));
        dm *t = d->dim_lptr;
        for (long e : s.dims) {
            t->nxt = static_cast<dm *>(mem123get(sizeof(dm)));
            t = t->nxt;
            t->len = e;
        }
        d->num_dim = static_cast<long>(s.dims.size());
        d->prim_dms = s.dims.front();
    }
    return d;
}

inline void free_dd_list(dd *head)
{
    while (head != nullptr) {
        dd *n = head->next;
        head->labels = del123labs(head->labels);
        head->fmt_rt = del123fmt(head->fmt_rt);
        head->dim_lptr = del123dim(head->dim_lptr);
        mem123put(head->name);
        mem123put(head);
        head = n;
    }
}

// A description list (head entry first) for the given fields.
inline dd *make_dd_list(const std::vector<FieldDesc> &descs_in)
{
    dd *head = static_cast<dd *>(mem123get(sizeof(dd)));
    dd *t = head;
    for (const FieldDesc &s : descs_in) {
        t->next = make_dd(s);
        t = t->next;
    }
    return head;
}

// One decomposition on a scratch management record: the field text is the
// whole area unless fd_len says otherwise.
struct Decomp {
    bool ok = false;
    long consumed = 0;
    std::vector<std::vector<std::string>> rows; // "~" stands for an empty (null) value
    long num_dim = 0;
    std::vector<long> dims;
    std::string first_raw; // first value's first bytes, for bit strings
};

// raw: how many bytes of the first value to keep in first_raw (bit strings).
inline Decomp decompose(const FieldDesc &fdesc, const std::string &area, long fd_len = -1, long raw = 0)
{
    Decomp out;
    ScratchFm s;
    dd *head = make_dd_list({fdesc});
    s.rec.dd_hd = head;
    s.rec.cur_dd = head->next;
    dr field{};
    std::strncpy(field.tag, fdesc.tag.c_str(), F123_TAGSZ - 1);
    field.fd_len = fd_len >= 0 ? fd_len : static_cast<long>(area.size());
    s.rec.cur_dr = &field;
    std::vector<char> buf(area.begin(), area.end());
    buf.push_back('\0');
    char *cur = buf.data();
    char *end = buf.data() + area.size();
    out.ok = load123fld(&cur, end, 1) == 1;
    out.consumed = static_cast<long>(cur - buf.data());
    if (field.values != nullptr) {
        for (dv *r = field.values->nxt_vset; r != nullptr; r = r->nxt_vset) {
            std::vector<std::string> row;
            for (dv *v = r; v != nullptr; v = v->nxt_val) row.push_back(v->value ? v->value : "~");
            out.rows.push_back(row);
        }
        dv *f = field.values->nxt_vset;
        if (f != nullptr && f->value != nullptr && raw > 0) out.first_raw.assign(f->value, static_cast<size_t>(raw));
    }
    out.num_dim = field.num_dim;
    if (field.dim_lptr != nullptr)
        for (dm *m = field.dim_lptr->nxt; m != nullptr; m = m->nxt) out.dims.push_back(m->len);
    field.values = del123drvals(field.values);
    field.dim_lptr = del123dim(field.dim_lptr);
    s.rec.dd_hd = nullptr;
    s.rec.cur_dd = nullptr;
    free_dd_list(head);
    return out;
}

// An open file whose descriptive record is built by hand: the file holds a
// placeholder leader (so that the open can probe it) followed by the given
// data records; the description list and the DDR leader are attached to the
// file's management record and the stream is left at the first record.
struct HandFile {
    FILE *fp = nullptr;
    fm *rec = nullptr;
    std::string path;
    HandFile(const std::string &name, const std::string &records, const std::vector<FieldDesc> &descs_in,
             char level = '2')
    {
        std::string probe = std::string("00024") + level + "L   0600024   4404";
        path = put_file(name, probe + records);
        long lvl = 0;
        char ice[2], ccs[4];
        if (!beg123file(path.c_str(), 'r', &lvl, ice, ccs, &fp)) throw std::runtime_error("open failed");
        if (!get123level(fp)) throw std::runtime_error("no record");
        rec = cur_fm;
        rec->dl_hd = static_cast<dl *>(mem123get(sizeof(dl)));
        rec->dl_hd->ilevel = level - '0';
        rec->dl_hd->s_tag = 4;
        rec->dd_hd = make_dd_list(descs_in);
        std::fseek(fp, 24, SEEK_SET);
    }
    // Closes the file; the descriptions built here are released here.
    int close()
    {
        if (fp == nullptr) return 1;
        free_dd_list(rec->dd_hd);
        rec->dd_hd = nullptr;
        rec->cur_dd = nullptr;
        int ok = end123file(&fp);
        fp = nullptr;
        return ok;
    }
    ~HandFile() { close(); }
};

// One subfield as the reader delivers it.
struct Sub {
    int result;
    int status;
    std::string tag;
    char leadid;
    std::string bytes; // str_len bytes
    std::string text;  // rd_str as text
    std::string descr;
    std::string frmt;
};

inline Sub read_sub(FILE *fp)
{
    Sub s{};
    char tag[F123_TAGSZ] = {0};
    char buf[512];
    long len = -1;
    s.leadid = 0;
    s.result = rd123sfld(fp, tag, &s.leadid, buf, sizeof buf, &len, &s.status);
    s.tag = tag;
    if (s.result) {
        s.bytes.assign(buf, static_cast<size_t>(len < (long)sizeof buf ? len : (long)sizeof buf - 1));
        s.text = buf;
        char descr[256], frmt[F123_FMTSZ];
        if (chk123sfld(fp, tag, descr, sizeof descr, frmt, sizeof frmt)) {
            s.descr = descr;
            s.frmt = frmt;
        } else {
            s.descr = "<chk failed>";
        }
    }
    return s;
}

// "status:value" per subfield, up to a failure ("0/status") or the end of
// the file; array descriptor items are shown as "#number".
inline std::string read_all(FILE *fp, int limit = 1000)
{
    std::string out;
    for (int k = 0; k < limit; ++k) {
        Sub s = read_sub(fp);
        if (!out.empty()) out += ' ';
        if (!s.result) {
            out += "0/" + std::to_string(s.status);
            break;
        }
        bool item = s.descr == "NUMBER OF DIMENSIONS" || s.descr == "DIMENSION LENGTH";
        out += std::to_string(s.status) + ":" + (item ? "#" + s.text : s.bytes);
        if (s.status == STAT_EOF) break;
    }
    return out;
}

} // namespace drfx

#endif
