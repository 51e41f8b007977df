// The subfield reader cuts every value where it stands in the record's field
// area (the subfield view) instead of decomposing records into value lists.
// Every way of reading a file subfield by subfield (a value buffer large
// enough, one byte large so that every value is fetched again, the view
// itself) must read the same subfields, descriptions, lengths, statuses and
// failures, while no value list is kept at any time, and the readers of
// whole fields still get every field of a record the view walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "dr/record/record123.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

using ddfb::area;
using ddfb::ddr_0001;
using ddfb::ddr_leader;
using ddfb::desc;
using ddfb::dr_0001;
using ddfb::dr_leader;
using ddfb::Field;
using ddfb::fld;
using ddfb::record;
using ddfb::scratch_dir;
using ddfb::write_file;

// Ways of reading subfield by subfield: rd123sfld with a value buffer of 64
// bytes, rd123sfld with one of a byte (every value of a byte or more is
// fetched again with get123sfld), rd123view, and rd123viewref.
enum { BY_BUFFER = 0, BY_REFETCH = 1, BY_VIEW = 2, BY_VIEWREF = 3 };

std::string hex(const char *p, long n)
{
    static const char H[] = "0123456789abcdef";
    std::string s;
    for (long i = 0; i < n; ++i) {
        s += H[static_cast<unsigned char>(p[i]) >> 4];
        s += H[static_cast<unsigned char>(p[i]) & 15];
    }
    return s;
}

struct Reader {
    FILE *fp = nullptr;
    int how = BY_BUFFER;
    std::vector<char> buf = std::vector<char>(64);
    std::vector<char> descr;
    char frmt[F123_FMTSZ];
    bool open(const std::string &path)
    {
        long lvl = 0;
        char ice[2] = "", ccs[4] = "";
        if (!beg123file(path.c_str(), 'r', &lvl, ice, ccs, &fp)) return false;
        long len = 0;
        int status = 0;
        if (!get123ddlen(fp, &len)) return false;
        std::vector<char> ddr(static_cast<size_t>(len) + 1);
        descr.assign(static_cast<size_t>(len) + 2, '\0');
        return rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), &status) != 0;
    }
    // One subfield as a transcript line, or the way the reading ended.
    bool step(std::string &out)
    {
        if (how == BY_VIEW || how == BY_VIEWREF) return view_step(out);
        if (how == BY_REFETCH) buf.assign(1, '\0');
        char tag[F123_TAGSZ] = "";
        char lead = 0;
        long len = 0;
        int status = 0;
        if (!rd123sfld(fp, tag, &lead, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            out += "end " + std::to_string(status) + "\n";
            return false;
        }
        if (len >= static_cast<long>(buf.size())) {
            buf.resize(static_cast<size_t>(len) + 1);
            long again = 0;
            if (!get123sfld(fp, buf.data(), static_cast<long>(buf.size()), &again)) {
                out += "refetch failed\n";
                return false;
            }
        }
        if (!chk123sfld(fp, tag, descr.data(), static_cast<long>(descr.size()), frmt, sizeof frmt)) {
            out += "check failed\n";
            return false;
        }
        out += std::string(tag) + "|" + lead + "|" + descr.data() + "|" + frmt + "|" + std::to_string(len) + "|" +
               hex(buf.data(), len) + "|" + std::to_string(status) + "\n";
        return true;
    }
    bool view_step(std::string &out)
    {
        f123view v;
        const f123view *ref = nullptr;
        const int ok = how == BY_VIEW ? rd123view(fp, &v) : rd123viewref(fp, &ref);
        if (how == BY_VIEWREF) v = *ref;
        if (!ok) {
            out += "end " + std::to_string(v.status) + "\n";
            return false;
        }
        out += std::string(v.tag) + "|" + v.leadid + "|" + std::string(v.label, static_cast<size_t>(v.label_len)) +
               "|" + std::string(v.format, static_cast<size_t>(v.format_len)) + "|" + std::to_string(v.len) + "|" +
               hex(v.value, v.len) + "|" + std::to_string(v.status) + "\n";
        return true;
    }
    void close()
    {
        if (fp != nullptr) end123file(&fp);
        fp = nullptr;
    }
};

std::string transcript(const std::string &path, int how = BY_BUFFER)
{
    Reader r;
    r.how = how;
    std::string out;
    if (r.open(path)) {
        while (r.step(out)) {
        }
    } else {
        out = "open or DDR failed";
    }
    r.close();
    return out;
}

std::string transcript_with(const std::string &path, int how) { return transcript(path, how); }

std::string units(const std::string &one, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += one;
    return s;
}

// A DDR of every kind of field the reader decomposes value by value.
std::string ddr()
{
    return record(ddr_leader('2'),
                  {ddr_0001(),
                   {"PIXS", desc("1600;&", "PIXELS", "*PIX", "(A(1))")},
                   {"VECT", desc("1600;&", "VECTOR", "", "(I(2))")},
                   {"SADR", desc("1600;&", "SPATIAL ADDRESS", "*X!Y", "(B(32),B(32))")},
                   {"GRID", desc("2100;&", "GRID", "", "(I(2))")},
                   {"CART", desc("2600;&", "CARTESIAN", "A!B*C!D", "(A(1))")},
                   {"SPLT", desc("1600;&", "SPLIT", "", "")},
                   {"ROWS", desc("1600;&", "ROWS", "*VAL", "")},
                   {"BITS", desc("1600;&", "BITS", "*BIT", "(B(1))")},
                   {"MIXD", desc("1600;&", "MIXED", "*NAME!N!M", "(A,2(I(1),A(2)))")},
                   {"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A)")}});
}

std::string sample_file(const std::string &dir)
{
    std::string f = ddr();
    std::string pix = units("abcdefg", 9) + "h" + std::string(1, FT);
    std::string vect = units("1234", 10) + std::string(1, FT);
    std::string sadr;
    for (int i = 0; i < 13; ++i) sadr += std::string("\x00\x00\x01", 3) + char(i) + std::string("\xff\xff\xff", 3) + char(-i);
    sadr += FT;
    std::string grid = "2" + std::string(1, UT) + "3" + std::string(1, UT) + "4" + std::string(1, UT) +
                       units("10", 6) + units("20", 6) + std::string(1, FT);
    std::string cart = units("wxyz", 3) + std::string(1, FT);
    std::string splt = fld({"a", "bb", "", "ccc", "d", "e", "f", "g"});
    std::string rows = fld({"r1", "r2", "r3", "r4", "r5", "r6", "r7"});
    std::string bits = std::string("\xa5\x3c\x0f", 3) + std::string(1, FT);
    std::string mixd;
    for (int i = 0; i < 5; ++i) mixd += "nm" + std::to_string(i) + std::string(1, UT) + "1ab2cd";
    mixd += FT;
    f += record(dr_leader(), {dr_0001(1), {"PIXS", pix}, {"VECT", vect}, {"SADR", sadr}});
    f += record(dr_leader(), {dr_0001(2), {"GRID", grid}, {"CART", cart}, {"SPLT", splt}, {"ROWS", rows}});
    f += record(dr_leader(), {dr_0001(3), {"BITS", bits}, {"MIXD", mixd}, {"ATTR", fld({"last"})}});
    // a record of small fields only, and one whose field of many values comes last
    f += record(dr_leader(), {dr_0001(4), {"ATTR", fld({"x"})}});
    f += record(dr_leader(), {dr_0001(5), {"VECT", "99" + std::string(1, FT)}, {"BITS", bits}});
    std::string path = dir + "/WIN.DDF";
    write_file(path, f);
    return path;
}

const int WAYS[] = {BY_REFETCH, BY_VIEW, BY_VIEWREF};

TEST(View, EveryWayReadsTheSame)
{
    std::string path = sample_file(scratch_dir("window"));
    std::string whole = transcript_with(path, BY_BUFFER);
    ASSERT_NE(whole.find("|4\nend 4\n"), std::string::npos) << whole; // the file's end
    ASSERT_NE(whole.find("BITS|D|!BIT|B(1)|1|80|"), std::string::npos) << whole;
    for (int w : WAYS) EXPECT_EQ(transcript_with(path, w), whole) << "way " << w;
}

TEST(View, LeaderReuseReadsTheSame)
{
    std::string f = record(ddr_leader('2'), {ddr_0001(), {"PIXS", desc("1600;&", "PIXELS", "*PIX", "(A(1))")}});
    f += record(dr_leader('R'), {dr_0001(1), {"PIXS", units("pq", 20) + std::string(1, FT)}});
    for (int i = 2; i <= 4; ++i)
        f += area({dr_0001(i), {"PIXS", units(std::string(1, char('a' + i)) + "z", 20) + std::string(1, FT)}});
    std::string path = scratch_dir("window") + "/REUSE.DDF";
    write_file(path, f);
    std::string whole = transcript_with(path, BY_BUFFER);
    ASSERT_NE(whole.find("PIXS|R|!PIX|A(1)|1|7a|"), std::string::npos) << whole;
    for (int w : WAYS) EXPECT_EQ(transcript_with(path, w), whole) << "way " << w;
}

// A record that fails to decompose fails at its load, however it is read,
// even when the failing value lies far into the record or in a later field.
TEST(View, DamagedRecordsFailAtTheirLoad)
{
    std::string dir = scratch_dir("window");
    struct Case {
        const char *name;
        std::vector<Field> fields;
    };
    std::string sadr_cut;
    for (int i = 0; i < 9; ++i) sadr_cut += std::string(8, char(i));
    sadr_cut += std::string(1, 'x') + FT; // the last value is short of its 4 bytes
    std::string pix = units("ab", 30) + std::string(1, FT);
    std::vector<Case> cases = {
        {"CUT.DDF", {dr_0001(2), {"SADR", sadr_cut}}},
        {"LATER.DDF", {dr_0001(2), {"PIXS", pix}, {"SADR", sadr_cut}}},
        {"BIGDIMS.DDF", {dr_0001(2), {"PIXS", pix}, {"GRID", "2" + std::string(1, UT) + "123456" + FT}}},
    };
    for (const Case &c : cases) {
        std::string f = ddr();
        f += record(dr_leader(), {dr_0001(1), {"PIXS", pix}});
        f += record(dr_leader(), c.fields);
        f += record(dr_leader(), {dr_0001(3), {"ATTR", fld({"after"})}});
        std::string path = dir + "/" + c.name;
        write_file(path, f);
        std::string whole = transcript_with(path, BY_BUFFER);
        EXPECT_NE(whole.find("end 0\n"), std::string::npos) << c.name << "\n" << whole; // STAT_FAIL
        for (int w : WAYS) EXPECT_EQ(transcript_with(path, w), whole) << c.name << " way " << w;
    }
}

long values_held(const dr *d)
{
    long n = 0;
    if (d == nullptr || d->values == nullptr) return 0;
    for (const dv *row = d->values->nxt_vset; row != nullptr; row = row->nxt_vset) {
        for (const dv *v = row; v != nullptr; v = v->nxt_val) ++n;
    }
    return n;
}

// Reads the file subfield by subfield to its end; the transcript goes to
// *out, the number of subfields to *steps. Returns the most values the
// current record held at any step.
long most_values_held(const std::string &path, std::string *out, long *steps)
{
    Reader r;
    long most = 0;
    *steps = 0;
    if (!r.open(path)) {
        ADD_FAILURE() << "cannot open " << path;
        r.close();
        return -1;
    }
    while (r.step(*out)) {
        EXPECT_TRUE(get123level(r.fp));
        long held = 0;
        for (const dr *d = cur_fm->dr_hd ? cur_fm->dr_hd->next : nullptr; d != nullptr; d = d->next)
            held += values_held(d);
        if (held > most) most = held;
        ++*steps;
    }
    r.close();
    return most;
}

TEST(View, NoValueListIsKept)
{
    std::string f = ddr();
    f += record(dr_leader(), {dr_0001(1), {"PIXS", units("0123456789", 1000) + std::string(1, FT)},
                              {"ROWS", fld(std::vector<std::string>(3000, "v"))}});
    std::string path = scratch_dir("window") + "/BIG.DDF";
    write_file(path, f);
    std::string out;
    long steps = 0;
    long most = most_values_held(path, &out, &steps);
    EXPECT_EQ(steps, 1 + 10000 + 3000);
    EXPECT_EQ(most, 0);
    EXPECT_NE(out.find("end 4\n"), std::string::npos);
}

// A record of many small fields keeps no value list either.
TEST(View, ManySmallFieldsKeepNoValueList)
{
    std::string f = record(ddr_leader('3'), {ddr_0001(), {"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A)")}});
    std::vector<Field> fields = {dr_0001(1)};
    for (int i = 0; i < 2000; ++i) fields.push_back({"ATTR", fld({"v" + std::to_string(i)})});
    f += record(dr_leader(), fields);
    f += record(dr_leader(), {dr_0001(2), {"ATTR", fld({"last"})}});
    std::string path = scratch_dir("window") + "/FIELDS.DDF";
    write_file(path, f);
    std::string whole = transcript_with(path, BY_BUFFER);
    ASSERT_NE(whole.find("ATTR|D|NAME|A|5|7631393939|"), std::string::npos) << whole.substr(0, 400);
    std::string out;
    long steps = 0;
    long most = most_values_held(path, &out, &steps);
    EXPECT_EQ(out, whole);
    EXPECT_EQ(most, 0);
}

// Whole-field reading after subfields of the same record: the fields not yet
// reached come whole, and the field the subfield reader walked is given again
// whole: the record's value lists are made when a whole field is asked for.
TEST(View, WholeFieldsAfterSubfieldsOfARecord)
{
    std::string path = sample_file(scratch_dir("window"));
    auto fields_after = [&](int how, int subfields, long *refetch) {
        Reader r;
        r.how = how;
        EXPECT_TRUE(r.open(path));
        std::string out;
        for (int i = 0; i < subfields; ++i) EXPECT_TRUE(r.step(out)) << out;
        *refetch = get123fld(r.fp, r.buf.data(), static_cast<long>(r.buf.size()), nullptr);
        char tag[F123_TAGSZ];
        char lead = 0;
        std::vector<char> buf(4096);
        long len = 0;
        int status = 0;
        std::string fields;
        for (int i = 0; i < 3 && rd123fld(r.fp, tag, &lead, buf.data(), 4096, &len, &status); ++i)
            fields += std::string(tag) + ":" + hex(buf.data(), len) + "\n";
        r.close();
        return fields;
    };
    long refetch_whole = -1, refetch_view = -1;
    // 1 + 64 subfields: the record identifier and every pixel of record 1
    std::string whole = fields_after(BY_BUFFER, 65, &refetch_whole);
    ASSERT_NE(whole.find("VECT:"), std::string::npos) << whole;
    EXPECT_EQ(fields_after(BY_VIEW, 65, &refetch_view), whole);
    EXPECT_EQ(refetch_whole, 1);
    EXPECT_EQ(refetch_view, 1);
    // in the middle of the pixels
    EXPECT_EQ(fields_after(BY_VIEW, 20, &refetch_view), fields_after(BY_REFETCH, 20, &refetch_whole));
}

// The label and format of a field's value follow from its place in the
// field alone: fields of one description, short and long (past the few
// hundred values whose texts the view keeps per description), in one
// record and in several, give value k the labels and formats of k, read
// through the view and through rd123sfld and chk123sfld alike.
TEST(View, LabelsAndFormatsFollowTheValuesPlace)
{
    // (a repeated set's labels come after an empty first set)
    const char *labels[] = {"!NAM", "!NUM", "!COD"};
    const char *formats[] = {"A(2)", "I(1)", "A(1)"};
    std::string f = record(ddr_leader('2'), {ddr_0001(), {"TRIP", desc("1600;&", "TRIPLES", "*NAM!NUM!COD",
                                                                       "(A(2),I(1),A(1))")},
                                             {"PAIR", desc("1600;&", "PAIRS", "*X!Y", "(2A(1))")}});
    // (record, field) -> the number of triples; each value tells its place
    // in its field.
    const std::vector<std::vector<int>> fields = {{2}, {120, 90}, {1, 300}, {3}};
    auto triple = [](int i) {
        return std::string(1, char('a' + i % 26)) + char('A' + i / 26 % 26) + char('0' + i % 10) + char('p' + i % 7);
    };
    std::string want;
    long rec = 0;
    for (const std::vector<int> &counts : fields) {
        ++rec;
        std::vector<Field> fl = {dr_0001(rec)};
        for (int n : counts) {
            std::string data;
            for (int i = 0; i < n; ++i) {
                data += triple(i);
                const std::string t = triple(i);
                const std::string parts[] = {t.substr(0, 2), t.substr(2, 1), t.substr(3, 1)};
                for (int j = 0; j < 3; ++j) want += "TRIP|" + std::string(labels[j]) + "|" + formats[j] + "|" + parts[j] + "\n";
            }
            fl.push_back({"TRIP", data + FT});
        }
        // a field of another description between them
        fl.push_back({"PAIR", units("uv", 140) + std::string(1, FT)});
        for (int i = 0; i < 280; ++i) want += std::string("PAIR|") + (i % 2 ? "!Y" : "!X") + "|A(1)|" + (i % 2 ? "v" : "u") + "\n";
        f += record(dr_leader(), fl);
    }
    std::string path = scratch_dir("window") + "/PLACES.DDF";
    write_file(path, f);
    for (int how : {BY_BUFFER, BY_VIEWREF}) {
        Reader r;
        r.how = how;
        ASSERT_TRUE(r.open(path));
        std::string got, line;
        while (r.step(line)) {
            // tag|leader|label|format|len|hex|status: keep tag, label, format, the value's text
            std::vector<std::string> col;
            size_t at = 0;
            for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) col.push_back(line.substr(at, bar - at));
            line.clear();
            if (col.size() < 6 || col[0] == "0001") continue;
            std::string text;
            for (size_t i = 0; i + 1 < col[5].size(); i += 2) text += char(std::stoi(col[5].substr(i, 2), nullptr, 16));
            got += col[0] + "|" + col[2] + "|" + col[3] + "|" + text + "\n";
        }
        r.close();
        EXPECT_EQ(line, "end 4\n") << "way " << how;
        // the first line that differs, rather than the whole transcript
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        const size_t from = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
        EXPECT_EQ(got.size(), want.size()) << "way " << how;
        EXPECT_EQ(got.substr(from, 40), want.substr(from, 40))
            << "way " << how << ", line " << std::count(want.begin(), want.begin() + static_cast<long>(from), '\n') + 1;
    }
}

TEST(View, TwoFilesReadInTurn)
{
    std::string dir = scratch_dir("window");
    std::string a = sample_file(dir);
    std::string f = ddr();
    f += record(dr_leader(), {dr_0001(7), {"ROWS", fld(std::vector<std::string>(50, "w"))}});
    std::string b = dir + "/OTHER.DDF";
    write_file(b, f);
    std::string want_a = transcript_with(a, BY_BUFFER), want_b = transcript_with(b, BY_BUFFER);
    Reader ra, rb;
    ra.how = BY_VIEW;
    rb.how = BY_REFETCH;
    ASSERT_TRUE(ra.open(a));
    ASSERT_TRUE(rb.open(b));
    std::string got_a, got_b;
    bool more_a = true, more_b = true;
    while (more_a || more_b) {
        if (more_a) more_a = ra.step(got_a);
        if (more_b) more_b = rb.step(got_b);
    }
    ra.close();
    rb.close();
    EXPECT_EQ(got_a, want_a);
    EXPECT_EQ(got_b, want_b);
}

// Every allocation of a read may fail: the read stops with a
// failure (what was delivered before is as without failures) and the close
// releases everything (the sanitizer build checks for leaks).
TEST(View, AllocationFailuresAnywhere)
{
    std::string path = sample_file(scratch_dir("window"));
    std::string whole = transcript(path);
    long before = mem123_count;
    (void)transcript(path);
    long total = mem123_count - before;
    ASSERT_GT(total, 50);
    // Allocations made up to the delivery of the file's last subfield; the
    // call after it, which finds the end of the file, may allocate too, and
    // its failure there still tells the end of the file.
    long to_last = 0;
    {
        Reader r;
        before = mem123_count;
        ASSERT_TRUE(r.open(path));
        std::string out;
        while (r.step(out)) to_last = mem123_count - before;
        r.close();
        ASSERT_EQ(out, whole);
    }
    for (long n = 1; n <= total; ++n) {
        Reader r;
        mem123_fail_at = n;
        std::string out;
        bool opened = r.open(path);
        if (opened) {
            while (r.step(out)) {
            }
        }
        const bool hit = mem123_fail_at == 0;
        mem123_fail_at = 0;
        r.close();
        if (hit && opened && n <= to_last) {
            // The failure ends the read, with a status that is neither a
            // delivered end nor the end of the file (a subfield reader that
            // runs out of memory keeps the status it had set: 1, 2 or 6).
            ASSERT_NE(out, whole) << "allocation " << n << ": the failure was passed off as the end of the file";
            std::string::size_type last = out.rfind('\n', out.size() - 2);
            std::string end = out.substr(last == std::string::npos ? 0 : last + 1);
            EXPECT_TRUE(end == "end 0\n" || end == "end 1\n" || end == "end 2\n" || end == "end 6\n")
                << "allocation " << n << ": " << end;
        }
        if (!out.empty() && out != whole) {
            std::string::size_type cut = out.rfind('\n', out.size() - 2);
            std::string delivered = cut == std::string::npos ? "" : out.substr(0, cut + 1);
            EXPECT_EQ(whole.compare(0, delivered.size(), delivered), 0) << "allocation " << n;
            // the read stops with a failure, not with a description or a
            // fetch that went wrong
            EXPECT_EQ(out.compare(cut == std::string::npos ? 0 : cut + 1, 4, "end "), 0) << "allocation " << n << "\n"
                                                                                       << out;
        }
    }
}

// The real files: every one reads the same every way (the image
// files have fields of tens of thousands of values).
TEST(View, RealFilesReadTheSameEveryWay)
{
    namespace fsys = std::filesystem;
    const fsys::path root = VANTARO_TESTDATA;
    if (!fsys::is_directory(root)) GTEST_SKIP() << "no real files beside the project";
    long files = 0;
    for (const auto &e : fsys::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string path = e.path().string();
        std::string whole = transcript_with(path, BY_BUFFER);
        EXPECT_EQ(transcript_with(path, BY_VIEW), whole) << path;
        EXPECT_EQ(transcript_with(path, BY_REFETCH), whole) << path;
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
