/*
 * report123.h - the text report's line writer: one line per subfield,
 * composed in place in the output sink's buffer.
 *
 * The entry point is rep123view; rep123text and rep123flush carry the
 * report's other texts and its end.
 */
#ifndef REPORT123_H
#define REPORT123_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <cstring>

#include "f123.h"
#include "base/word123.h"
#include "report/num123.h"
#include "report/out123.h"

// Where report lines go: the output sink, and the piece of the line that
// the tag decides.
struct rep123out {
    out123 out;
    // "\n", the padded tag and a space: the same for every subfield of a
    // field, made again when the 16 bytes of the tag array change.
    std::uint64_t tag_w0, tag_w1;
    size_t tag_len;
    size_t piece_len;
    char piece[32];
};

// Starts writing to fp through buf (cap bytes, at least 256).
void rep123start(rep123out *o, FILE *fp, char *buf, size_t cap);

// Writes what is composed and lets go of a buffer of the writer's own;
// false when any write failed.
bool rep123end(rep123out *o);

// Writes what is composed so far; false when any write failed.
bool rep123flush(rep123out *o);

// Appends n bytes of text to the report as they are.
inline void rep123text(rep123out *o, const char *p, size_t n) { out123text(&o->out, p, n); }

// The report line of subfield *v (rd123view): "\n%-5s %-8s %-6s %6ld %s" of
// its tag, label, format, length and value; when its format holds a 'B',
// the value is its bytes, written as " Binary: " and two lowercase hex
// digits a byte, then " (hex)", and for 4 bytes also " %12ld (decimal)" of
// their signed value (s123tol with `reverse`). The line is also written to
// `echo` when it is not null. Every text is taken with its length: nothing
// past it is read. Precondition: the tag's array holds 16 bytes, those past
// its text never all 0xff.
void rep123view(rep123out *o, const f123view *v, int reverse, FILE *echo);

// The pieces of a report line, inline so that the browse loop composes its
// lines without a call per line. Every padded piece (put_left, put_num)
// writes 16 bytes at its place, so a line is given room for 16 bytes past
// each of them; every text is taken with its length.
namespace rep123line_detail {

inline constexpr char SPACES16[] = "                ";

using num123::HEX2;

// Appends s left-aligned in at least `width` (at most 16) characters
// ("%-Ns") at p.
inline char *put_left(char *p, const char *s, size_t n, size_t width)
{
    std::memcpy(p, SPACES16, 16);
    copy123n(p, s, static_cast<long>(n));
    return p + (n > width ? n : width);
}

// Appends v right-aligned in at least `width` (1 to 16) characters
// ("%Nld") at p.
inline char *put_num(char *p, long v, size_t width)
{
    std::memcpy(p, SPACES16, 16);
    if (static_cast<unsigned long>(v) < 10) {
        // The common length of a subfield: one digit.
        p[width - 1] = static_cast<char>('0' + v);
        return p + width;
    }
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    size_t n = num123::digit_count(u) + (v < 0 ? 1 : 0);
    char *e = p + (n > width ? n : width);
    num123::put_digits(e, u);
    if (v < 0) e[-static_cast<long>(n)] = '-';
    return e;
}

// Appends n bytes as two lowercase hexadecimal digits each at p.
inline char *put_hex(char *p, const unsigned char *b, long n)
{
    if (n == 4) {
        // The common binary value: a 32-bit number.
        std::memcpy(p, HEX2.d + 2 * b[0], 2);
        std::memcpy(p + 2, HEX2.d + 2 * b[1], 2);
        std::memcpy(p + 4, HEX2.d + 2 * b[2], 2);
        std::memcpy(p + 6, HEX2.d + 2 * b[3], 2);
        return p + 8;
    }
    for (long i = 0; i < n; ++i, p += 2) std::memcpy(p, HEX2.d + 2 * b[i], 2);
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

} // namespace rep123line_detail

// rep123view, inline (the browse loop's).
inline __attribute__((always_inline)) void rep123viewline(rep123out *o, const f123view *v, int reverse, FILE *echo)
{
    using namespace rep123line_detail;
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
            *p++ = ' ';
            p = put_num(p, num123::int32_of(v->value, reverse), 12);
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

// The report line of *v whose Data column is the text data[0..dn) as it
// stands (the binary forms and converted texts of files with nine-character
// field controls).
void rep123viewdata(rep123out *o, const f123view *v, const char *data, size_t dn, FILE *echo);

// The subfield of NUL-terminated texts, as the report lines take them (tag
// null: none; else an array of 16 bytes).
f123view rep123textview(const char *tag, const char *descr, const char *frmts, const char *val, long len);

// The same lines from texts: tag, descr, frmts and (for a text value) val
// are NUL-terminated texts (the tag in an array of 16 bytes as above); a
// binary val holds len bytes.
void rep123line(rep123out *o, const char *tag, const char *descr, const char *frmts, const char *val, long len,
                int reverse, FILE *echo);
void rep123data(rep123out *o, const char *tag, const char *descr, const char *frmts, long len, const char *data,
                size_t dn, FILE *echo);

#endif
