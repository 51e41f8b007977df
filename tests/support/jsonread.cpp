// jsonread - a strict reader of one JSON text (RFC 8259) into a tree.
#include "jsonread.h"

#include <cstdint>

namespace jsonread {

namespace {

// Recursive descent over `s`, where `i` is the next unread byte and each reading method moves it
// past what it accepted. value() picks the method from the first character and calls itself for
// items and members. A method that returns false stops its callers at once, so `i` and `err` stay
// as the failure left them. `s` is a reference, so the text must outlive the reader.
struct Reader {
    const std::string &s;
    size_t i = 0;
    std::string err;

    bool fail(const std::string &why)
    {
        // The first message is kept, because a caller may call fail() again on the way out, as the
        // surrogate pair check does after a bad hex digit.
        if (err.empty()) err = why + " at byte " + std::to_string(i);
        return false;
    }
    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool lit(const char *w)
    {
        size_t n = std::char_traits<char>::length(w);
        // What follows the word is not looked at here: in "truex" the "x" is left for the caller,
        // which then reports a missing separator or trailing bytes.
        if (s.compare(i, n, w) != 0) return fail("bad literal");
        i += n;
        return true;
    }
    static void put_utf8(std::string &o, std::uint32_t c)
    {
        // The lead byte carries the high bits and each later byte six more: 0xe9 gives 0xc3 0xa9.
        // The caller has already turned surrogates into whole code points, so none is encoded
        // here.
        if (c < 0x80) {
            o += static_cast<char>(c);
        } else if (c < 0x800) {
            o += static_cast<char>(0xc0 | (c >> 6));
            o += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            o += static_cast<char>(0xe0 | (c >> 12));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            o += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            o += static_cast<char>(0xf0 | (c >> 18));
            o += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            o += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    bool hex4(std::uint32_t &v)
    {
        // `i` is at most the size, so the subtraction cannot wrap.
        if (s.size() - i < 4) return fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail("bad hex digit");
        }
        return true;
    }
    bool string(std::string &o)
    {
        if (i >= s.size() || s[i] != '"') return fail("string expected");
        ++i;
        for (;;) {
            if (i >= s.size()) return fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) return fail("control character in string");
            if (c == '\\') {
                if (++i >= s.size()) return fail("short escape");
                char e = s[i++];
                switch (e) {
                case '"': o += '"'; break;
                case '\\': o += '\\'; break;
                case '/': o += '/'; break;
                case 'b': o += '\b'; break;
                case 'f': o += '\f'; break;
                case 'n': o += '\n'; break;
                case 'r': o += '\r'; break;
                case 't': o += '\t'; break;
                case 'u': {
                    std::uint32_t v;
                    if (!hex4(v)) return false;
                    if (v >= 0xd800 && v < 0xdc00) {
                        std::uint32_t w;
                        // A high surrogate stands for nothing by itself, so the escape of the low
                        // half must follow directly.
                        if (s.compare(i, 2, "\\u") != 0) return fail("lone surrogate");
                        i += 2;
                        if (!hex4(w) || w < 0xdc00 || w > 0xdfff) return fail("bad surrogate pair");
                        // Each half carries ten bits above the base 0x10000: d83d and de00 give
                        // 0x10000 + 0xf400 + 0x200 = 0x1f600. The largest pair gives 0x10ffff,
                        // which still fits four UTF-8 bytes.
                        v = 0x10000 + ((v - 0xd800) << 10) + (w - 0xdc00);
                    } else if (v >= 0xdc00 && v < 0xe000) {
                        return fail("lone surrogate");
                    }
                    put_utf8(o, v);
                    break;
                }
                default: return fail("bad escape");
                }
                continue;
            }
            if (c < 0x80) {
                o += static_cast<char>(c);
                ++i;
                continue;
            }
            size_t len = 0;
            // The bounds of the second byte depend on the lead: after e0 and f0 a low one would be
            // an overlong form, after ed a high one a surrogate, and after f4 a high one a code
            // point above 0x10ffff. Leads c0 and c1 are left out because they can start overlong
            // forms only.
            unsigned char lo = 0x80, hi = 0xbf;
            if (c >= 0xc2 && c <= 0xdf) len = 2;
            else if (c >= 0xe0 && c <= 0xef) len = 3, lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
            else if (c >= 0xf0 && c <= 0xf4) len = 4, lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
            else return fail("invalid UTF-8");
            // The length is checked before the bytes after the lead are read.
            if (s.size() - i < len) return fail("invalid UTF-8");
            unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
            if (c1 < lo || c1 > hi) return fail("invalid UTF-8");
            for (size_t k = 2; k < len; ++k) {
                unsigned char ck = static_cast<unsigned char>(s[i + k]);
                if (ck < 0x80 || ck > 0xbf) return fail("invalid UTF-8");
            }
            o.append(s, i, len);
            i += len;
        }
    }
    bool digits()
    {
        // No error is recorded when there is no digit, so that number() can say which part lacks
        // it.
        size_t b = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > b;
    }
    bool number(Value &v)
    {
        size_t b = i;
        if (i < s.size() && s[i] == '-') ++i;
        // A leading zero stands alone: of "01" the number is "0", and the "1" is left over for the
        // caller to reject.
        if (i < s.size() && s[i] == '0') {
            ++i;
        } else if (!digits()) {
            return fail("bad number");
        }
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!digits()) return fail("bad fraction");
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!digits()) return fail("bad exponent");
        }
        v.kind = Value::Number;
        // The text is kept as written and not converted, so tests can compare digits and exponent
        // exactly.
        v.text = s.substr(b, i - b);
        return true;
    }
    bool value(Value &v, int depth)
    {
        // The outermost value has depth 0, so 65 arrays may nest if the innermost is empty. The
        // limit bounds the recursion and with it the stack.
        if (depth > 64) return fail("too deep");
        ws();
        if (i >= s.size()) return fail("value expected");
        char c = s[i];
        if (c == '{') {
            ++i;
            v.kind = Value::Object;
            ws();
            // The empty object is handled before the loop, which demands a member on every pass;
            // that is why a comma before the closing brace fails.
            if (i < s.size() && s[i] == '}') {
                ++i;
                return true;
            }
            for (;;) {
                ws();
                std::string k;
                if (!string(k)) return false;
                ws();
                if (i >= s.size() || s[i] != ':') return fail("':' expected");
                ++i;
                Value m;
                if (!value(m, depth + 1)) return false;
                if (v.members.count(k)) return fail("duplicate member " + k);
                v.keys.push_back(k);
                v.members.emplace(k, std::move(m));
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') {
                    ++i;
                    return true;
                }
                return fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            ++i;
            v.kind = Value::Array;
            ws();
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            for (;;) {
                Value m;
                if (!value(m, depth + 1)) return false;
                v.items.push_back(std::move(m));
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') {
                    ++i;
                    return true;
                }
                return fail("',' or ']' expected");
            }
        }
        if (c == '"') {
            v.kind = Value::String;
            return string(v.text);
        }
        if (c == 't') {
            v.kind = Value::Bool;
            v.b = true;
            return lit("true");
        }
        if (c == 'f') {
            v.kind = Value::Bool;
            return lit("false");
        }
        if (c == 'n') {
            v.kind = Value::Null;
            return lit("null");
        }
        // Any other first character ends up here too and is reported as a bad number.
        return number(v);
    }
};

} // namespace

const Value &Value::operator[](const std::string &k) const
{
    // A missing member gives this shared Null value, so lookups can be chained through absent
    // names without a check and without adding members.
    static const Value none;
    auto it = members.find(k);
    return it == members.end() ? none : it->second;
}

bool parse(const std::string &s, Value &out, std::string &error)
{
    Reader r{s, 0, std::string()};
    // The old tree is dropped first, as value() appends to what it is given. After a failure `out`
    // may hold the part read so far.
    out = Value{};
    if (!r.value(out, 0)) {
        error = r.err;
        return false;
    }
    r.ws();
    // Blanks after the value are accepted, anything else means more than one JSON text.
    if (r.i != s.size()) {
        error = "trailing bytes at byte " + std::to_string(r.i);
        return false;
    }
    return true;
}

} // namespace jsonread
