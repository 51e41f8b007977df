// Fuzz target: the DDR builder and the value builder. The input gives a file
// title and tag pairs, field descriptions (tags, controls, names, labels,
// formats) for mk123ddrec, then values for add123sfld, field closes
// (end123fld) and record ends (end123rec); the file is closed and read back.
//
// Input: byte 0 gives the interchange level (its two low bits; 0 stands for
// 2). The rest is cut into chunks at 0x1D (0x1C takes the next byte
// literally). Chunk 0 is "title\ntag pairs" (no line feed: no tag pairs);
// every chunk up to the first empty one is a description
// "tag\ncontrols\nname\nlabels\nformats" (labels and formats missing: null);
// every chunk after it is a step: "f" end123fld, "e" end123rec, otherwise
// its first byte picks the description whose tag takes the value (or, past
// the last, a tag no description has) and the rest is the value.
//
// Promises checked: a refused mk123ddrec leaves the file empty; an accepted
// one reads back with every description as given; the file built reads
// without a broken promise of the reader; and what add123sfld accepted
// reads back as added, value for value, in the records that end123rec ended
// (fixed widths with their blank padding, bit strings without the bits
// beyond their width); a refused value leaves nothing behind, and a field
// refused when it closes takes its values with it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "drive123.h"
#include "f123.h"
#include "malformed.h"

#include "fuzz_util.h"

namespace {

// VANTARO_FUZZ_TRACE set: every step of the build and its result on
// standard error, for looking into a finding.
bool trace()
{
    static const bool t = std::getenv("VANTARO_FUZZ_TRACE") != nullptr;
    return t;
}

struct Desc {
    std::string tag, cntrl, name, labels, formats;
    bool has_labels = false, has_formats = false;
};

struct Value {
    std::string tag, bytes;
};

std::vector<std::string> split(const std::string &s, char c, size_t max)
{
    std::vector<std::string> out(1);
    for (char ch : s) {
        if (ch == c && out.size() < max) out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Whether the value read back is the one added, under the format the
// reader gives for it (get123sfmt).
bool same_value(const std::string &added, const std::string &read, const f123sfmt &q)
{
    if (added == read) return true;
    if (q.d_type == 'B' && q.width > 0) {
        // a bit string: without the bits beyond its width
        const long bits = q.width;
        std::string a = added, r = read;
        size_t nb = (size_t)(bits + 7) / 8;
        if (a.size() != nb || r.size() != nb) return false;
        if (bits % 8) {
            a.back() = (char)((unsigned char)a.back() & (0xFF << (8 - bits % 8)));
            r.back() = (char)((unsigned char)r.back() & (0xFF << (8 - bits % 8)));
        }
        return a == r;
    }
    // a fixed width: the value with its blank padding
    return q.d_type != 'B' && q.bf_type == 0 && q.width > 0 && read.size() == (size_t)q.width &&
           trimmed(added) == trimmed(read);
}

// A value as a message shows it: printable bytes as they are, others as \xHH.
std::string shown(const std::string &v)
{
    std::string o;
    for (unsigned char c : v) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            o += (char)c;
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            o += b;
        }
    }
    return o;
}

long file_size(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    std::vector<std::string> chunks(1);
    for (size_t i = 1; i < size; ++i) {
        char c = (char)data[i];
        if (c == '\x1c' && i + 1 < size) chunks.back() += (char)data[++i];
        else if (c == '\x1d') chunks.emplace_back();
        else chunks.back() += c;
    }
    long level = data[0] & 3;
    std::vector<std::string> head = split(chunks[0], '\n', 2);
    const std::string title = head[0];
    const bool has_pairs = head.size() > 1;
    std::vector<Desc> descs;
    size_t at = 1;
    for (; at < chunks.size() && !chunks[at].empty() && descs.size() < 64; ++at) {
        std::vector<std::string> p = split(chunks[at], '\n', 5);
        Desc d;
        d.tag = p[0];
        if (p.size() > 1) d.cntrl = p[1];
        if (p.size() > 2) d.name = p[2];
        if (p.size() > 3) { d.labels = p[3]; d.has_labels = true; }
        if (p.size() > 4) { d.formats = p[4]; d.has_formats = true; }
        // the descriptions are C texts
        for (std::string *t : {&d.tag, &d.cntrl, &d.name, &d.labels, &d.formats}) t->resize(std::strlen(t->c_str()));
        descs.push_back(d);
    }
    std::vector<ds> table;
    for (const Desc &d : descs)
        table.push_back({d.tag.c_str(), d.cntrl.c_str(), d.name.c_str(), d.has_labels ? d.labels.c_str() : nullptr,
                         d.has_formats ? d.formats.c_str() : nullptr});

    const char *path = fz::scratch_path(".built");
    FILE *fp = nullptr;
    char ice[2] = {' ', 0}, ccs[4] = {' ', ' ', ' ', 0};
    long lv = level;
    if (!beg123file(path, 'w', &lv, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        return 0;
    }
    const bool made = mk123ddrec(fp, title.c_str(), has_pairs ? head[1].c_str() : nullptr, table.data(),
                                 (long)table.size()) != 0;
    if (trace()) std::fprintf(stderr, "mk123ddrec -> %d (%s)\n", (int)made, err123text(err123code(fp)));
    // the records ended, each the values it holds
    std::vector<std::vector<Value>> ended;
    std::vector<Value> pending;
    std::string open_tag;
    size_t open_start = 0;
    bool stopped = !made;
    // Closes the open field, as end123fld, a value of another tag or the
    // record's end would: a field refused at its close (its values did not
    // make a field the writer takes) drops its values, and nothing else.
    auto close_open = [&]() {
        if (open_tag.empty()) return;
        int closed = end123fld(fp);
        if (trace()) std::fprintf(stderr, "end123fld -> %d (%s)\n", closed, err123text(err123code(fp)));
        if (!closed) pending.resize(open_start);
        open_tag.clear();
    };
    for (size_t i = at + 1; !stopped && i < chunks.size(); ++i) {
        const std::string &c = chunks[i];
        if (c == "f") {
            if (open_tag.empty()) {
                if (end123fld(fp)) fz::check("end123fld closed a field where none was open", "ddrec");
            } else {
                close_open();
            }
        } else if (c == "e") {
            close_open();
            int e = end123rec(fp);
            if (trace()) std::fprintf(stderr, "end123rec -> %d (%s)\n", e, err123text(err123code(fp)));
            if (e) ended.push_back(pending);
            else stopped = true; // what a refused record end leaves is not modelled
            pending.clear();
        } else if (!c.empty()) {
            size_t k = (unsigned char)c[0] % (descs.size() + 1);
            std::string tag = k < descs.size() ? descs[k].tag : std::string("ZZZZ");
            std::string v = c.substr(1);
            if (tag != open_tag) close_open();
            int added = add123sfld(fp, tag.c_str(), v.data(), (long)v.size());
            if (trace())
                std::fprintf(stderr, "add %s [%s] -> %d (%s)\n", tag.c_str(), shown(v).c_str(), added,
                             err123text(err123code(fp)));
            if (added) {
                if (tag != open_tag) {
                    open_tag = tag;
                    open_start = pending.size();
                }
                pending.push_back({tag, v});
            }
        }
    }
    int closed = end123file(&fp);
    if (fp != nullptr) {
        if (closed) fz::check("end123file succeeded but left the handle set", "ddrec");
        std::fclose(fp);
        return 0;
    }
    if (!made) {
        if (file_size(path) != 0) fz::check("a refused mk123ddrec left bytes in the file", "ddrec/ddr");
        return 0;
    }
    if (!closed) return 0;

    // the descriptions, as the DDR holds them
    std::string bytes = ddfb::read_file(path);
    std::vector<mal::Record> recs = mal::records(bytes);
    if (recs.empty()) fz::check("an accepted DDR does not split into records", "ddrec/ddr");
    const mal::Record &ddr = recs[0];
    if (ddr.fields.size() != descs.size() + 1) fz::check("the DDR does not hold every description", "ddrec/ddr");
    for (size_t i = 0; i < descs.size(); ++i) {
        const auto &f = ddr.fields[i + 1];
        const Desc &d = descs[i];
        if (f.first != d.tag) fz::check("the DDR's tag " + f.first + " is not " + d.tag, "ddrec/ddr");
        std::string t = f.second;
        if (t.find(d.name) == std::string::npos) fz::check("the DDR lost a field's name", "ddrec/ddr");
        if (!d.formats.empty() && t.find(d.formats) == std::string::npos)
            fz::check("the DDR lost a field's formats", "ddrec/ddr");
        // an elementary field (structure code 0 at levels 2 and 3) has no labels
        const bool elementary = level != 1 && !d.cntrl.empty() && d.cntrl[0] == '0';
        if (!elementary && !d.labels.empty() && t.find(d.labels) == std::string::npos)
            fz::check("the DDR lost a field's labels", "ddrec/ddr");
    }

    // the values, read back subfield by subfield
    drive::Run r = drive::browse_subfields(path, false, 7);
    fz::check(r.fault, "ddrec/browse");
    long lv2 = 0;
    FILE *in = nullptr;
    if (!beg123file(path, 'r', &lv2, ice, ccs, &in)) fz::check("the built file does not open", "ddrec/read");
    long ddr_len = 0;
    int status = 0;
    if (!drive::read_ddr(in, &ddr_len, &status)) fz::check("the built file's DDR does not read", "ddrec/read");
    std::vector<char> buf(256);
    char tag[16] = "", leadid = ' ', descr[4096] = "", frmts[F123_FMTSZ] = "";
    long len = 0;
    size_t rec = 0, val = 0;
    auto at_record_end = [&]() {
        ++rec;
        val = 0;
    };
    while (rec < ended.size()) {
        if (ended[rec].empty()) {
            at_record_end();
            continue;
        }
        if (!rd123sfld(in, tag, &leadid, buf.data(), (long)buf.size(), &len, &status) ||
            (len >= (long)buf.size() && (buf.assign((size_t)len + 1, 0), !get123sfld(in, buf.data(), (long)buf.size(), &len))))
            fz::check("a built record does not read back (record " + std::to_string(rec + 1) + ")", "ddrec/read");
        if (!chk123sfld(in, tag, descr, sizeof descr, frmts, sizeof frmts)) frmts[0] = '\0';
        f123sfmt q{};
        if (!get123sfmt(in, &q)) q = f123sfmt{};
        const std::vector<Value> &want = ended[rec];
        const std::string got(buf.data(), (size_t)(len > 0 ? len : 0));
        if (val >= want.size())
            fz::check("record " + std::to_string(rec + 1) + " reads back with more values than were added: " + tag + " [" +
                          shown(got) + "] (" + frmts + ")",
                      "ddrec/read");
        if (std::string(tag) != want[val].tag || !same_value(want[val].bytes, got, q))
            fz::check("record " + std::to_string(rec + 1) + " value " + std::to_string(val + 1) + " of " + want[val].tag +
                          " reads back as " + tag + " [" + shown(got) + "] (" + frmts + ", " +
                          std::string(1, q.d_type ? q.d_type : '0') + " width " + std::to_string(q.width) + "), added [" +
                          shown(want[val].bytes) + "]",
                      "ddrec/read");
        ++val;
        if (status == STAT_END_REC || status == STAT_EOF) {
            if (val != want.size())
                fz::check("record " + std::to_string(rec + 1) + " reads back with " + std::to_string(val) + " values of " +
                              std::to_string(want.size()),
                          "ddrec/read");
            at_record_end();
            if (status == STAT_EOF) break;
        }
    }
    for (; rec < ended.size(); ++rec)
        if (!ended[rec].empty()) fz::check("a built record is missing when the file is read back", "ddrec/read");
    end123file(&in);
    return 0;
}
