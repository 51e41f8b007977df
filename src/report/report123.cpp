// The report line writer: composes each line in place in the output
// sink's buffer.
//
// Preconditions (see report123.h): every text comes with its length, so no
// byte past it is read; every padded piece (put_left, put_num) writes 16
// bytes at its place, so a line is given room for 16 bytes past each of
// them.
#include "report/report123.h"

#include <cstdlib>
#include <cstring>

#include "f123.h"

using rep123line_detail::line_head;
using rep123line_detail::tag_piece;

void rep123start(rep123out *o, FILE *fp, char *buf, size_t cap)
{
    *o = rep123out{};
    out123start(&o->out, fp, buf, cap);
    // No piece is made before the first line: the bytes past F123_TAGSZ of
    // the tag array are never all 0xff.
    o->tag_w1 = ~0ULL;
}

bool rep123flush(rep123out *o) { return out123flush(&o->out); }

bool rep123end(rep123out *o) { return out123end(&o->out); }

void rep123view(rep123out *o, const f123view *v, int reverse, FILE *echo) { rep123viewline(o, v, reverse, echo); }

void rep123viewdata(rep123out *o, const f123view *v, const char *data, size_t dn, FILE *echo)
{
    // The tag piece as rep123view keeps it, so that the two kinds of lines
    // may follow each other in any order.
    tag_piece(o, v->tag);
    const size_t tl = o->tag_len;
    const size_t dl = static_cast<size_t>(v->label_len), fl = static_cast<size_t>(v->format_len);
    size_t need = 4 + tl + 5 + dl + 8 + fl + 6 + 24 + 64 + 1 + dn;
    if (!out123room(&o->out, need)) return;
    char *start = o->out.buf + o->out.len;
    char *p = line_head(o, start, v->label, dl, v->format, fl, v->len);
    *p++ = ' ';
    std::memcpy(p, data, dn);
    p += dn;
    o->out.len += static_cast<size_t>(p - start);
    if (echo != nullptr) std::fwrite(start, 1, static_cast<size_t>(p - start), echo);
}

f123view rep123textview(const char *tag, const char *descr, const char *frmts, const char *val, long len)
{
    f123view v{};
    if (tag != nullptr) std::memcpy(v.tag, tag, sizeof v.tag);
    v.label = descr;
    v.label_len = static_cast<long>(std::strlen(descr));
    v.format = frmts;
    v.format_len = static_cast<long>(std::strlen(frmts));
    v.binary = std::strchr(frmts, 'B') != nullptr;
    v.value = val;
    v.len = len;
    v.size = v.binary ? len : static_cast<long>(std::strlen(val));
    return v;
}

void rep123line(rep123out *o, const char *tag, const char *descr, const char *frmts, const char *val, long len,
                int reverse, FILE *echo)
{
    const f123view v = rep123textview(tag, descr, frmts, val, len);
    rep123view(o, &v, reverse, echo);
}

void rep123data(rep123out *o, const char *tag, const char *descr, const char *frmts, long len, const char *data,
                size_t dn, FILE *echo)
{
    const f123view v = rep123textview(tag, descr, frmts, "", len);
    rep123viewdata(o, &v, data, dn, echo);
}
