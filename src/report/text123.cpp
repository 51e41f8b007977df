// text123.cpp - the report texts of values of files with nine-character
// field controls: A subfields of ISO 8859-1 and UCS-2 in UTF-8, binary forms
// as numbers or hex (see text123.h).
// Fast path: called once per value of a report. Preconditions: out has room
// for cap bytes and v for n bytes; nothing outside them is read or written,
// nothing is allocated.
#include "report/text123.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char HEX[] = "0123456789abcdef";

inline unsigned char byte_at(const char *v, size_t i) { return static_cast<unsigned char>(v[i]); }

// Copies min(len, cap) bytes of a text made in a scratch array.
inline size_t put_bounded(char *out, size_t cap, const char *text, size_t len)
{
    std::memcpy(out, text, len < cap ? len : cap);
    return len;
}

// True when none of the eight bytes of w is 0 or above 0x7f.
inline bool plain8(std::uint64_t w)
{
    const std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    return ((w | ((w - ones) & ~w)) & highs) == 0;
}

cs123text copy_text(const char *v, size_t n, char *out, size_t cap)
{
    const void *nul = std::memchr(v, 0, n);
    size_t used = nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - v) : n;
    cs123text t = {used, used < cap ? used : cap, used};
    std::memcpy(out, v, t.put);
    return t;
}

cs123text latin1_text(const char *v, size_t n, char *out, size_t cap)
{
    size_t i = 0, put = 0, len = 0;
    bool full = false;
    // Runs of eight ASCII bytes, the common case, are copied whole.
    while (n - i >= 8 && cap - put >= 8) {
        std::uint64_t w;
        std::memcpy(&w, v + i, 8);
        if (!plain8(w)) break;
        std::memcpy(out + put, &w, 8);
        i += 8;
        put += 8;
    }
    len = put;
    for (; i < n; ++i) {
        unsigned char c = byte_at(v, i);
        if (c == 0) break;
        if (c < 0x80) {
            if (!full && put < cap) {
                out[put++] = static_cast<char>(c);
            } else {
                full = true;
            }
            len += 1;
        } else {
            if (!full && cap - put >= 2) {
                out[put] = static_cast<char>(0xc0 | (c >> 6));
                out[put + 1] = static_cast<char>(0x80 | (c & 0x3f));
                put += 2;
            } else {
                full = true;
            }
            len += 2;
        }
    }
    return cs123text{len, put, i};
}

// UTF-8 of code point c (at most U+10FFFF) at b; returns its length.
inline size_t utf8_of(std::uint32_t c, char *b)
{
    if (c < 0x80) {
        b[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        b[0] = static_cast<char>(0xc0 | (c >> 6));
        b[1] = static_cast<char>(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        b[0] = static_cast<char>(0xe0 | (c >> 12));
        b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        b[2] = static_cast<char>(0x80 | (c & 0x3f));
        return 3;
    }
    b[0] = static_cast<char>(0xf0 | (c >> 18));
    b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    b[3] = static_cast<char>(0x80 | (c & 0x3f));
    return 4;
}

const std::uint32_t REPLACEMENT = 0xfffd;

cs123text ucs2_text(const char *v, size_t n, char *out, size_t cap)
{
    size_t i = 0, put = 0, len = 0;
    bool full = false;
    char b[4];
    while (i < n) {
        std::uint32_t c;
        if (n - i < 2) {
            c = REPLACEMENT; // an odd last byte
            i = n;
        } else {
            c = byte_at(v, i) | static_cast<std::uint32_t>(byte_at(v, i + 1)) << 8;
            if (c == 0) break;
            i += 2;
            if (c >= 0xd800 && c <= 0xdfff) {
                std::uint32_t low = 0;
                if (c <= 0xdbff && n - i >= 2)
                    low = byte_at(v, i) | static_cast<std::uint32_t>(byte_at(v, i + 1)) << 8;
                if (low >= 0xdc00 && low <= 0xdfff) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                } else {
                    c = REPLACEMENT; // a lone surrogate unit; the next unit is read on its own
                }
            }
        }
        size_t k = utf8_of(c, b);
        if (!full && cap - put >= k) {
            std::memcpy(out + put, b, k);
            put += k;
        } else {
            full = true;
        }
        len += k;
    }
    return cs123text{len, put, i};
}

// Value of the w bytes at v (w at most 8) in the byte order given.
inline std::uint64_t bytes_value(const char *v, size_t w, bool msb_first)
{
    std::uint64_t u = 0;
    if (msb_first) {
        for (size_t i = 0; i < w; ++i) u = u << 8 | byte_at(v, i);
    } else {
        for (size_t i = w; i-- > 0;) u = u << 8 | byte_at(v, i);
    }
    return u;
}

} // namespace



cs123text cs123utf8(int set, const char *v, size_t n, char *out, size_t cap)
{
    if (set == F123_CS_LATIN1) return latin1_text(v, n, out, cap);
    if (set == F123_CS_UCS2) return ucs2_text(v, n, out, cap);
    return copy_text(v, n, out, cap);
}

size_t cs123room(int set, size_t n)
{
    if (set == F123_CS_LATIN1) return 2 * n;
    // Three bytes per unit (or odd byte) cover the four of a surrogate pair.
    if (set == F123_CS_UCS2) return 3 * (n / 2 + n % 2);
    return n;
}



size_t bf123hex(const char *v, size_t n, char *out, size_t cap)
{
    const size_t len = 2 * n + 14;
    if (cap >= len) {
        std::memcpy(out, "Binary: ", 8);
        char *p = out + 8;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = byte_at(v, i);
            p[0] = HEX[c >> 4];
            p[1] = HEX[c & 15];
            p += 2;
        }
        std::memcpy(p, " (hex)", 6);
        return len;
    }
    // Short of room: the same text, byte by byte, as far as it goes.
    size_t k = 0;
    auto put = [&](char c) {
        if (k < cap) out[k] = c;
        ++k;
    };
    for (const char *s = "Binary: "; *s != '\0'; ++s) put(*s);
    for (size_t i = 0; i < n && k < cap; ++i) {
        put(HEX[byte_at(v, i) >> 4]);
        put(HEX[byte_at(v, i) & 15]);
    }
    for (const char *s = " (hex)"; *s != '\0'; ++s) put(*s);
    return len;
}

size_t bf123text(const bf123form *form, const char *v, size_t n, char *out, size_t cap)
{
    if (form->width < 1 || static_cast<size_t>(form->width) != n) return bf123hex(v, n, out, cap);
    const bool msb = form->msb_first != 0;
    char b[32];
    std::to_chars_result r{b, std::errc()};
    if ((form->type == 1 || form->type == 2) && (n == 1 || n == 2 || n == 4 || n == 8)) {
        std::uint64_t u = bytes_value(v, n, msb);
        if (form->type == 1) {
            r = std::to_chars(b, b + sizeof b, u);
        } else {
            // Two's complement of the width: the bits above it copy its top bit.
            if (n < 8 && (u >> (8 * n - 1)) != 0) u |= ~std::uint64_t(0) << (8 * n);
            std::int64_t s;
            std::memcpy(&s, &u, sizeof s);
            r = std::to_chars(b, b + sizeof b, s);
        }
    } else if (form->type == 4 && n == 4) {
        const std::uint32_t u = static_cast<std::uint32_t>(bytes_value(v, 4, msb));
        float x;
        std::memcpy(&x, &u, sizeof x);
        r = std::to_chars(b, b + sizeof b, x);
    } else if (form->type == 4 && n == 8) {
        const std::uint64_t u = bytes_value(v, 8, msb);
        double x;
        std::memcpy(&x, &u, sizeof x);
        r = std::to_chars(b, b + sizeof b, x);
    } else {
        return bf123hex(v, n, out, cap);
    }
    return put_bounded(out, cap, b, static_cast<size_t>(r.ptr - b));
}

size_t bf123room(size_t n) { return 2 * n + 14; }


// ---- The Data column texts of the report lines

namespace {

char *room = nullptr; // the converted text
size_t room_size = 0;

bool reserve(size_t need)
{
    if (need <= room_size) return true;
    size_t n = room_size ? room_size : 256;
    while (n < need) n *= 2;
    char *q = static_cast<char *>(std::realloc(room, n));
    if (q == nullptr) return false;
    room = q;
    room_size = n;
    return true;
}

} // namespace

size_t rep123fc9text(const f123sfmt *q, const char *val, long len, const char **text)
{
    size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (q->bf_type != 0) {
        bf123form form{q->bf_type, q->width, q->bf_msb};
        size_t need = bf123room(n);
        if (!reserve(need)) return REP123_ASIS;
        *text = room;
        return bf123text(&form, val, n, room, need);
    }
    if (q->d_type == 'A' && (q->lex_set == F123_CS_LATIN1 || q->lex_set == F123_CS_UCS2)) {
        int set = q->lex_set;
        size_t need = cs123room(set, n);
        if (!reserve(need + 1)) return REP123_ASIS;
        *text = room;
        return cs123utf8(set, val, n, room, need).put;
    }
    return REP123_ASIS;
}

void rep123fc9end()
{
    std::free(room);
    room = nullptr;
    room_size = 0;
}
