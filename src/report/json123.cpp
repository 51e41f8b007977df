// The JSON Lines report: composes each line in one growing buffer and
// writes the buffer in big blocks. Strings are escaped in one pass that
// copies runs of plain ASCII as they stand and checks every longer UTF-8
// sequence; an invalid byte becomes U+FFFD and the value also gets "hex".
#include "report/json123.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "f123.h"
#include "base/word123.h"
#include "report/jsnum123.h"
#include "report/num123.h"
#include "report/report123.h"
#include "report/text123.h"

namespace {

using namespace js123line_detail;
using num123::put_long;

// Room for `need` more bytes; false (and nothing more written) when none.
inline bool room(js123out *o, size_t need) { return out123room(&o->out, need); }

// Bytes that stand for themselves in a JSON string: printable ASCII but
// for '"' and '\\'.
struct Plain {
    bool t[256];
    constexpr Plain() : t()
    {
        for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
    }
};
constexpr Plain PLAIN;

// Appends bytes known to need no escaping.
inline void raw(js123out *o, const char *s, size_t n)
{
    if (!room(o, n)) return;
    std::memcpy(o->out.buf + o->out.len, s, n);
    o->out.len += n;
}

// A literal: its length is known where it is written.
template <size_t N> inline void raw(js123out *o, const char (&s)[N]) { raw(o, s, N - 1); }

// A text of unknown length.
inline void rawz(js123out *o, const char *s) { raw(o, s, std::strlen(s)); }

// Appends a JSON string; returns whether s was valid UTF-8.
bool str(js123out *o, const char *s, size_t n)
{
    if (!room(o, 6 * n + 2)) return true;
    size_t put = 0;
    bool ok = js123string(o->out.buf + o->out.len, s, n, &put);
    o->out.len += put;
    return ok;
}

inline void str(js123out *o, const char *s) { str(o, s, s ? std::strlen(s) : 0); }

void num(js123out *o, long v)
{
    if (!room(o, 24)) return;
    o->out.len = static_cast<size_t>(put_long(o->out.buf + o->out.len, v) - o->out.buf);
}

// Appends `"hex":"..."` of n bytes.
void hex(js123out *o, const char *v, size_t n)
{
    if (!room(o, 2 * n + 8)) return;
    o->out.len = static_cast<size_t>(put_hex(o->out.buf + o->out.len, v, n) - o->out.buf);
}

// Opens a line of the given type.
void line(js123out *o, const char *type)
{
    raw(o, "{\"type\":\"");
    rawz(o, type);
    raw(o, "\",");
    raw(o, o->file, o->file_len);
}

// A JSON number text as RFC 8259 has it: -? int frac? exp?
bool is_json_number(const char *s, size_t n)
{
    size_t i = 0;
    if (i < n && s[i] == '-') ++i;
    if (i >= n || s[i] < '0' || s[i] > '9') return false;
    if (s[i] == '0') {
        ++i;
    } else {
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (i >= n || s[i] < '0' || s[i] > '9') return false;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n || s[i] < '0' || s[i] > '9') return false;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    }
    return i == n;
}

// Whether a converted text value (ISO 8859-1 or UCS-2) holds a NUL: a zero
// byte, or in UCS-2 a zero unit.
bool has_nul(const f123sfmt *q, const char *v, size_t n)
{
    if (q->lex_set != F123_CS_UCS2) return std::memchr(v, '\0', n) != nullptr;
    for (size_t i = 0; i + 1 < n; i += 2)
        if (v[i] == '\0' && v[i + 1] == '\0') return true;
    return false;
}

// The UTF-8 text of a converted text value that holds NULs: each piece
// between them converted as the report converts a value, joined by NUL
// bytes.
std::string converted_with_nuls(const f123sfmt *q, const char *v, size_t n)
{
    const size_t unit = q->lex_set == F123_CS_UCS2 ? 2 : 1;
    std::string t;
    size_t at = 0;
    for (;;) {
        size_t e = at;
        while (e + unit <= n && !(v[e] == '\0' && (unit == 1 || v[e + 1] == '\0'))) e += unit;
        if (e + unit > n) e = n;
        const char *text = nullptr;
        const size_t tn = rep123fc9text(q, v + at, static_cast<long>(e - at), &text);
        if (tn != REP123_ASIS) t.append(text, tn);
        if (e >= n) break;
        t += '\0';
        at = e + unit;
    }
    return t;
}

// The JSON string of a label or format text s[0..n) at p; returns the end.
// A text of at most 16 bytes that all stand for themselves is copied as it
// stands; any other goes through js123string.
inline __attribute__((always_inline)) char *put_short(char *p, const char *s, size_t n)
{
    if (n <= 16) {
        if (char *e = put_plain16(p, s, n)) return e;
    }
    size_t put = 0;
    js123string(p, s, n, &put);
    return p + put;
}

} // namespace

bool js123string(char *out, const char *s, size_t n, size_t *put)
{
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    char *p = out;
    bool valid = true;
    *p++ = '"';
    size_t i = 0;
    while (i < n) {
        // Eight plain bytes a step: none below 0x20 or from 0x80, none a
        // '"' or '\\' (a zero byte of the word xor'ed with either).
        if (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, u + i, 8);
            const std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const std::uint64_t q = w ^ (ones * '"'), b = w ^ (ones * '\\');
            const std::uint64_t bad = ((w - ones * 0x20) | (q - ones) | (b - ones) | w) & highs;
            // (w - 0x20...) borrows across bytes only past a byte below 0x20,
            // which is flagged itself; the same holds for q and b.
            if (bad == 0) {
                std::memcpy(p, &w, 8);
                p += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char c = u[i];
        if (PLAIN.t[c]) {
            *p++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            *p++ = '\\';
            switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = HEX[c >> 4];
                *p++ = HEX[c & 15];
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length by the lead byte, then the ranges
        // of its second byte that keep out overlong forms, surrogates and
        // code points above U+10FFFF.
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            if (c == 0xe0) lo = 0xa0;
            if (c == 0xed) hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            if (c == 0xf0) lo = 0x90;
            if (c == 0xf4) hi = 0x8f;
        }
        bool ok = len > 0 && n - i >= len && u[i + 1] >= lo && u[i + 1] <= hi;
        for (size_t k = 2; ok && k < len; ++k) ok = u[i + k] >= 0x80 && u[i + k] <= 0xbf;
        if (ok) {
            std::memcpy(p, u + i, len);
            p += len;
            i += len;
        } else {
            std::memcpy(p, "\xef\xbf\xbd", 3);
            p += 3;
            ++i;
            valid = false;
        }
    }
    *p++ = '"';
    *put = static_cast<size_t>(p - out);
    return valid;
}

bool js123start(js123out *o, FILE *fp, const char *name)
{
    *o = js123out{};
    // The sink makes a buffer of its own: lines are written a megabyte at a time.
    out123start(&o->out, fp, nullptr, (1 << 20) + 4096);
    const size_t n = std::strlen(name);
    o->file = static_cast<char *>(std::malloc(8 * n + 24));
    if (o->file == nullptr) {
        o->out.failed = true;
        return false;
    }
    std::memcpy(o->file, "\"file\":", 7);
    size_t put = 0;
    const bool utf8 = js123string(o->file + 7, name, n, &put);
    o->file_len = 7 + put;
    if (!utf8) {
        // A name that is not UTF-8 also gives its bytes.
        char *p = o->file + o->file_len;
        std::memcpy(p, ",\"file_hex\":\"", 13);
        p = put_hex_digits(p + 13, name, n);
        *p++ = '"';
        o->file_len = static_cast<size_t>(p - o->file);
    }
    return true;
}

bool js123end(js123out *o)
{
    bool ok = out123end(&o->out);
    std::free(o->file);
    o->file = nullptr;
    return ok;
}

void js123ddr(js123out *o, const ddr123view &v)
{
    const dl *leader = v.leader;
    line(o, "ddr");
    raw(o, ",\"leader\":{");
    if (leader != nullptr) {
        raw(o, "\"record_length\":");
        num(o, leader->rec_len);
        raw(o, ",\"interchange_level\":");
        num(o, leader->ilevel);
        raw(o, ",\"leader_id\":");
        str(o, &leader->lead_id, 1);
        raw(o, ",\"inline_code_extension\":");
        str(o, &leader->ice_ind, 1);
        raw(o, ",\"application\":");
        str(o, &leader->appl_ind, 1);
        raw(o, ",\"field_control_length\":");
        num(o, leader->fd_cntrl_l);
        raw(o, ",\"field_area_start\":");
        num(o, leader->da_base);
        raw(o, ",\"character_set\":");
        str(o, leader->ccs_ind, strnlen(leader->ccs_ind, 3));
        raw(o, ",\"field_length_size\":");
        num(o, leader->s_fdlen);
        raw(o, ",\"field_position_size\":");
        num(o, leader->s_fdpos);
        raw(o, ",\"tag_size\":");
        num(o, leader->s_tag);
    }
    raw(o, "},\"fields\":[");
    bool first = true;
    for (const ddr123field &e : v.fields) {
        rawz(o, first ? "{\"tag\":" : ",{\"tag\":");
        first = false;
        str(o, e.tag, e.tag_len);
        raw(o, ",\"controls\":");
        str(o, e.controls, e.controls_len);
        const char *part[3] = {"name", "labels", "formats"};
        for (int k = 0; k < 3; ++k) {
            raw(o, ",\"");
            rawz(o, part[k]);
            raw(o, "\":");
            str(o, e.part[k], e.part_len[k]);
        }
        if (e.control_field) {
            raw(o, ",\"tag_pairs\":[");
            bool pf = true;
            for (const tl *t = v.title->tag_l ? v.title->tag_l->next : nullptr; t != nullptr; t = t->next) {
                rawz(o, pf ? "[" : ",[");
                pf = false;
                str(o, t->tag_1);
                raw(o, ",");
                str(o, t->tag_2);
                raw(o, "]");
            }
            raw(o, "]");
        }
        raw(o, "}");
    }
    raw(o, "]}\n");
}

void js123record(js123out *o, long number, long offset)
{
    js123record_end(o);
    o->in_record = 1;
    o->in_field = 0;
    // The line's opening in one room: its literals, the file member and
    // two numbers of at most 20 bytes each.
    if (!room(o, o->file_len + 96)) return;
    char *p = o->out.buf + o->out.len;
    p = put_lit(p, "{\"type\":\"record\",");
    std::memcpy(p, o->file, o->file_len);
    p = put_lit(p + o->file_len, ",\"number\":");
    p = put_long(p, number);
    p = put_lit(p, ",\"offset\":");
    p = put_long(p, offset);
    p = put_lit(p, ",\"fields\":[");
    o->out.len = static_cast<size_t>(p - o->out.buf);
}

void js123field(js123out *o, const char *tag) { js123fieldn(o, tag, std::strlen(tag)); }

void js123fieldn(js123out *o, const char *tag, size_t n)
{
    if (!o->in_record) return;
    const bool after_field = o->in_field != 0;
    o->in_field = 1;
    o->sub_count = 0;
    // The field's opening in one room: the literals and the tag, escaped.
    if (!room(o, 6 * n + 40)) return;
    char *p = o->out.buf + o->out.len;
    p = after_field ? put_lit(p, "]},{\"tag\":") : put_lit(p, "{\"tag\":");
    if (n <= 16) {
        // A tag is short and most often plain.
        p = put_short(p, tag, n);
    } else {
        size_t put = 0;
        js123string(p, tag, n, &put);
        p += put;
    }
    p = put_lit(p, ",\"subfields\":[");
    o->out.len = static_cast<size_t>(p - o->out.buf);
}

void js123view(js123out *o, const f123view *v, int reverse, const f123sfmt *q)
{
    if (!o->in_field) return;
    const char *descr = v->label, *frmts = v->format, *val = v->value;
    // The length is the count of the value's bytes: a text holding a NUL
    // byte has more of them than the length a reader reports (an array
    // descriptor item, whose text holds none, keeps its length 0).
    long len = v->len;
    if (v->size != len && std::memchr(val, '\0', static_cast<size_t>(v->size)) != nullptr) len = v->size;
    const size_t dl_ = static_cast<size_t>(v->label_len), fl = static_cast<size_t>(v->format_len);
    const size_t blen = len > 0 ? static_cast<size_t>(len) : 0;
    // One subfield: first its label, format and length, then the value,
    // each piece written at p in room made for it beforehand.
    if (!room(o, 6 * (dl_ + fl) + 64)) return;
    char *p = o->out.buf + o->out.len;
    p = o->sub_count++ ? put_lit(p, ",{\"label\":") : put_lit(p, "{\"label\":");
    size_t put = 0;
    p = put_short(p, descr, dl_);
    p = put_lit(p, ",\"format\":");
    p = put_short(p, frmts, fl);
    p = put_lit(p, ",\"length\":");
    p = put_long(p, len);
    o->out.len = static_cast<size_t>(p - o->out.buf);

    // A subfield whose Data column text is its own (files with nine-
    // character field controls): a binary form (b11 ... b48) is the number
    // the text report shows, with its bytes, or its bytes alone when it is
    // not decoded (a value cut short, a type without a number); a converted
    // text is that text.
    const char *text = nullptr;
    const size_t tn = q != nullptr ? rep123fc9text(q, val, len, &text) : REP123_ASIS;
    if (tn != REP123_ASIS && q->bf_type != 0) {
        // A number starts with a digit or '-', a float that is not finite
        // with 'i' or 'n'; a form left undecoded is "Binary: ..." instead.
        if (!room(o, tn + 2 * blen + 32)) return;
        char *p = o->out.buf + o->out.len;
        if (tn > 0 && text[0] != 'B') {
            p = put_lit(p, ",\"value\":");
            // An integer's decimal is always a JSON number; a float's may be
            // inf or nan.
            if (q->bf_type == 1 || q->bf_type == 2 || is_json_number(text, tn)) {
                copy123n(p, text, static_cast<long>(tn));
                p += tn;
            } else {
                p = put_lit(p, "null");
            }
        }
        *p++ = ',';
        p = put_hex(p, val, blen);
        *p++ = '}';
        o->out.len = static_cast<size_t>(p - o->out.buf);
        return;
    }
    if (tn != REP123_ASIS) {
        raw(o, ",\"value\":");
        if (has_nul(q, val, blen)) {
            // The converted text of every piece between the NULs, with
            // U+0000 where a NUL stands, and the value's bytes.
            std::string t = converted_with_nuls(q, val, blen);
            str(o, t.data(), t.size());
            raw(o, ",");
            hex(o, val, blen);
        } else if (!str(o, text, tn)) {
            raw(o, ",");
            hex(o, text, tn);
        }
        raw(o, "}");
        return;
    }
    if (v->binary) {
        if (!room(o, 2 * blen + 48)) return;
        char *p = o->out.buf + o->out.len;
        *p++ = ',';
        p = put_hex(p, val, blen);
        if (len == 4) {
            p = put_lit(p, ",\"int\":");
            p = put_long(p, num123::int32_of(val, reverse));
        }
        *p++ = '}';
        o->out.len = static_cast<size_t>(p - o->out.buf);
        return;
    }
    // Every byte of the value, a NUL as U+0000; its number beside it for
    // the numeric formats.
    const size_t vl = static_cast<size_t>(v->size);
    if (!room(o, 7 * vl + 64)) return;
    p = put_lit(o->out.buf + o->out.len, ",\"value\":");
    const char t = frmts[0];
    char *e = vl <= 16 ? put_plain16(p, val, vl) : nullptr;
    if (e != nullptr) {
        // A short text that stands for itself, the common value.
        p = e;
        if (t == 'I' || t == 'R' || t == 'S') p = put_number(p, t, fixed_width(frmts, fl), val, vl);
        *p++ = '}';
        o->out.len = static_cast<size_t>(p - o->out.buf);
        return;
    }
    const bool valid = js123string(p, val, vl, &put);
    p += put;
    if (t == 'I' || t == 'R' || t == 'S') p = put_number(p, t, fixed_width(frmts, fl), val, vl);
    if (valid && std::memchr(val, '\0', vl) == nullptr) {
        *p++ = '}';
        o->out.len = static_cast<size_t>(p - o->out.buf);
        return;
    }
    o->out.len = static_cast<size_t>(p - o->out.buf);
    raw(o, ",");
    hex(o, val, vl);
    raw(o, "}");
}

void js123subfield(js123out *o, const char *descr, const char *frmts, const char *val, long len, int reverse,
                   const f123sfmt *q)
{
    // The value is its len bytes, a NUL among them too.
    f123view v = rep123textview(nullptr, descr, frmts, val, len);
    v.size = len > 0 ? len : 0;
    js123view(o, &v, reverse, q);
}

void js123record_end(js123out *o)
{
    if (!o->in_record) return;
    if (o->in_field)
        raw(o, "]}]}\n");
    else
        raw(o, "]}\n");
    o->in_record = 0;
    o->in_field = 0;
}

void js123end_line(js123out *o, long records)
{
    js123record_end(o);
    line(o, "end");
    raw(o, ",\"records\":");
    num(o, records);
    raw(o, "}\n");
}

void js123error(js123out *o, long record, const char *message, const char *reason)
{
    js123record_end(o);
    line(o, "error");
    raw(o, ",\"record\":");
    num(o, record);
    raw(o, ",\"message\":");
    str(o, message);
    if (reason != nullptr) {
        raw(o, ",\"reason\":");
        str(o, reason);
    }
    raw(o, "}\n");
}
