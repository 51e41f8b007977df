/*
 * json123.h - the JSON Lines report of the browse driver: one JSON object a
 * line (UTF-8, RFC 8259), written to its stream in large blocks.
 *
 *   {"type":"ddr","file":F,"leader":{...},"fields":[{"tag","controls","name","labels","formats"},...]}
 *   {"type":"record","file":F,"number":N,"offset":BYTE,"fields":[{"tag":T,"subfields":[...]},...]}
 *   ...
 *   {"type":"end","file":F,"records":N}   or   {"type":"error","file":F,"record":N,"message":M[,"reason":R]}
 *
 * A subfield is {"label","format","length", and its value}: "value" a
 * string for text, every byte of it, U+0000 for a NUL (a text that holds a
 * NUL or is not valid UTF-8, U+FFFD for each invalid byte, also has "hex"
 * with its bytes), and for I, R and S values whose text is a number
 * "number" beside it; a number for a decoded binary
 * form, with "hex" beside it (null when the number is not finite); "hex",
 * and "int" for four bytes, for a bit string. The texts are those of the
 * text report's line for the same subfield. An input name that is not
 * valid UTF-8 also has "file_hex" with its bytes beside every "file".
 */
#ifndef JSON123_H
#define JSON123_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "f123.h"
#include "report/ddr123view.h"
#include "report/jsnum123.h"
#include "report/num123.h"
#include "report/out123.h"

// Where the lines go: the stream, the lines composed and not yet written,
// the file member (written once, used on every line), and the state of the
// record line being composed.
struct js123out {
    out123 out;     // the output sink
    char *file;     // `"file":"..."` of the input's name
    size_t file_len;
    int in_record;  // a record line is open
    int in_field;   // a field object of it is open
    int sub_count;  // subfields of the open field so far
};

// Starts writing to fp; `name` is the input's name as given. False when no
// room could be had.
bool js123start(js123out *o, FILE *fp, const char *name);

// Writes what is composed and releases the writer's buffers; false when any
// write failed.
bool js123end(js123out *o);

// The ddr line: the leader's facts and every field description of the DDR
// view (ddr123make).
void js123ddr(js123out *o, const ddr123view &v);

// Opens the line of record `number` (from 1) that begins at byte `offset`.
void js123record(js123out *o, long number, long offset);

// Opens a field of the open record line.
void js123field(js123out *o, const char *tag);

// js123field of the tag tag[0..n).
void js123fieldn(js123out *o, const char *tag, size_t n);

// js123field of a view's tag (16 bytes, those past the tag 0): a tag of
// four bytes is measured without a call.
inline void js123fieldview(js123out *o, const char (&tag)[16])
{
    std::uint64_t w;
    std::memcpy(&w, tag, 8);
    // Bytes 0 to 3 not 0 and byte 4 0: a tag of four bytes.
    const std::uint64_t low = w & 0xffffffffffULL;
    const bool four = ((low - 0x01010101ULL) & ~low & 0x80808080ULL) == 0 && (low >> 32) == 0;
    js123fieldn(o, tag, four ? 4 : strnlen(tag, sizeof tag));
}

// One subfield of the open field, *v as rd123view delivered it: label,
// format, length and value as the text report's line has them, except that
// a text holding a NUL byte gives all its bytes (v->size) as its length and
// value, a NUL as U+0000, with its hex. q is its
// format (v->sfmt) in a file with nine-character field controls, else null:
// its binary forms become numbers, its ISO 8859-1 and UCS-2 texts UTF-8, as
// in the text report. Every text is taken with its length.
void js123view(js123out *o, const f123view *v, int reverse, const f123sfmt *q);

// One subfield of the open field, from the same texts as the report line:
// label descr, format frmts, the value val of len bytes (all the bytes the
// reader delivers, those behind a NUL in a text included; `reverse` as for
// the report's decimal of four bytes).
// q is the subfield's format (get123sfmt) in a file with nine-character
// field controls, else null: its binary forms become numbers, its ISO
// 8859-1 and UCS-2 texts UTF-8, as in the text report.
// descr, frmts and a text val are NUL-terminated; a binary val holds len
// bytes.
void js123subfield(js123out *o, const char *descr, const char *frmts, const char *val, long len, int reverse,
                   const f123sfmt *q);

// The pieces of a subfield's object, inline so that the browse loop writes
// the common subfield without a call (js123viewline).
namespace js123line_detail {

inline constexpr char HEX[] = "0123456789abcdef";

// A literal at p; returns the end.
template <size_t N> inline char *put_lit(char *p, const char (&s)[N])
{
    std::memcpy(p, s, N - 1);
    return p + (N - 1);
}

using num123::HEX2;

// Writes the two hex digits of each of n bytes at p; returns the end.
inline char *put_hex_digits(char *p, const char *v, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(p, HEX2.d + 2 * static_cast<unsigned char>(v[i]), 2);
        p += 2;
    }
    return p;
}

// Writes `"hex":"..."` of n bytes at p (2 n + 8 bytes); returns the end.
inline char *put_hex(char *p, const char *v, size_t n)
{
    std::memcpy(p, "\"hex\":\"", 7);
    p = put_hex_digits(p + 7, v, n);
    *p++ = '"';
    return p;
}

#ifdef __SSE2__
// Not 0 when a byte of a or b does not stand for itself in a JSON string:
// below 0x20 or from 0x80 (below 0x20 as a signed byte), '"' or '\\'.
inline std::uint64_t unplain16(std::uint64_t a, std::uint64_t b)
{
    const __m128i x = _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
    const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    return static_cast<std::uint64_t>(_mm_movemask_epi8(bad));
}
#else
inline std::uint64_t unplain8(std::uint64_t w);
inline std::uint64_t unplain16(std::uint64_t a, std::uint64_t b) { return unplain8(a) | unplain8(b); }
#endif

// Not 0 when a byte of w does not stand for itself in a JSON string; 0
// when all eight do (see js123string).
inline std::uint64_t unplain8(std::uint64_t w)
{
#ifdef __SSE2__
    return unplain16(w, w);
#else
    const std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    return ((w - ones * 0x20) | ((w ^ (ones * '"')) - ones) | ((w ^ (ones * '\\')) - ones) | w) & highs;
#endif
}

// Writes the n bytes at s (n at most 16) quoted at p when all of them stand
// for themselves and returns the end; nullptr (nothing written) when one
// does not. Two overlapping words (of 8 or 4 bytes) cover the text, so
// nothing outside s[0..n) is read, nor outside p[0..n + 2) written.
inline __attribute__((always_inline)) char *put_plain16(char *p, const char *s, size_t n)
{
    if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        if (unplain16(a, b)) return nullptr;
        std::memcpy(p + 1, &a, 8);
        std::memcpy(p + 1 + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        if (unplain8(a | static_cast<std::uint64_t>(b) << 32)) return nullptr;
        std::memcpy(p + 1, &a, 4);
        std::memcpy(p + 1 + n - 4, &b, 4);
    } else if (n > 0) {
        // One to three bytes: the first, middle and last, beside plain letters.
        const unsigned char c0 = static_cast<unsigned char>(s[0]), c1 = static_cast<unsigned char>(s[n / 2]),
                            c2 = static_cast<unsigned char>(s[n - 1]);
        if (unplain8(0x6161616161000000ULL | c0 | c1 << 8 | static_cast<std::uint64_t>(c2) << 16)) return nullptr;
        p[1] = static_cast<char>(c0);
        p[1 + n / 2] = static_cast<char>(c1);
        p[n] = static_cast<char>(c2);
    }
    p[0] = '"';
    p[n + 1] = '"';
    return p + n + 2;
}

// Whether a format text (I(6), R, S(,)) gives a fixed width: its letter is
// followed by a parenthesised width.
inline bool fixed_width(const char *frmts, size_t n) { return n > 2 && frmts[1] == '(' && frmts[2] >= '1' && frmts[2] <= '9'; }

// The n bytes at s (1 to 8) as one word, the first byte lowest, zero above
// them. Overlapping loads cover the text, so nothing outside s[0..n) is
// read.
inline std::uint64_t load8(const char *s, size_t n)
{
    if (n == 8) {
        std::uint64_t a;
        std::memcpy(&a, s, 8);
        return a;
    }
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        return a | static_cast<std::uint64_t>(b) << (8 * (n - 4));
    }
    return static_cast<unsigned char>(s[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(s[n / 2])) << (8 * (n / 2)) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(s[n - 1])) << (8 * (n - 1));
}

constexpr std::uint64_t ONES8 = 0x0101010101010101ULL;

// The high bit of each byte of w that equals c.
inline std::uint64_t bytes_eq(std::uint64_t w, unsigned char c)
{
    const std::uint64_t x = w ^ (ONES8 * c);
    return ~(((x & (ONES8 * 0x7f)) + ONES8 * 0x7f) | x) & (ONES8 * 0x80);
}

// A short number text (1 to 8 bytes) that js123number writes as its own
// bytes from one place on: unsigned digits (I) or unsigned digits with a
// point and digits after it (R, S), blanks before them only in a fixed
// width, no exponent. I drops its leading zeros (keeping the last digit);
// R and S, whose first digit is not 0 or is a 0 just before the point and
// a digit that is not, drop the fraction's trailing zeros, and the point
// with them when nothing is left after it. Writes the number at q (8 bytes
// are written) and returns its end; q when the text is no number at all
// (a blank in a text of no fixed width); nullptr when the text is not of
// these forms, for js123number to judge.
inline __attribute__((always_inline)) char *put_short_number(char *q, char t, bool fixed, const char *v, size_t n)
{
    const std::uint64_t w = load8(v, n);
    const std::uint64_t valid = (n == 8 ? ~0ULL : (1ULL << (8 * n)) - 1) & (ONES8 * 0x80);
    const std::uint64_t d = w ^ (ONES8 * '0');
    // Bytes of d from 10 up: not digits (no carry between bytes).
    const std::uint64_t nondigit = (((d & (ONES8 * 0x7f)) + ONES8 * 0x76) | d) & valid;
    const std::uint64_t digit = valid & ~nondigit;
    const std::uint64_t blank = bytes_eq(w, ' ') & valid;
    if (!fixed && blank != 0) return q; // no blank in a number of no fixed width
    if (digit == 0) return nullptr;
    const std::uint64_t first = digit & (0 - digit); // the first digit's bit
    const std::uint64_t zero = bytes_eq(w, '0') & valid;
    unsigned from, to; // the bytes written: from..to
    if (t == 'I') {
        // Blanks, then digits to the end.
        if (nondigit >= first || (nondigit & ~blank) != 0) return nullptr;
        const std::uint64_t rest = valid & ~(blank | zero);
        from = rest != 0 ? static_cast<unsigned>(__builtin_ctzll(rest)) >> 3 : static_cast<unsigned>(n - 1);
        to = static_cast<unsigned>(n - 1);
    } else {
        // Blanks, digits, one point, digits to the end.
        const std::uint64_t point = bytes_eq(w, '.') & valid;
        const std::uint64_t other = nondigit & ~point;
        if (point == 0 || (point & (point - 1)) != 0 || point < first || v[n - 1] == '.' || other >= first ||
            (other & ~blank) != 0)
            return nullptr;
        // 0.d with d not 0, or a first digit that is not 0.
        if ((zero & first) != 0 && ((first << 8) != point || (zero & (first << 16)) != 0)) return nullptr;
        from = static_cast<unsigned>(__builtin_ctzll(first)) >> 3;
        to = static_cast<unsigned>(63 - __builtin_clzll(valid & ~zero)) >> 3;
        if (to == static_cast<unsigned>(__builtin_ctzll(point)) >> 3) --to; // a whole number: no point
    }
    const std::uint64_t out = w >> (8 * from);
    std::memcpy(q, &out, 8);
    return q + (to - from + 1);
}

// put_short_number of a text of 9 to 16 bytes, byte by byte (at most 16
// bytes are written at q).
inline char *put_number16(char *q, char t, bool fixed, const char *v, size_t n)
{
    auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    size_t i = 0;
    if (fixed)
        while (i < n && v[i] == ' ') ++i;
    const size_t from0 = i;
    while (i < n && digit(v[i])) ++i;
    size_t from = from0, to = n - 1;
    if (t == 'I') {
        // Blanks, then digits to the end.
        if (i != n || from0 == n) return nullptr;
        while (from < to && v[from] == '0') ++from;
    } else {
        // Blanks, digits, one point, digits to the end.
        const size_t point = i;
        if (point == from0 || point + 1 >= n || v[point] != '.') return nullptr;
        for (++i; i < n && digit(v[i]);) ++i;
        if (i != n) return nullptr;
        // 0.d with d not 0, or a first digit that is not 0.
        if (v[from] == '0' && (point != from + 1 || v[point + 1] == '0')) return nullptr;
        while (v[to] == '0') --to;
        if (to == point) --to; // a whole number: no point
    }
    const size_t k = to - from + 1;
    if (k >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, v + from, 8);
        std::memcpy(&b, v + to - 7, 8);
        std::memcpy(q, &a, 8);
        std::memcpy(q + k - 8, &b, 8);
    } else {
        const std::uint64_t w = load8(v + from, k);
        std::memcpy(q, &w, 8);
    }
    return q + k;
}

// Writes `,"number":N` at p for the text v[0..n) of a value of format letter
// t (I, R or S) when it is a number (js123number); returns the end (p when
// none). At most n + 10 + JS123_NUMBER_EXTRA bytes are written (the short
// forms' 16 bytes fit within them).
inline __attribute__((always_inline)) char *put_number(char *p, char t, bool fixed, const char *v, size_t n)
{
    char *q = put_lit(p, ",\"number\":");
    // A blank in a text of no fixed width: no number.
    if (!fixed && n != 0 && (v[0] == ' ' || v[n - 1] == ' ')) return p;
    if (n - 1 < 16) {
        char *e = n <= 8 ? put_short_number(q, t, fixed, v, n) : put_number16(q, t, fixed, v, n);
        if (e != nullptr) return e != q ? e : p;
    }
    const size_t k = js123number(q, t, fixed, v, n);
    return k != 0 ? q + k : p;
}

} // namespace js123line_detail

// js123view of a file with six-character field controls (q null), inline:
// the common subfield (label and format plain texts of at most 15 bytes, a
// binary value, or a plain text of at most 16 bytes as long as its length)
// is composed here in one step; any other goes to js123view, nothing of it
// written before.
inline __attribute__((always_inline)) void js123viewline(js123out *o, const f123view *v, int reverse)
{
    using namespace js123line_detail;
    const size_t dl = static_cast<size_t>(v->label_len), fl = static_cast<size_t>(v->format_len);
    const long len = v->len;
    const size_t vl = static_cast<size_t>(v->size);
    const bool binary = v->binary != 0;
    // (dl | fl) < 16: both at most 15 bytes. The room is that of the longer
    // kind: a text's number may take its length again and
    // JS123_NUMBER_EXTRA, a binary value two digits a byte.
    if ((dl | fl) >= 16 || v->size != len || len < 0 || (vl > 16 && !binary) || !o->in_field ||
        !out123room(&o->out, dl + fl + 2 * vl + 80 + JS123_NUMBER_EXTRA)) {
        js123view(o, v, reverse, nullptr);
        return;
    }
    char *p = o->out.buf + o->out.len;
    p = o->sub_count ? put_lit(p, ",{\"label\":") : put_lit(p, "{\"label\":");
    p = put_plain16(p, v->label, dl);
    if (p == nullptr) return js123view(o, v, reverse, nullptr);
    p = put_lit(p, ",\"format\":");
    p = put_plain16(p, v->format, fl);
    if (p == nullptr) return js123view(o, v, reverse, nullptr);
    p = put_lit(p, ",\"length\":");
    p = num123::put_long(p, len);
    if (binary) {
        *p++ = ',';
        p = put_hex(p, v->value, static_cast<size_t>(len));
        if (len == 4) {
            p = put_lit(p, ",\"int\":");
            p = num123::put_long(p, num123::int32_of(v->value, reverse));
        }
    } else {
        p = put_lit(p, ",\"value\":");
        p = put_plain16(p, v->value, vl);
        if (p == nullptr) return js123view(o, v, reverse, nullptr);
        const char t = v->format[0];
        if (t == 'I' || t == 'R' || t == 'S') p = put_number(p, t, fixed_width(v->format, fl), v->value, vl);
    }
    *p++ = '}';
    ++o->sub_count;
    o->out.len = static_cast<size_t>(p - o->out.buf);
}

// Closes the open record line, if any.
void js123record_end(js123out *o);

// The end line after `records` records.
void js123end_line(js123out *o, long records);

// The error line: the run stopped in record `record` (0: in the DDR) with
// the error text `message`; `reason`, when not null, is the library's
// reason for the failure.
void js123error(js123out *o, long record, const char *message, const char *reason);

// Appends the JSON string of s[0..n) (quotes included) to a plain buffer:
// exposed for the DDR table and the tests. Returns true when s was valid
// UTF-8. `out` needs room for 6 n + 2 bytes; returns the bytes written in
// *put.
bool js123string(char *out, const char *s, size_t n, size_t *put);

#endif
