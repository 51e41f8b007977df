// Fuzz target: the report's conversions of files with nine-character field
// controls (src/base/cs123.*, src/report/text123.*) and the JSON report's
// numbers (src/report/jsnum123.*), called directly over arbitrary bytes and
// widths.
// Input: byte 0 picks the operation and its parameters, byte 1 the room given
// (a fraction of what the text needs), the rest are the value's bytes.
//   - cs123utf8 of every character set: the text is what a plain decoder
//     made here gives (ISO 8859-1 and UCS-2 valid UTF-8), a short room holds
//     its whole characters, cs123room always suffices.
//   - cs123end2: the end found is the first two-byte terminator at an even
//     offset, or the field terminator at the field's end.
//   - bf123parse of the value as a format text, and bf123text / bf123hex of
//     the value in that form and in one taken from the input: a decimal text
//     reads back to the number of the bytes, a floating point text to the
//     same float or double, every other text is the hex text; four bytes
//     give s123tol the number the report line writes (num123::int32_of).
//   - js123number, the JSON report's number of an I, R or S value's text:
//     the number the report's first formatter made of it (strtod and the
//     shortest "%g" that reads back; none where it made none), a JSON number
//     by the strict reader, nothing written past its room.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/cs123.h"
#include "f123.h"
#include "report/jsnum123.h"
#include "report/num123.h"
#include "report/text123.h"
#include "fuzz_utf8.h"
#include "jsnumref.h"
#include "jsonread.h"
#include "fuzz_util.h"

namespace {

void put_utf8(std::string &o, unsigned long cp)
{
    if (cp < 0x80) {
        o += (char)cp;
    } else if (cp < 0x800) {
        o += (char)(0xC0 | (cp >> 6));
        o += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o += (char)(0xE0 | (cp >> 12));
        o += (char)(0x80 | ((cp >> 6) & 0x3F));
        o += (char)(0x80 | (cp & 0x3F));
    } else {
        o += (char)(0xF0 | (cp >> 18));
        o += (char)(0x80 | ((cp >> 12) & 0x3F));
        o += (char)(0x80 | ((cp >> 6) & 0x3F));
        o += (char)(0x80 | (cp & 0x3F));
    }
}

// The text of a value as a plain decoder reads it, with the bytes it covers.
std::string decoded(int set, const std::string &v, size_t &used)
{
    std::string o;
    if (set == F123_CS_LATIN1) {
        size_t i = 0;
        for (; i < v.size() && v[i] != '\0'; ++i) put_utf8(o, (unsigned char)v[i]);
        used = i;
        return o;
    }
    if (set == F123_CS_UCS2) {
        size_t i = 0;
        while (i + 1 < v.size()) {
            unsigned long u = (unsigned char)v[i] | ((unsigned char)v[i + 1] << 8);
            if (u == 0) break;
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < v.size()) {
                unsigned long w = (unsigned char)v[i + 2] | ((unsigned char)v[i + 3] << 8);
                if (w >= 0xDC00 && w <= 0xDFFF) {
                    put_utf8(o, 0x10000 + ((u - 0xD800) << 10) + (w - 0xDC00));
                    i += 4;
                    continue;
                }
            }
            put_utf8(o, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
            i += 2;
        }
        if (i + 1 == v.size() && v[i] != '\0') {
            put_utf8(o, 0xFFFD);
            ++i;
        }
        used = i;
        return o;
    }
    size_t i = 0;
    while (i < v.size() && v[i] != '\0') ++i;
    used = i;
    return v.substr(0, i);
}

// Whether t is a prefix of whole characters of the UTF-8 text `all`.
bool whole_prefix(const std::string &all, const char *t, size_t n)
{
    if (n > all.size() || std::memcmp(all.data(), t, n) != 0) return false;
    return n == all.size() || ((unsigned char)all[n] & 0xC0) != 0x80;
}

void conv_text(int set, const std::string &v, unsigned room_pick)
{
    size_t used = 0;
    const std::string want = decoded(set, v, used);
    std::vector<char> buf(cs123room(set, v.size()) + 1, '\x5a');
    cs123text t = cs123utf8(set, v.data(), v.size(), buf.data(), buf.size() - 1);
    if ((unsigned char)buf.back() != 0x5a) fz::check("cs123utf8 wrote past its room", "conv/utf8");
    if (t.len != t.put) fz::check("cs123room does not hold the text", "conv/utf8");
    if (t.used > v.size()) fz::check("cs123utf8 covers more than the value", "conv/utf8");
    if ((set == F123_CS_LATIN1 || set == F123_CS_UCS2) && !fz::valid_utf8(buf.data(), t.put))
        fz::check("cs123utf8 made text that is not valid UTF-8", "conv/utf8");
    if (std::string(buf.data(), t.put) != want || t.used != used) {
        // the odd last byte of a UCS-2 value that is a NUL is read either
        // way; everything else must be the plain decoder's text
        bool odd_nul = set == F123_CS_UCS2 && (v.size() & 1) && v.back() == '\0' && used + 1 == v.size();
        if (!odd_nul) fz::check("cs123utf8 differs from the plain decoder", "conv/utf8");
    }
    // a short room: whole characters (bytes for the sets shown as they stand)
    size_t cap = t.len * room_pick / 256;
    std::vector<char> small(cap + 1, '\x5a');
    cs123text s = cs123utf8(set, v.data(), v.size(), small.data(), cap);
    if ((unsigned char)small[cap] != 0x5a) fz::check("cs123utf8 wrote past a short room", "conv/utf8");
    if (s.len != t.len || s.put > cap) fz::check("cs123utf8 miscounts in a short room", "conv/utf8");
    const bool converted = set == F123_CS_LATIN1 || set == F123_CS_UCS2;
    if (converted ? !whole_prefix(std::string(buf.data(), t.put), small.data(), s.put)
                  : s.put != cap || std::memcmp(small.data(), buf.data(), cap) != 0)
        fz::check("a short room holds no prefix of whole characters", "conv/utf8");
    if (converted && cap >= 4 && s.put + 4 <= cap && s.put != t.len)
        fz::check("a short room stops before a character that fits", "conv/utf8");
}

void conv_end2(const std::string &v, int delim)
{
    size_t len = 12345, term = 12345;
    int ok = cs123end2(v.data(), v.size(), delim, &len, &term);
    size_t want = std::string::npos;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        unsigned char c = (unsigned char)v[i];
        if (v[i + 1] == '\0' && (c == 0x1F || c == 0x1E || (delim >= 0 && c == (unsigned)delim))) {
            want = i;
            break;
        }
    }
    if (want != std::string::npos) {
        if (!ok || len != want || term != 2) fz::check("cs123end2 misses the first terminator pair", "conv/end2");
    } else if (!v.empty() && (unsigned char)v.back() == 0x1E) {
        if (!ok || len != v.size() - 1 || term != 1) fz::check("cs123end2 misses the field's terminator", "conv/end2");
    } else if (ok) {
        fz::check("cs123end2 finds an end where there is none", "conv/end2");
    } else if (len != 12345 || term != 12345) {
        fz::check("a failing cs123end2 set its results", "conv/end2");
    }
}

std::string hex_text(const std::string &v)
{
    static const char hx[] = "0123456789abcdef";
    std::string o = "Binary: ";
    for (unsigned char c : v) {
        o += hx[c >> 4];
        o += hx[c & 15];
    }
    return o + " (hex)";
}

void conv_binary(const bf123form &f, const std::string &v, unsigned room_pick)
{
    std::vector<char> buf(bf123room(v.size()) + 1, '\x5a');
    size_t n = bf123text(&f, v.data(), v.size(), buf.data(), buf.size() - 1);
    if ((unsigned char)buf.back() != 0x5a) fz::check("bf123text wrote past its room", "conv/binary");
    if (n > buf.size() - 1) fz::check("bf123room does not hold the text", "conv/binary");
    const std::string t(buf.data(), n);
    const bool whole = (long)v.size() == f.width;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(v.data());
    auto raw = [&]() {
        std::uint64_t u = 0;
        for (size_t i = 0; i < v.size(); ++i) u |= (std::uint64_t)b[f.msb_first ? i : v.size() - 1 - i] << (8 * (v.size() - 1 - i));
        return u;
    };
    const bool integral = (f.type == 1 || f.type == 2) && (f.width == 1 || f.width == 2 || f.width == 4 || f.width == 8);
    const bool floating = f.type == 4 && (f.width == 4 || f.width == 8);
    if (whole && integral) {
        std::uint64_t u = raw();
        char *end = nullptr;
        errno = 0;
        if (f.type == 1) {
            unsigned long long r = std::strtoull(t.c_str(), &end, 10);
            if (t.empty() || t[0] == '-' || *end != '\0' || errno != 0 || r != u)
                fz::check("an unsigned decimal does not read back to its number: " + t, "conv/binary");
        } else {
            int bits = (int)f.width * 8;
            std::int64_t s = bits == 64 ? (std::int64_t)u : (std::int64_t)(u << (64 - bits)) >> (64 - bits);
            long long r = std::strtoll(t.c_str(), &end, 10);
            if (t.empty() || *end != '\0' || errno != 0 || r != s)
                fz::check("a signed decimal does not read back to its number: " + t, "conv/binary");
        }
    } else if (whole && floating) {
        std::uint64_t u = raw();
        char *end = nullptr;
        if (f.width == 4) {
            std::uint32_t w = (std::uint32_t)u;
            float x;
            std::memcpy(&x, &w, 4);
            float r = std::strtof(t.c_str(), &end);
            bool same = std::isnan(x) ? std::isnan(r) && std::signbit(r) == std::signbit(x)
                                      : r == x && std::signbit(r) == std::signbit(x);
            if (t.empty() || *end != '\0' || !same) fz::check("a float's text does not read back: " + t, "conv/binary");
        } else {
            double x;
            std::memcpy(&x, &u, 8);
            double r = std::strtod(t.c_str(), &end);
            bool same = std::isnan(x) ? std::isnan(r) && std::signbit(r) == std::signbit(x)
                                      : r == x && std::signbit(r) == std::signbit(x);
            if (t.empty() || *end != '\0' || !same) fz::check("a double's text does not read back: " + t, "conv/binary");
        }
    } else if (t != hex_text(v)) {
        fz::check("a binary form's fallback text is not its hex: " + t, "conv/binary");
    }
    // a short room: the text's first bytes, its whole length returned
    size_t cap = n * room_pick / 256;
    std::vector<char> small(cap + 1, '\x5a');
    size_t m = bf123text(&f, v.data(), v.size(), small.data(), cap);
    if (m != n || (unsigned char)small[cap] != 0x5a || std::memcmp(small.data(), t.data(), cap) != 0)
        fz::check("bf123text in a short room is not the text's beginning", "conv/binary");
    // four bytes: s123tol's number in either order is the one the report
    // line writes for them
    for (int reverse = 0; v.size() >= 4 && reverse <= 1; ++reverse) {
        long num = 0;
        if (s123tol(v.data(), &num, reverse) != 1 || num != num123::int32_of(v.data(), reverse))
            fz::check("s123tol is not the report line's number of four bytes", "conv/binary");
    }
    std::vector<char> hx(2 * v.size() + 15, '\x5a');
    size_t h = bf123hex(v.data(), v.size(), hx.data(), hx.size() - 1);
    if (h != 2 * v.size() + 14 || std::string(hx.data(), h) != hex_text(v) || (unsigned char)hx.back() != 0x5a)
        fz::check("bf123hex is not the hex text", "conv/hex");
}

void conv_number(char t, bool fixed, const std::string &v)
{
    std::vector<char> out(v.size() + JS123_NUMBER_EXTRA + 1, '\x5a');
    const size_t n = js123number(out.data(), t, fixed, v.data(), v.size());
    if (n > v.size() + JS123_NUMBER_EXTRA) fz::check("js123number is longer than its room", "conv/number");
    for (size_t k = n; k < out.size(); ++k)
        if ((unsigned char)out[k] != 0x5a) fz::check("js123number wrote past its number", "conv/number");
    const std::string got(out.data(), n);
    if (got != jsnumref::reference(t, fixed, v))
        fz::check(std::string("js123number of ") + t + (fixed ? " fixed '" : " '") + v + "' is " + got + ", not " +
                      jsnumref::reference(t, fixed, v),
                  "conv/number");
    jsonread::Value j;
    std::string err;
    if (n > 0 && (!jsonread::parse(got, j, err) || j.kind != jsonread::Value::Number))
        fz::check("js123number made no JSON number: " + got, "conv/number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const unsigned op = data[0], room = data[1];
    const std::string v(reinterpret_cast<const char *>(data) + 2, size - 2);
    switch (op & 3) {
    case 0: {
        // the set from the escape of the first three bytes, or by number
        int set = (op & 4) ? cs123class(v.data(), v.size() < 3 ? v.size() : 3) : (int)((op >> 3) % 5);
        if (set < F123_CS_ASCII || set > F123_CS_UNKNOWN) fz::check("cs123class out of range", "conv/class");
        conv_text(set, (op & 4) ? v.substr(v.size() < 3 ? v.size() : 3) : v, room);
        break;
    }
    case 1:
        // bit 3: the JSON number of an I, R or S text (bit 2: of a fixed width)
        if (op & 8)
            conv_number("IRS"[(op >> 4) % 3], (op & 4) != 0, v);
        else
            conv_end2(v, (op & 4) ? -1 : (int)room);
        break;
    case 2: {
        // a format text up to the first blank, the value after it
        size_t sp = v.find(' ');
        std::string ftext = v.substr(0, sp);
        std::string val = sp == std::string::npos ? std::string() : v.substr(sp + 1);
        bf123form f{};
        int st = bf123parse(ftext.data(), ftext.size(), &f);
        if (st == BF123_FORM) {
            if (f.width < 1 || f.width > BF123_MAXWIDTH || f.type < 0 || f.type > 9)
                fz::check("bf123parse gave a form out of range", "conv/parse");
            if ((long)val.size() > f.width) val.resize((size_t)f.width);
            conv_binary(f, val, room);
        } else if (st != BF123_NOTFORM && st != BF123_FAILS) {
            fz::check("bf123parse returned no outcome", "conv/parse");
        }
        break;
    }
    default: {
        // a form taken from the input: type, width near the value's length
        bf123form f{};
        f.type = (int)((op >> 2) % 7);
        f.msb_first = (op >> 5) & 1;
        long w = (long)v.size() + ((op >> 6) == 1 ? 1 : 0) - ((op >> 6) == 2 && !v.empty() ? 1 : 0);
        if ((op >> 6) == 3) w = 1 + (long)(room % 8);
        f.width = w < 1 ? 1 : w;
        std::string val = (long)v.size() > f.width ? v.substr(0, (size_t)f.width) : v;
        conv_binary(f, val, room);
        break;
    }
    }
    return 0;
}
