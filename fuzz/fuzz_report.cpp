// Fuzz target: the report as the program writes it. A loop over the public
// read operations (rd123sfld, get123sfld, chk123sfld, get123sfmt) hands every
// subfield of the file to the report's writers, the text lines
// (rep123line, rep123data with rep123fc9text's texts) and the JSON Lines
// (js123ddr, js123record, js123field, js123subfield ...), as the browse does.
// On the way it checks what a report promises: every text line is whole, as
// composed again here from the same texts; every JSON line parses with the
// strict reader, is an object of a known type, and the record lines hold the
// subfields that were read, as many and with the same labels and lengths.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "f123.h"
#include "gvd123.h"
#include "report/ddr123view.h"
#include "report/json123.h"
#include "jsonread.h"
#include "report/report123.h"
#include "report/text123.h"

#include "fuzz_utf8.h"
#include "fuzz_util.h"

namespace {

// A stream that writes into memory. p and n are brought up to date by a flush or a close, so
// text() flushes before it copies. The destructor closes the stream before it frees p, since the
// buffer is the stream's until then.
struct Mem {
    char *p = nullptr;
    size_t n = 0;
    FILE *fp = nullptr;
    Mem() { fp = open_memstream(&p, &n); if (fp == nullptr) std::abort(); }
    ~Mem() { if (fp) std::fclose(fp); std::free(p); }
    std::string text() { std::fflush(fp); return std::string(p, n); }
};

// Stops at a NUL or after 4096 bytes, whichever comes first, so a text without a NUL is still read
// within a bound.
std::string cstr16(const char *s) { return std::string(s, strnlen(s, 4096)); }

// Pads on the right and never cuts, as printf's %-5s does: "0001" at width 5 becomes "0001 ",
// while a text of six characters stays whole and moves the columns after it.
std::string padded(const std::string &s, size_t w)
{
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// The head of a report line: "\n%-5s %-8s %-6s %6ld".
std::string head(const char *tag, const char *descr, const char *frmts, long len)
{
    char num[32];
    std::snprintf(num, sizeof num, "%6ld", len);
    return "\n" + padded(cstr16(tag), 5) + " " + padded(cstr16(descr), 8) + " " + padded(cstr16(frmts), 6) + " " + num;
}

// Composes one text line without calling the report's writers, so that the two can be compared.
// room is the size of val's buffer and bounds the search for a NUL; len must be below it, since
// the binary branch reads len bytes whatever they hold.
std::string expected_line(const char *tag, const char *descr, const char *frmts, const char *val, long len,
                          size_t room, int reverse)
{
    std::string l = head(tag, descr, frmts, len);
    // A 'B' anywhere in the format text selects the hex dump. Other values print up to their first
    // NUL, so the length in the head can be greater than the text that follows it.
    if (cstr16(frmts).find('B') == std::string::npos) return l + " " + std::string(val, strnlen(val, room));
    static const char hx[] = "0123456789abcdef";
    l += " Binary: ";
    for (long i = 0; i < len; ++i) {
        l += hx[(unsigned char)val[i] >> 4];
        l += hx[(unsigned char)val[i] & 15];
    }
    l += " (hex)";
    if (len == 4) {
        unsigned char b[4];
        // Puts the bytes in the order the decimal is taken in. With reverse set, 01 02 03 04
        // becomes 04 03 02 01, which a little-endian host reads as 16909060; the hex before it
        // stays 01020304.
        for (int i = 0; i < 4; ++i) b[i] = (unsigned char)val[reverse ? 3 - i : i];
        int32_t v;
        std::memcpy(&v, b, 4);
        char num[32];
        std::snprintf(num, sizeof num, " %12ld (decimal)", (long)v);
        l += num;
    }
    return l;
}

// What the read loop saw of one subfield, kept in reading order as the list the JSON report is
// held against.
struct Sub {
    std::string label;
    long length;
};

// Checks the JSON Lines report: every line a strict JSON object of a known
// type, the record lines holding `subs` in order, the last line an end or
// error line.
void check_json(const std::string &all, const std::vector<Sub> &subs, bool finished)
{
    // The loop below relies on this: with a line feed at the end, each find succeeds and nl + 1
    // moves on to the next line or to the end of the text.
    if (!all.empty() && all.back() != '\n') fz::check("the JSON report does not end with a line feed", "report/json");
    size_t at = 0, sub = 0;
    std::string last_type;
    while (at < all.size()) {
        size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl - at);
        at = nl + 1;
        jsonread::Value v;
        std::string err;
        if (!jsonread::parse(line, v, err)) fz::check("a JSON line does not parse (" + err + "): " + line, "report/json");
        if (v.kind != jsonread::Value::Object || !v.has("type") || v["type"].kind != jsonread::Value::String)
            fz::check("a JSON line is no object with a type: " + line, "report/json");
        const std::string &type = v["type"].text;
        if (type != "ddr" && type != "record" && type != "end" && type != "error")
            fz::check("a JSON line of unknown type: " + line, "report/json");
        // last_type still holds the type of the line before, so this fires on whatever follows an
        // end or error line, a second end line included.
        if (last_type == "end" || last_type == "error") fz::check("a JSON line after the last one", "report/json");
        if (type == "record") {
            if (!v.has("fields") || v["fields"].kind != jsonread::Value::Array)
                fz::check("a record line without fields: " + line, "report/json");
            for (const jsonread::Value &f : v["fields"].items) {
                if (f.kind != jsonread::Value::Object || !f.has("subfields") || !f.has("tag"))
                    fz::check("a field without its tag or subfields: " + line, "report/json");
                for (const jsonread::Value &s : f["subfields"].items) {
                    if (s.kind != jsonread::Value::Object || !s.has("label") || !s.has("length"))
                        fz::check("a subfield without label or length: " + line, "report/json");
                    if (sub >= subs.size()) fz::check("more subfields in the JSON report than were read", "report/json");
                    // Labels are compared only where the JSON value is a string and the bytes read
                    // are valid UTF-8. Other bytes cannot stand unchanged in a JSON string, so for
                    // them only the length is compared.
                    if (s["label"].kind == jsonread::Value::String && s["label"].text != subs[sub].label &&
                        fz::valid_utf8(subs[sub].label.data(), subs[sub].label.size()))
                        fz::check("a subfield's label differs: " + s["label"].text + " / " + subs[sub].label,
                                  "report/json");
                    // Compares the number as it is spelled, so 4.0 would differ from a length of 4
                    // although the values are equal.
                    if (s["length"].kind != jsonread::Value::Number || s["length"].text != std::to_string(subs[sub].length))
                        fz::check("a subfield's length differs: " + s["length"].text + " / " +
                                      std::to_string(subs[sub].length),
                                  "report/json");
                    // Counts on across fields and records, because subs is one flat list for the
                    // whole file.
                    ++sub;
                }
            }
        }
        last_type = type;
    }
    // An error line may leave the subfield it failed on unwritten.
    if (sub != subs.size() && !(last_type == "error" && sub + 1 >= subs.size()))
        fz::check("the JSON report holds " + std::to_string(sub) + " subfields of " + std::to_string(subs.size()),
                  "report/json");
    if (finished && last_type != "end") fz::check("a finished report without its end line", "report/json");
    if (!finished && last_type != "error" && !all.empty()) fz::check("a failed report without its error line", "report/json");
}

// Gives an empty text both when no error code is set and when the code has no text. The callers
// pass that on to js123error as a null pointer.
std::string reason(FILE *fp)
{
    int c = err123code(fp);
    const char *t = c ? err123text(c) : nullptr;
    return t ? t : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    // the byte order of the decimal of four bytes as the program takes it
    // (the host's), and the other one for every odd input
    int order = 0;
    if (!g123order(&order) || order < 0 || order > 2) fz::check("g123order failed", "report");
    // With order 0 an input of 10 bytes gives 1 and one of 11 bytes gives 0; with order 1 or 2 it
    // is the other way round. The same value goes to the JSON writer, the text writer and
    // expected_line, which must agree.
    const int reverse = (order == 0 ? 1 : 0) ^ (int)(size & 1);
    long level = 0;
    char ice[2] = {' ', 0}, ccs[4] = {' ', ' ', ' ', 0};
    FILE *fp = nullptr;
    if (!beg123file(path, 'R', &level, ice, ccs, &fp)) {
        // a failed open leaves no stream or one the library has listed
        if (fp != nullptr && (!end123file(&fp) || fp != nullptr)) fz::check("the close after a failed open failed", "report");
        return 0;
    }
    // Declared before the writers that use their streams, and open until the function returns, so
    // both texts can still be taken after the writers have ended.
    Mem text, json;
    static char out_buf[1 << 12];
    rep123out out;
    rep123start(&out, text.fp, out_buf, sizeof out_buf);
    js123out js;
    if (!js123start(&js, json.fp, path)) fz::check("js123start failed", "report/json");

    long ddr_len = 0;
    int status = 0;
    std::vector<char> str, descr;
    bool finished = false;
    std::vector<Sub> subs;
    std::string expect_text;
    // The length comes from the input and sizes the buffers below, so it is held to the input's
    // own size plus one before anything is allocated.
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0 || ddr_len > (long)size + 1) {
        js123error(&js, 0, "ERROR READING DDR", nullptr);
    } else {
        // One byte more than the record, and never under 64: a length of 24 gives 64, a length of
        // 100 gives 101. The buffer takes the subfields' data afterwards and grows when one does
        // not fit.
        str.assign((size_t)(ddr_len + 1 > 64 ? ddr_len + 1 : 64), 0);
        descr.assign((size_t)(ddr_len + 2 > 100 ? ddr_len + 2 : 100), 0);
        if (!rd123ddrec(fp, str.data(), (long)str.size(), &status)) {
            std::string why = reason(fp);
            js123error(&js, 0, "ERROR READING DDR", why.empty() ? nullptr : why.c_str());
        } else {
            // When the view cannot be made the ddr line is left out and reading goes on;
            // check_json does not ask for one.
            ddr123view view;
            if (ddr123make(fp, str.data(), ddr_len, &view)) js123ddr(&js, view);
            // Characters 10 and 11 of the leader give the field control length, and "09" marks the
            // nine-character controls. This has to be taken now, since the first subfield read
            // overwrites str.
            const bool fc9 = ddr_len >= 12 && str[10] == '0' && str[11] == '9';
            char frmts[F123_FMTSZ > 100 ? F123_FMTSZ : 100] = "";
            char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
            char last_tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
            char leadid = ' ';
            long str_len = 0, records = 0;
            bool new_record = true, new_field = true;
            for (long items = 0; items < 2000000; ++items) {
                // The condition is true on failure. A subfield that leaves no spare byte is
                // fetched again: with str at 64 bytes and a length of 64, the comma first enlarges
                // str to 65 zeroed bytes, then get123sfld copies the same subfield into it. The
                // lines below count on str being longer than str_len.
                if (!rd123sfld(fp, tag, &leadid, str.data(), (long)str.size(), &str_len, &status) ||
                    (str_len >= (long)str.size() &&
                     (str.assign((size_t)str_len + 1, 0), !get123sfld(fp, str.data(), (long)str.size(), &str_len)))) {
                    std::string why = reason(fp);
                    // Between records the failing one is not counted yet. After three whole
                    // records the error names record 4; in the middle of the third it names 3.
                    js123error(&js, new_record ? records + 1 : records, "ERROR READING DATA RECORD SUBFIELD",
                               why.empty() ? nullptr : why.c_str());
                    break;
                }
                if (new_record) {
                    // Records are numbered from 1, while items is the number of subfields read
                    // before this one, so the first record gets 1 and 0.
                    js123record(&js, ++records, items);
                    new_record = false;
                    new_field = true;
                }
                // A field starts after the end of the last one, on the status that says so, or
                // when the tag changes. The flag is needed for a repeated field, whose tag is the
                // same as before.
                if (new_field || status == STAT_BEG_FLD || std::strcmp(tag, last_tag) != 0) {
                    js123field(&js, tag);
                    std::memcpy(last_tag, tag, sizeof last_tag);
                    new_field = false;
                }
                // On failure the subfield is in neither report nor in subs, but its record and
                // field have been opened, so the error carries records as it stands.
                if (!chk123sfld(fp, tag, descr.data(), (long)descr.size(), frmts, sizeof frmts)) {
                    std::string why = reason(fp);
                    js123error(&js, records, "ERROR CHECKING DATA RECORD SUBFIELD", why.empty() ? nullptr : why.c_str());
                    break;
                }
                f123sfmt q;
                // Null unless the file has nine-character controls and the format was obtained.
                // The raw form of the value is then used in the text report.
                const f123sfmt *q9 = fc9 && get123sfmt(fp, &q) ? &q : nullptr;
                js123subfield(&js, descr.data(), frmts, str.data(), str_len, reverse, q9);
                subs.push_back({std::string(descr.data(), strnlen(descr.data(), descr.size())), str_len});

                // the text line, composed again here
                const char *t = nullptr;
                // REP123_ASIS means there is no converted text and the value goes out through
                // rep123line. Any other result implies that q9 is set, which the lines below rely
                // on.
                size_t tn = q9 != nullptr ? rep123fc9text(q9, str.data(), str_len, &t) : REP123_ASIS;
                if (tn != REP123_ASIS) {
                    // UTF-8 is demanded only of character data in these two sets; texts of other
                    // sets are compared but not checked for it.
                    if (q9->d_type == 'A' && (q9->lex_set == F123_CS_LATIN1 || q9->lex_set == F123_CS_UCS2) &&
                        !fz::valid_utf8(t, tn))
                        fz::check("a converted text is not valid UTF-8", "report/text");
                    rep123data(&out, tag, descr.data(), frmts, str_len, t, tn, nullptr);
                    expect_text += head(tag, descr.data(), frmts, str_len) + " " + std::string(t, tn);
                } else {
                    rep123line(&out, tag, descr.data(), frmts, str.data(), str_len, reverse, nullptr);
                    expect_text += expected_line(tag, descr.data(), frmts, str.data(), str_len, str.size(), reverse);
                }
                if (status == STAT_END_FLD) new_field = true;
                // The end of a record need not set new_field, because opening the next record
                // does. At the end of the file the end line is written without a call to
                // js123record_end.
                if (status == STAT_END_REC) {
                    js123record_end(&js);
                    new_record = true;
                } else if (status == STAT_EOF) {
                    js123end_line(&js, records);
                    finished = true;
                    break;
                }
            }
        }
    }
    rep123fc9end();
    // Both writers are ended before the texts are taken, because text() flushes only the stream
    // and not what a writer still holds in its own buffer.
    if (!rep123end(&out)) fz::check("the text report's write failed", "report/text");
    if (!js123end(&js)) fz::check("the JSON report's write failed", "report/json");
    int closed = end123file(&fp);
    if (!closed || fp != nullptr) fz::check("the close failed", "report");

    std::string got = text.text();
    if (got != expect_text) {
        size_t i = 0;
        while (i < got.size() && i < expect_text.size() && got[i] == expect_text[i]) ++i;
        // Shows up to 80 bytes before the first difference: at byte 200 the excerpt starts at 120,
        // at byte 30 it starts at 0.
        size_t from = i > 80 ? i - 80 : 0;
        std::fprintf(stderr, "written:  [%s]\ncomposed: [%s]\n", got.substr(from, 160).c_str(),
                     expect_text.substr(from, 160).c_str());
        fz::check("the text report differs from its lines at byte " + std::to_string(i) + " (" +
                      std::to_string(got.size()) + " / " + std::to_string(expect_text.size()) + " bytes)",
                  "report/text");
    }
    check_json(json.text(), subs, finished);
    return 0;
}
