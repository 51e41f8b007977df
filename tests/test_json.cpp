// The JSON Lines report: the writer's subfield values (text, invalid UTF-8,
// binary forms, bit strings) and DDR line written out by hand; and every
// real file browsed with --json, each line parsed strictly (and by jq and
// Python's json where installed), its subfields rebuilt into the text
// report line for line (binary forms decoded here from their bytes) and
// compared with the report of the same file, and its values checked against
// the bytes of their records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/cs123.h"
#include "report/text123.h"
#include "ddfbuild.h"
#include "report/json123.h"
#include "jsonread.h"
#include "runbin.h"

namespace fs = std::filesystem;

namespace {

// What the writer puts out for the calls made by `write`, through a
// temporary file.
template <typename F> std::string written(F write)
{
    FILE *fp = std::tmpfile();
    js123out o;
    js123start(&o, fp, "in.ddf");
    write(&o);
    EXPECT_TRUE(js123end(&o));
    std::string s;
    std::rewind(fp);
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, fp)) > 0) s.append(b, n);
    std::fclose(fp);
    return s;
}

// One subfield in a record of one field, as the writer puts it out.
// The length is the value's size unless len is given (the reader's length
// of a text value that ends at a NUL before it).
std::string subfield(const char *label, const char *format, const std::string &value, const f123sfmt *q = nullptr,
                     long len = -1)
{
    // The report's texts lie in arrays of at least 16 bytes, NUL-terminated.
    std::vector<char> v(value.begin(), value.end());
    v.resize(value.size() + 16, '\0');
    char lab[16] = "", fmt[16] = "";
    std::strncpy(lab, label, sizeof lab - 1);
    std::strncpy(fmt, format, sizeof fmt - 1);
    std::string out = written([&](js123out *o) {
        js123record(o, 1, 100);
        js123field(o, "ATTR");
        js123subfield(o, lab, fmt, v.data(), len < 0 ? static_cast<long>(value.size()) : len, 1, q);
        js123record_end(o);
    });
    const std::string head = "{\"type\":\"record\",\"file\":\"in.ddf\",\"number\":1,\"offset\":100,\"fields\":[{\"tag\":"
                             "\"ATTR\",\"subfields\":[";
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
    const std::string tail = "]}]}\n";
    EXPECT_GE(out.size(), head.size() + tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // The whole line is one JSON text by the strict reader (no raw control
    // byte, no invalid UTF-8).
    jsonread::Value line;
    std::string err;
    EXPECT_TRUE(jsonread::parse(out.substr(0, out.size() - 1), line, err)) << err;
    return out.substr(head.size(), out.size() - head.size() - tail.size());
}

TEST(JsonWriter, SubfieldValues)
{
    using ddfb::hx;
    // The format query's answer for a subfield of a file with nine-character
    // field controls: a binary form of type T, width W, or an A text of a
    // character set.
    auto form = [](int type, long width, int msb) {
        f123sfmt q{};
        q.d_type = msb ? 'B' : 'b';
        q.width = width;
        q.bf_type = type;
        q.bf_msb = msb;
        q.fc9 = 1;
        return q;
    };
    auto text_in = [](int set) {
        f123sfmt q{};
        q.d_type = 'A';
        q.lex_set = set;
        q.fc9 = 1;
        return q;
    };
    const f123sfmt b12 = form(1, 2, 0), b24 = form(2, 4, 0), b48 = form(4, 8, 0), b44 = form(4, 4, 0),
                   b14 = form(1, 4, 0), B14 = form(1, 4, 1), latin1 = text_in(F123_CS_LATIN1),
                   ucs2 = text_in(F123_CS_UCS2), utf8 = text_in(F123_CS_UTF8);
    struct Case {
        const char *what, *label, *format;
        std::string value;
        const char *expect;
        const f123sfmt *q = nullptr;
        // The value as a strict reader decodes it, escapes undone, when given.
        const char *decoded = nullptr;
        long len = -1;
    };
    const std::vector<Case> cases = {
        {"text", "NAME", "A", "Main St", R"J({"label":"NAME","format":"A","length":7,"value":"Main St"})J"},
        {"quote, backslash, controls", "NAME", "A(6)", "a\"\\\t\x01\x7f",
         R"J({"label":"NAME","format":"A(6)","length":6,"value":"a\"\\\t\u0001)J" "\x7f" R"J("})J", nullptr,
         "a\"\\\t\x01\x7f"},
        {"every control byte escaped in a run of eight", "NAME", "A", "0123456\x1f" "89abcdef\x1e\x01",
         R"J({"label":"NAME","format":"A","length":18,"value":"0123456\u001f89abcdef\u001e\u0001"})J", nullptr,
         "0123456\x1f" "89abcdef\x1e\x01"},
        {"a blank in a run of eight is plain", "NAME", "A", "01234 67",
         R"J({"label":"NAME","format":"A","length":8,"value":"01234 67"})J"},
        {"valid UTF-8 stays", "NAME", "A", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":9,\"value\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}"},
        {"invalid bytes: U+FFFD each, and hex", "NAME", "A", "a\xe9" "b\xc3(\xed\xa0\x80",
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":8,\"value\":\"a\xef\xbf\xbd" "b\xef\xbf\xbd("
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"hex\":\"61e962c328eda080\"}", nullptr,
         "a\xef\xbf\xbd" "b\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"overlong and above U+10FFFF", "N", "A", "\xc0\xaf\xf4\x90\x80\x80",
         "{\"label\":\"N\",\"format\":\"A\",\"length\":6,\"value\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"hex\":\"c0aff4908080\"}"},
        {"overlong three- and four-byte forms", "N", "A", "\xe0\x80\xaf\xf0\x8f\xbf\xbf",
         "{\"label\":\"N\",\"format\":\"A\",\"length\":7,\"value\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"hex\":\"e080aff08fbfbf\"}",
         nullptr, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"the shortest forms of three and four bytes stay", "N", "A", "\xe0\xa0\x80\xf0\x90\x80\x80",
         "{\"label\":\"N\",\"format\":\"A\",\"length\":7,\"value\":\"\xe0\xa0\x80\xf0\x90\x80\x80\"}", nullptr,
         "\xe0\xa0\x80\xf0\x90\x80\x80"},
        {"four-byte bit string: hex and int", "X", "B(32)", hx("ff fe 79 60"),
         R"J({"label":"X","format":"B(32)","length":4,"hex":"fffe7960","int":-100000})J"},
        {"other bit string: hex", "X", "B(16)", hx("01 02"),
         R"J({"label":"X","format":"B(16)","length":2,"hex":"0102"})J"},
        {"unsigned binary form", "X", "b12", hx("34 12"),
         R"J({"label":"X","format":"b12","length":2,"value":4660,"hex":"3412"})J", &b12},
        {"signed binary form", "X", "b24", hx("fe ff ff ff"),
         R"J({"label":"X","format":"b24","length":4,"value":-2,"hex":"feffffff"})J", &b24},
        {"float binary form", "X", "b48", hx("00 00 00 00 00 00 f8 3f"),
         R"J({"label":"X","format":"b48","length":8,"value":1.5,"hex":"000000000000f83f"})J", &b48},
        {"infinite float: null", "X", "b44", hx("00 00 80 7f"),
         R"J({"label":"X","format":"b44","length":4,"value":null,"hex":"0000807f"})J", &b44},
        {"binary form cut short: hex", "X", "b14", hx("01 02"),
         R"J({"label":"X","format":"b14","length":2,"hex":"0102"})J", &b14},
        {"most significant byte first", "X", "B14", hx("00 01 00 00"),
         R"J({"label":"X","format":"B14","length":4,"value":65536,"hex":"00010000"})J", &B14},
        {"the same bytes in a file of six-character controls: a bit string", "X", "B14", hx("00 01 00 00"),
         R"J({"label":"X","format":"B14","length":4,"hex":"00010000","int":65536})J"},
        {"ISO 8859-1 text in UTF-8", "NAME", "A", "Caf\xe9",
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":4,\"value\":\"Caf\xc3\xa9\"}", &latin1},
        {"UCS-2 text in UTF-8", "NAME", "A", std::string("C\0a\0f\0\xe9\0", 8),
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":8,\"value\":\"Caf\xc3\xa9\"}", &ucs2},
        {"UTF-8 set: bytes as they stand, invalid ones flagged", "NAME", "A", "Caf\xe9",
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":4,\"value\":\"Caf\xef\xbf\xbd\",\"hex\":\"436166e9\"}",
         &utf8},
        {"long text: escapes past the first words", "NAME", "A", "0123456789ab\"def\x80ghijklmn\\",
         "{\"label\":\"NAME\",\"format\":\"A\",\"length\":26,\"value\":\"0123456789ab\\\"def\xef\xbf\xbdghijklmn"
         "\\\\\",\"hex\":\"30313233343536373839616222646566806768696a6b6c6d6e5c\"}", nullptr,
         "0123456789ab\"def\xef\xbf\xbdghijklmn\\"},
        {"a NUL byte: U+0000, every byte after it, and hex", "N", "A", std::string("ab\0cd", 5),
         R"J({"label":"N","format":"A","length":5,"value":"ab\u0000cd","hex":"6162006364"})J"},
        {"the reader's length, past the text's NUL: every byte it gives", "N", "A(4)", "ab",
         R"J({"label":"N","format":"A(4)","length":4,"value":"ab\u0000\u0000","hex":"61620000"})J", nullptr,
         nullptr, 4},
        {"empty label and format", "", "", "0000001", R"J({"label":"","format":"","length":7,"value":"0000001"})J"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = subfield(c.label, c.format, c.value, c.q, c.len);
        EXPECT_EQ(got, c.expect);
        if (c.decoded != nullptr) {
            jsonread::Value v;
            std::string err;
            ASSERT_TRUE(jsonread::parse(got, v, err)) << err;
            EXPECT_EQ(v["value"].text, c.decoded);
        }
    }
}

// The number member as the writer puts it (with its short forms written
// inline) against js123number, over every text of up to 5 bytes of the
// bytes that matter to a number and random texts of up to 16 bytes, in the
// three formats, with and without a fixed width: the same bytes (each text
// ends its buffer, so the sanitizer build catches a read past it).
TEST(JsonWriter, NumberAsJs123number)
{
    const char alphabet[] = " 0159.-+eE";
    const size_t k = sizeof alphabet - 1;
    std::vector<char> in(64, 'x'), got(64 + JS123_NUMBER_EXTRA), want(64 + JS123_NUMBER_EXTRA);
    auto check = [&](const char *text, size_t n) {
        // The text at the end of `in`, so that a read past it is caught.
        char *v = in.data() + in.size() - n;
        std::memcpy(v, text, n);
        for (char t : {'I', 'R', 'S'}) {
            for (bool fixed : {false, true}) {
                char *e = js123line_detail::put_number(got.data(), t, fixed, v, n);
                const size_t wn = js123number(want.data(), t, fixed, v, n);
                const std::string g(got.data(), static_cast<size_t>(e - got.data()));
                const std::string w = wn == 0 ? std::string() : ",\"number\":" + std::string(want.data(), wn);
                ASSERT_EQ(g, w) << t << (fixed ? " fixed '" : " '") << std::string(v, n) << "'";
            }
        }
    };
    char text[16];
    for (size_t n = 1; n <= 5; ++n) {
        size_t total = 1;
        for (size_t i = 0; i < n; ++i) total *= k;
        for (size_t c = 0; c < total; ++c) {
            size_t x = c;
            for (size_t i = 0; i < n; ++i, x /= k) text[i] = alphabet[x % k];
            check(text, n);
            if (HasFatalFailure()) return;
        }
    }
    // Longer texts: mostly digits, with blanks around, a point, a sign.
    std::mt19937 rng(24);
    for (int r = 0; r < 200000; ++r) {
        const size_t n = 1 + rng() % 16;
        const size_t lead = rng() % 4 == 0 ? rng() % n : 0;
        for (size_t i = 0; i < n; ++i) text[i] = i < lead ? ' ' : "0123456789"[rng() % 10];
        if (rng() % 2) text[lead + rng() % (n - lead)] = '.';
        if (rng() % 8 == 0) text[rng() % n] = alphabet[rng() % k];
        check(text, n);
        if (HasFatalFailure()) return;
    }
}

TEST(JsonWriter, RecordsFieldsAndLastLines)
{
    // Texts in arrays of 16 bytes, as the browse gives them.
    char v[16] = "1", none[16] = "", a[16] = "A", b[16] = "B", i[16] = "I";
    std::string out = written([&](js123out *o) {
        js123record(o, 1, 50);
        js123field(o, "0001");
        js123subfield(o, none, none, v, 1, 1, nullptr);
        js123field(o, "ATTR");
        js123subfield(o, a, i, v, 1, 1, nullptr);
        js123subfield(o, b, i, v, 1, 1, nullptr);
        js123record_end(o);
        js123record(o, 2, 80);
        js123end_line(o, 2);
    });
    EXPECT_EQ(out, "{\"type\":\"record\",\"file\":\"in.ddf\",\"number\":1,\"offset\":50,\"fields\":["
                   "{\"tag\":\"0001\",\"subfields\":[{\"label\":\"\",\"format\":\"\",\"length\":1,\"value\":\"1\"}]},"
                   "{\"tag\":\"ATTR\",\"subfields\":[{\"label\":\"A\",\"format\":\"I\",\"length\":1,\"value\":\"1\","
                   "\"number\":1},{\"label\":\"B\",\"format\":\"I\",\"length\":1,\"value\":\"1\",\"number\":1}]}]}\n"
                   "{\"type\":\"record\",\"file\":\"in.ddf\",\"number\":2,\"offset\":80,\"fields\":[]}\n"
                   "{\"type\":\"end\",\"file\":\"in.ddf\",\"records\":2}\n");
    out = written([&](js123out *o) { js123error(o, 3, "ERROR READING DATA RECORD SUBFIELD", nullptr); });
    EXPECT_EQ(out, "{\"type\":\"error\",\"file\":\"in.ddf\",\"record\":3,\"message\":\"ERROR READING DATA RECORD "
                   "SUBFIELD\"}\n");
    out = written([&](js123out *o) { js123error(o, 0, "ERROR READING DDR", "descriptive record: \"cut\""); });
    EXPECT_EQ(out, "{\"type\":\"error\",\"file\":\"in.ddf\",\"record\":0,\"message\":\"ERROR READING DDR\","
                   "\"reason\":\"descriptive record: \\\"cut\\\"\"}\n");
}

TEST(JsonWriter, DdrLine)
{
    using ddfb::FT;
    using ddfb::UT;
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&") + "TITLE" + UT + "0001ATTR" + FT},
        ddfb::ddr_0001("DDF RECORD IDENTIFIER"),
        {"ATTR", ddfb::desc("1600;&", "ATTRIBUTES", "A!B", "(2I)")},
    };
    const std::string bytes = ddfb::record(ddfb::ddr_leader('2'), ddr);
    const std::string da = bytes.substr(12, 5);
    const std::string sizes = std::to_string(bytes[20] - '0') + "," + std::to_string(bytes[21] - '0');
    const std::string fields =
        "{\"tag\":\"0000\",\"controls\":\"0000;&\",\"name\":\"TITLE\",\"labels\":\"0001ATTR\","
        "\"formats\":\"\",\"tag_pairs\":[[\"0001\",\"ATTR\"]]},"
        "{\"tag\":\"0001\",\"controls\":\"0100;&\",\"name\":\"DDF RECORD IDENTIFIER\",\"labels\":\"\","
        "\"formats\":\"\"},"
        "{\"tag\":\"ATTR\",\"controls\":\"1600;&\",\"name\":\"ATTRIBUTES\",\"labels\":\"A!B\","
        "\"formats\":\"(2I)\"}]}\n";
    // The line of the DDR as the library loads it from a file.
    auto ddr_line = [&](const std::string &file_bytes) {
        const std::string path = ddfb::scratch_dir("json-ddr") + "/in.ddf";
        ddfb::write_file(path, file_bytes);
        FILE *fp = nullptr;
        long level = 0;
        char ice[2] = "", ccs[4] = "";
        std::string out;
        if (!beg123file(path.c_str(), 'r', &level, ice, ccs, &fp)) return std::string("open failed");
        std::vector<char> text(file_bytes.size() + 1);
        int status = 0;
        ddr123view view;
        if (rd123ddrec(fp, text.data(), static_cast<long>(text.size()), &status) &&
            ddr123make(fp, text.data(), static_cast<long>(file_bytes.size()), &view))
            out = written([&](js123out *o) { js123ddr(o, view); });
        end123file(&fp);
        return out;
    };
    std::string out = ddr_line(bytes);
    const std::string head = "{\"type\":\"ddr\",\"file\":\"in.ddf\",\"leader\":{\"record_length\":" +
                             std::to_string(bytes.size()) +
                             ",\"interchange_level\":2,\"leader_id\":\"L\",\"inline_code_extension\":\" \","
                             "\"application\":\" \",\"field_control_length\":6,\"field_area_start\":" +
                             std::to_string(std::stol(da)) + ",\"character_set\":\"   \",\"field_length_size\":" +
                             sizes.substr(0, sizes.find(',')) + ",\"field_position_size\":" +
                             sizes.substr(sizes.find(',') + 1) + ",\"tag_size\":4},\"fields\":[";
    EXPECT_EQ(out, head + fields);
    // A directory whose positions are written as digits followed by NUL
    // bytes (as in an ADRG product) is read by the library; its fields are
    // all listed, with the same texts.
    std::string nul = bytes;
    const long lsz = bytes[20] - '0', psz = bytes[21] - '0', esz = 4 + lsz + psz;
    for (long at = 24; nul[static_cast<size_t>(at)] != ddfb::FT; at += esz) {
        std::string pos = nul.substr(static_cast<size_t>(at + 4 + lsz), static_cast<size_t>(psz));
        std::string digits = std::to_string(std::stol(pos));
        digits.resize(static_cast<size_t>(psz), '\0');
        nul.replace(static_cast<size_t>(at + 4 + lsz), static_cast<size_t>(psz), digits);
    }
    ASSERT_NE(nul.find(std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(ddr_line(nul), head + fields);
}

// ---- real files ---------------------------------------------------------------

struct Outcome {
    int status;
    std::string out, err;
};

Outcome vantaro(const std::vector<std::string> &args, const std::string &cwd)
{
    runbin::Options o;
    o.cwd = cwd;
    std::vector<std::string> argv = {VANTARO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    runbin::Result r = runbin::run(argv, o);
    return Outcome{r.status, r.out, r.err};
}

std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) v.push_back(line);
    return v;
}

std::string unhex(const std::string &h)
{
    std::string b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
}

// The Data column text of a binary form's value, decoded here from its bytes
// (not by the conversions the report uses): "bTW" / "BTW" with type T and
// width W, least / most significant byte first; unsigned and signed
// integers of 1, 2, 4 and 8 bytes in decimal, floats of 4 and 8 bytes in the
// shortest text that reads back to them; anything else, and a value of
// another length than W, in hex.
std::string form_text(const std::string &format, const std::string &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string as_hex = "Binary: ";
    for (unsigned char c : b) as_hex += std::string{digits[c >> 4], digits[c & 15]};
    as_hex += " (hex)";
    if (format.size() < 3 || (format[0] != 'b' && format[0] != 'B')) return "(no binary form " + format + ")";
    const int type = format[1] - '0';
    const size_t width = std::stoul(format.substr(2));
    const size_t n = b.size();
    if (n != width || (n != 1 && n != 2 && n != 4 && n != 8)) return as_hex;
    std::uint64_t u = 0;
    for (size_t i = 0; i < n; ++i) u = (u << 8) | static_cast<unsigned char>(b[format[0] == 'B' ? i : n - 1 - i]);
    char t[64];
    std::to_chars_result r{t, std::errc()};
    if (type == 1) return std::to_string(u);
    if (type == 2) {
        const bool negative = (u >> (8 * n - 1)) != 0;
        return negative ? "-" + std::to_string((n == 8 ? 0 : (std::uint64_t(1) << (8 * n))) - u) : std::to_string(u);
    }
    if (type == 4 && n == 4) {
        float f;
        const std::uint32_t w = static_cast<std::uint32_t>(u);
        std::memcpy(&f, &w, 4);
        r = std::to_chars(t, t + sizeof t, f);
    } else if (type == 4 && n == 8) {
        double d;
        std::memcpy(&d, &u, 8);
        r = std::to_chars(t, t + sizeof t, d);
    } else {
        return as_hex;
    }
    return std::string(t, r.ptr);
}

// Four bytes as a signed number, most significant byte first.
std::string int_text(const std::string &b)
{
    std::uint32_t u = 0;
    for (unsigned char c : b) u = (u << 8) | c;
    return std::to_string(static_cast<std::int32_t>(u));
}

// A UTF-8 text in the bytes of a character set: "L" ISO 8859-1, "U" UCS-2
// least significant byte first; empty when a character has no such byte.
std::string encoded(const std::string &utf8, char set)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        if (len > 1) cp = c & (0x3f >> (len - 1));
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3f);
        i += len;
        if (cp == 0xfffd || (set == 'L' && cp > 0xff) || cp > 0xffff) return "";
        out += static_cast<char>(cp & 0xff);
        if (set == 'U') out += static_cast<char>(cp >> 8);
    }
    return out;
}

// What the JSON report says of each value, against the file's own bytes:
// every "hex" is bytes of its record, every number of a binary form and every
// "int" is what those bytes decode to here, and every value of a field in
// ISO 8859-1 or UCS-2 (by its field controls) is, encoded back, bytes of its
// record. Returns the values checked.
long check_against_bytes(const std::vector<jsonread::Value> &lines, const std::string &file)
{
    std::map<std::string, char> set; // tag -> 'L' or 'U'
    bool fc9 = false;
    long checked = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const jsonread::Value &v = lines[k];
        if (v["type"].text == "ddr") {
            fc9 = v["leader"]["field_control_length"].text == "9";
            for (const jsonread::Value &f : v["fields"].items) {
                const std::string c = f["controls"].text;
                if (c.size() == 9 && c.compare(6, 3, "%/A") == 0) set[f["tag"].text] = 'U';
                if (c.size() == 9 && c.compare(6, 3, "-A ") == 0) set[f["tag"].text] = 'L';
            }
        }
        if (v["type"].text != "record") continue;
        const size_t from = std::stoul(v["offset"].text);
        size_t to = file.size();
        if (k + 1 < lines.size() && lines[k + 1]["type"].text == "record") to = std::stoul(lines[k + 1]["offset"].text);
        if (from > to || to > file.size()) {
            ADD_FAILURE() << "record " << v["number"].text << " at " << from << " past the file's " << file.size();
            continue;
        }
        const std::string rec = file.substr(from, to - from);
        for (const jsonread::Value &f : v["fields"].items) {
            for (const jsonread::Value &s : f["subfields"].items) {
                SCOPED_TRACE("record " + v["number"].text + " " + f["tag"].text + " " + s["label"].text);
                if (s.has("hex")) {
                    const std::string b = unhex(s["hex"].text);
                    EXPECT_NE(rec.find(b), std::string::npos) << "hex " << s["hex"].text << " not in the record";
                    if (s.has("int")) {
                        EXPECT_EQ(s["int"].text, int_text(b));
                    }
                    if (fc9 && s.has("value") && s["value"].kind != jsonread::Value::String) {
                        const std::string want = form_text(s["format"].text, b);
                        const bool finite = want != "inf" && want != "-inf" && want != "nan" && want != "-nan";
                        EXPECT_EQ(s["value"].kind == jsonread::Value::Null ? "null" : s["value"].text,
                                  finite ? want : "null");
                    }
                    ++checked;
                } else if (set.count(f["tag"].text) && s["value"].kind == jsonread::Value::String &&
                           !s["value"].text.empty()) {
                    const std::string b = encoded(s["value"].text, set[f["tag"].text]);
                    if (b.empty()) continue;
                    EXPECT_NE(rec.find(b), std::string::npos) << "text " << s["value"].text << " not in the record";
                    ++checked;
                }
            }
        }
    }
    return checked;
}

// The text report rebuilt from the JSON report of `name`: its header, one
// line per subfield, the end-of-record lines, and the end-of-file banner
// or the error line.
std::string text_from_json(const std::vector<jsonread::Value> &lines, const std::string &name)
{
    std::string t = "\n\nSDTS Report\n\n\nInput DDF file:  " + name +
                    "\n\n\nField Subfield Format Length Data\n----- -------- ------ ------ ----\n";
    const std::string dollars = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    // Fields of UCS-2 text, whose NULs are two-byte units.
    std::set<std::string> ucs2;
    if (!lines.empty() && lines[0]["type"].text == "ddr")
        for (const jsonread::Value &d : lines[0]["fields"].items)
            if (d["controls"].text.size() >= 9 && d["controls"].text.compare(6, 3, "%/A") == 0)
                ucs2.insert(d["tag"].text);
    for (size_t k = 0; k < lines.size(); ++k) {
        const jsonread::Value &v = lines[k];
        const std::string type = v["type"].text;
        if (type == "record") {
            for (const jsonread::Value &f : v["fields"].items) {
                for (const jsonread::Value &s : f["subfields"].items) {
                    // A text holding a NUL: the text report shows it up to
                    // the NUL and counts the bytes up to it (a UCS-2 text
                    // counts them all).
                    std::string length = s["length"].text, data;
                    const bool text = s.has("value") && s["value"].kind == jsonread::Value::String;
                    const std::string::size_type nul = text ? s["value"].text.find('\0') : std::string::npos;
                    if (nul != std::string::npos) {
                        data = s["value"].text.substr(0, nul);
                        const bool ucs = ucs2.count(f["tag"].text) != 0 && s["format"].text[0] == 'A';
                        const std::string bytes = unhex(s["hex"].text);
                        if (!ucs) length = std::to_string(bytes.find('\0'));
                        // Bytes that are not UTF-8 are shown as they stand.
                        if (!ucs && data.find("\xef\xbf\xbd") != std::string::npos)
                            data = bytes.substr(0, bytes.find('\0'));
                    }
                    char b[128];
                    std::snprintf(b, sizeof b, "\n%-5s %-8s %-6s %6s ", f["tag"].text.c_str(),
                                  s["label"].text.c_str(), s["format"].text.c_str(), length.c_str());
                    t += b;
                    if (nul != std::string::npos) {
                        t += data;
                    } else if (s.has("int")) {
                        std::snprintf(b, sizeof b, " %12s (decimal)", int_text(unhex(s["hex"].text)).c_str());
                        t += "Binary: " + s["hex"].text + " (hex)" + b;
                    } else if (s.has("value") && s["value"].kind != jsonread::Value::String) {
                        // A binary form's number (null: a float that is not
                        // finite, the text report's "inf" or "nan"), decoded
                        // here from its bytes.
                        t += form_text(s["format"].text, unhex(s["hex"].text));
                    } else if (!s.has("value")) {
                        t += "Binary: " + s["hex"].text + " (hex)";
                    } else {
                        t += s.has("hex") ? unhex(s["hex"].text) : s["value"].text;
                    }
                }
            }
            // A record ends with its end-of-record line unless the file
            // ends after it or an error stopped the run inside it.
            const jsonread::Value *next = k + 1 < lines.size() ? &lines[k + 1] : nullptr;
            bool complete = next != nullptr && (next->operator[]("type").text == "record" ||
                                                (next->operator[]("type").text == "error" &&
                                                 std::stol(next->operator[]("record").text) > std::stol(v["number"].text)));
            if (complete) t += "\n##### End of Record ##################################";
        } else if (type == "end") {
            t += dollars + "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n" + dollars;
        } else if (type == "error") {
            const std::string m = v["message"].text;
            t += m == "ERROR READING DDR" ? "\n*** ERROR READING DDR ***" : "\n" + m;
        }
    }
    return t;
}

std::vector<fs::path> real_files()
{
    std::vector<fs::path> files;
    for (const std::string &f : runbin::files_below(VANTARO_TESTDATA)) files.push_back(f);
    return files;
}

// Every real file: each line of its JSON report is one JSON object by the
// strict reader, the lines come in the schema's order, and the subfields
// rebuild the text report of the same file byte for byte.
TEST(JsonRealFiles, EveryLineParsesAndTheSubfieldsAreTheTextReport)
{
    const std::vector<fs::path> files = real_files();
    if (files.empty()) GTEST_SKIP() << "no real files at " << VANTARO_TESTDATA;
    const ddfb::Scratch scratch("json");
    int n = 0;
    long values = 0;
    for (const fs::path &f : files) {
        const std::string rel = fs::relative(f, VANTARO_TESTDATA).string();
        SCOPED_TRACE(rel);
        const std::string dir = scratch.subdir("f");
        const std::string name = f.filename().string();
        fs::create_symlink(f, dir + "/" + name);
        Outcome text = vantaro({name}, dir);
        Outcome json = vantaro({"--json", "-o", "-", name}, dir);
        EXPECT_EQ(json.status, text.status);
        std::string report;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().extension() == ".txt") report = ddfb::read_file(e.path().string());
        ASSERT_FALSE(json.out.empty());
        ASSERT_EQ(json.out.back(), '\n');
        std::vector<jsonread::Value> parsed;
        long number = 0, last_offset = -1, ddr_length = -1;
        for (const std::string &line : lines_of(json.out)) {
            jsonread::Value v;
            std::string err;
            ASSERT_TRUE(jsonread::parse(line, v, err)) << err << ": " << line.substr(0, 200);
            ASSERT_EQ(v.kind, jsonread::Value::Object);
            EXPECT_EQ(v["file"].text, name);
            const std::string type = v["type"].text;
            if (parsed.empty() && type == "ddr") {
                ddr_length = std::stol(v["leader"]["record_length"].text);
                EXPECT_FALSE(v["fields"].items.empty());
            } else if (type == "record") {
                EXPECT_EQ(std::stol(v["number"].text), ++number);
                const long offset = std::stol(v["offset"].text);
                if (number == 1 && ddr_length > 0) {
                    EXPECT_EQ(offset, ddr_length);
                }
                EXPECT_GT(offset, last_offset);
                last_offset = offset;
            } else {
                EXPECT_TRUE(type == "end" || type == "error") << type;
                if (type == "end") {
                    EXPECT_EQ(std::stol(v["records"].text), number);
                }
            }
            parsed.push_back(std::move(v));
        }
        ASSERT_FALSE(parsed.empty());
        const std::string last = parsed.back()["type"].text;
        EXPECT_TRUE(last == "end" || last == "error");
        // Standard error: the error text, and the library's reason in parentheses.
        std::string err_line;
        if (last == "error") {
            const jsonread::Value &e = parsed.back();
            err_line = "vantaro: " + name + ": " + e["message"].text +
                       (e.has("reason") ? " (" + e["reason"].text + ")" : std::string()) + "\n";
        }
        EXPECT_EQ(json.err, err_line);
        EXPECT_EQ(json.status, last == "error" ? 1 : 0);
        EXPECT_EQ(text_from_json(parsed, name), report);
        values += check_against_bytes(parsed, ddfb::read_file(f.string()));
        fs::remove_all(dir);
        ++n;
    }
    std::printf("real files browsed with --json: %d, values checked against their bytes: %ld\n", n, values);
}

// The same reports through jq and Python's json, line by line, where those
// are installed (the project's CI installs both).
TEST(JsonRealFiles, EveryLineParsesWithJqAndPython)
{
    const std::vector<fs::path> files = real_files();
    if (files.empty()) GTEST_SKIP() << "no real files at " << VANTARO_TESTDATA;
    const bool jq = std::system("jq --version >/dev/null 2>&1") == 0;
    const bool py = std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
    if (!jq && !py) GTEST_SKIP() << "neither jq nor python3";
    const ddfb::Scratch scratch("jq");
    const std::string all = scratch / "all.jsonl";
    {
        std::string cat;
        for (const fs::path &f : files) {
            const std::string dir = scratch.subdir("f");
            fs::create_symlink(f, dir + "/" + f.filename().string());
            Outcome json = vantaro({"--json", "-o", "-", f.filename().string()}, dir);
            cat += json.out;
            fs::remove_all(dir);
        }
        ddfb::write_file(all, cat);
    }
    const std::string q = runbin::shell_quote(all);
    if (jq) {
        // Each line on its own: a raw line that fromjson cannot read fails the run.
        EXPECT_EQ(std::system(("jq -R -e 'fromjson | .type' " + q + " >/dev/null").c_str()), 0);
    }
    if (py) {
        EXPECT_EQ(std::system(("python3 -c 'import json,sys\nfor l in open(sys.argv[1], encoding=\"utf-8\"): "
                               "json.loads(l)' " + q).c_str()),
                  0);
    }
}

} // namespace
