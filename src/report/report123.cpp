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
#include "base/word123.h"
#include "report/num123.h"

namespace {

using num123::digit_count;
using num123::put_digits;

const char HEX[] = "0123456789abcdef";

const char SPACES16[] = "                ";

// Appends s left-aligned in at least `width` (at most 16) characters
// ("%-Ns") at p. Writes up to 16 bytes at p even when the text is shorter:
// the caller leaves that much room.
inline char *put_left(char *p, const char *s, size_t n, size_t width)
{
    std::memcpy(p, SPACES16, 16);
    copy123n(p, s, static_cast<long>(n));
    return p + (n > width ? n : width);
}

// Appends v right-aligned in at least `width` (at most 16) characters
// ("%Nld") at p. Writes up to 16 bytes at p even when the number is
// shorter: the caller leaves that much room.
inline char *put_num(char *p, long v, size_t width)
{
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    size_t n = digit_count(u) + (v < 0 ? 1 : 0);
    std::memcpy(p, SPACES16, 16);
    char *e = p + (n > width ? n : width);
    put_digits(e, u);
    if (v < 0) e[-static_cast<long>(n)] = '-';
    return e;
}

// Appends n bytes as two lowercase hexadecimal digits each at p.
inline char *put_hex(char *p, const unsigned char *b, long n)
{
    for (long i = 0; i < n; ++i) {
        *p++ = HEX[b[i] >> 4];
        *p++ = HEX[b[i] & 15];
    }
    return p;
}

// The line's start with the padded tag, made again only when the tag changes
// (compared as the two words of its 16-byte array).
inline void tag_piece(rep123out *o, const char *tag)
{
    std::uint64_t t0, t1;
    std::memcpy(&t0, tag, 8);
    std::memcpy(&t1, tag + 8, 8);
    if (t0 != o->tag_w0 || t1 != o->tag_w1) {
        size_t n = static_cast<size_t>(nul123in16(tag));
        o->tag_len = n < F123_TAGSZ - 1 ? n : F123_TAGSZ - 1;
        o->piece[0] = '\n';
        char *e = put_left(o->piece + 1, tag, o->tag_len, 5);
        *e++ = ' ';
        o->piece_len = static_cast<size_t>(e - o->piece);
        o->tag_w0 = t0;
        o->tag_w1 = t1;
    }
}

// The tag piece, label, format and length of a line, written at p; returns
// the end.
inline char *line_head(const rep123out *o, char *p, const char *descr, size_t dl, const char *frmts, size_t fl, long len)
{
    std::memcpy(p, o->piece, 16);
    p += o->piece_len;
    p = put_left(p, descr, dl, 8);
    *p++ = ' ';
    p = put_left(p, frmts, fl, 6);
    *p++ = ' ';
    p = put_num(p, len, 6);
    return p;
}

} // namespace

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

void rep123view(rep123out *o, const f123view *v, int reverse, FILE *echo)
{
    static_assert(F123_TAGSZ < 16, "the last bytes of the 16-byte tag array stay 0");
    tag_piece(o, v->tag);
    const size_t tl = o->tag_len;
    const size_t dl = static_cast<size_t>(v->label_len), fl = static_cast<size_t>(v->format_len);
    const bool binary = v->binary != 0;
    const long len = v->len;
    // The text is written up to its first NUL: a text holding one has more
    // bytes (size) than its length; an array descriptor item has length 0.
    size_t vl = binary ? 0 : static_cast<size_t>(v->size);
    if (!binary && v->size != len) {
        const void *nul = std::memchr(v->value, '\0', vl);
        if (nul != nullptr) vl = static_cast<size_t>(static_cast<const char *>(nul) - v->value);
    }
    const size_t blen = len > 0 ? static_cast<size_t>(len) : 0;
    // 16 bytes of room after each padded piece (put_left, put_num); each
    // piece takes at most its text and its padding.
    size_t need = 4 + tl + 5 + dl + 8 + fl + 6 + 24 + 64 + (binary ? 9 + 2 * blen + 6 + 1 + 24 + 10 : 1 + vl);
    if (!out123room(&o->out, need)) return;
    char *start = o->out.buf + o->out.len;
    char *p = line_head(o, start, v->label, dl, v->format, fl, len);
    if (binary) {
        std::memcpy(p, " Binary: ", 9);
        p = put_hex(p + 9, reinterpret_cast<const unsigned char *>(v->value), len);
        std::memcpy(p, " (hex)", 6);
        p += 6;
        if (len == 4) {
            long li = 0;
            s123tol(v->value, &li, reverse);
            *p++ = ' ';
            p = put_num(p, li, 12);
            std::memcpy(p, " (decimal)", 10);
            p += 10;
        }
    } else {
        *p++ = ' ';
        copy123n(p, v->value, static_cast<long>(vl));
        p += vl;
    }
    o->out.len += static_cast<size_t>(p - start);
    if (echo != nullptr) std::fwrite(start, 1, static_cast<size_t>(p - start), echo);
}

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
