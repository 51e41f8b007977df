// cs123.cpp - character sets of A subfields, the end of a value at lexical
// level 2 and the binary forms' format texts, as the reader takes them (see
// cs123.h).
#include "base/cs123.h"

#include <cstring>

namespace {

inline unsigned char byte_at(const char *v, size_t i) { return static_cast<unsigned char>(v[i]); }

} // namespace

int cs123class(const char *esc, size_t n)
{
    if (n != 3) return F123_CS_UNKNOWN;
    if (std::memcmp(esc, "   ", 3) == 0) return F123_CS_ASCII;
    if (std::memcmp(esc, "-A ", 3) == 0) return F123_CS_LATIN1;
    if (std::memcmp(esc, "%/A", 3) == 0) return F123_CS_UCS2;
    if (std::memcmp(esc, "%/G", 3) == 0) return F123_CS_UTF8;
    return F123_CS_UNKNOWN;
}

int cs123end2(const char *p, size_t n, int delim, size_t *len, size_t *term)
{
    // Without a delimiter the unit terminator stands in for it.
    const int d = delim >= 0 && delim <= 255 ? delim : 0x1f;
    for (size_t i = 0; n - i >= 2; i += 2) {
        if (p[i + 1] != 0) continue;
        const int c = byte_at(p, i);
        if (c == 0x1f || c == 0x1e || c == d) {
            *len = i;
            *term = 2;
            return 1;
        }
    }
    if (n > 0 && byte_at(p, n - 1) == 0x1e) {
        *len = n - 1;
        *term = 1;
        return 1;
    }
    return 0;
}

int bf123parse(const char *f, size_t n, bf123form *form)
{
    if (n < 2 || (f[0] != 'b' && f[0] != 'B') || f[1] < '0' || f[1] > '9') return BF123_NOTFORM;
    long width = 0;
    bool too_wide = false;
    size_t i = 2;
    for (; i < n && f[i] >= '0' && f[i] <= '9'; ++i) {
        width = width * 10 + (f[i] - '0');
        if (width > BF123_MAXWIDTH) {
            too_wide = true;
            width = BF123_MAXWIDTH; // keeps the sum in range; the form fails anyway
        }
    }
    if (i < n && f[i] != '\0') return BF123_NOTFORM;
    if (width == 0 || too_wide) return BF123_FAILS;
    form->type = f[1] - '0';
    form->width = width;
    form->msb_first = f[0] == 'B';
    return BF123_FORM;
}
