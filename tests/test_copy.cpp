// Round trip through the example program ddfcopy: every fixture and every
// readable file of the real-file corpus, copied record by record through
// the reader and the writer, reads back subfield for subfield as the
// original, and vantaro reports it the same way. Where the copy's bytes
// differ from the original's, the test pins down why: the writer chooses
// the smallest directory entry sizes (and so its own base address and
// record length), writes blanks in the leader positions it does not define
// (5, 7-11, 17-19) and 0 in position 22, and does not copy bytes that stand
// after the last record (end-of-file padding). The DDR and every field's
// bytes stay as they were, fixed-width values with NUL bytes in them
// included, except for two choices of the writer: a unit terminator right
// before a field's final terminator holds no value and is not written, and a
// field whose directory length counts no terminator gets one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drive123.h"
#include "ddfbuild.h"
#include "f123.h"
#include "sample.h"
#include "writer_fixtures.h"

namespace fs = std::filesystem;

namespace {

using ddfb::FT;
using ddfb::UT;
const std::string FTs(1, FT);
const std::string UTs(1, UT);

// ddfcopy is built beside vantaro, in the examples directory.
std::string ddfcopy_bin() { return (fs::path(VANTARO_BIN).parent_path() / "examples" / "ddfcopy").string(); }

// Runs a program with stdin, stdout and stderr on files; its exit status.
int run(const std::vector<std::string> &args, const std::string &cwd = ".", std::string *err = nullptr)
{
    static const std::string io = ddfb::scratch_dir("copy-io");
    const std::string err_path = io + "/err";
    std::vector<std::string> a = args;
    std::vector<char *> argv;
    for (std::string &s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(e, 2);
        execv(argv[0], argv.data());
        _exit(126);
    }
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (err != nullptr) *err = ddfb::read_file(err_path);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Every subfield of a file as the reader delivers and describes it, one
// line each; the last line tells how the walk ended ("EOF" or "FAILED").
std::vector<std::string> subfields(const std::string &path)
{
    std::vector<std::string> out;
    FILE *fp = wrfx::open_r(path);
    if (fp == nullptr) return {"OPEN FAILED"};
    long ddr_len = 0;
    int status = 0;
    if (!drive::read_ddr(fp, &ddr_len, &status)) {
        end123file(&fp);
        return {"DDR FAILED"};
    }
    std::vector<char> buf(4096);
    std::string line;
    for (;;) {
        char tag[F123_TAGSZ];
        char id = 0;
        long len = 0;
        if (!rd123sfld(fp, tag, &id, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            out.push_back(status == STAT_EOF ? "EOF" : "FAILED");
            break;
        }
        if (len >= static_cast<long>(buf.size())) {
            buf.resize(static_cast<size_t>(len) + 1);
            if (!get123sfld(fp, buf.data(), static_cast<long>(buf.size()), &len)) {
                out.push_back("FAILED");
                break;
            }
        }
        char descr[4096], frmt[F123_FMTSZ];
        if (!chk123sfld(fp, tag, descr, sizeof descr, frmt, sizeof frmt)) descr[0] = frmt[0] = '\0';
        line.assign(tag);
        line += ' ';
        line += id;
        line += ' ' + std::to_string(status) + ' ' + descr + ' ' + frmt + ' ';
        line += wrfx::show(std::string(buf.data(), static_cast<size_t>(len)));
        out.push_back(line);
        // The browse run ends at the status of the file's end, as here.
        if (status == STAT_EOF) {
            out.push_back("EOF");
            break;
        }
    }
    end123file(&fp);
    return out;
}

// ---- the bytes of a DDF file, read independently of the library ----------

struct Rec {
    std::string lead_dir; // leader and directory ("" under leader reuse)
    char lead_id = ' ';
    std::vector<std::pair<std::string, std::string>> fields;
};
struct Parsed {
    std::string ddr;
    std::vector<Rec> recs;
    std::string trailing; // bytes after the last record
    bool ok = false;
};

long num(const std::string &s, size_t pos, size_t n)
{
    long v = 0;
    for (size_t i = pos; i < pos + n && i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

Parsed parse(const std::string &b)
{
    Parsed p;
    size_t pos = 0;
    bool reuse = false;
    std::vector<std::pair<std::string, std::pair<long, long>>> kept;
    long kept_area = 0;
    bool first = true;
    while (pos < b.size()) {
        if (!reuse) {
            if (b.size() - pos < 24) break;
            long rl = num(b, pos, 5), da = num(b, pos + 12, 5);
            long ls = num(b, pos + 20, 1), ps = num(b, pos + 21, 1), ts = num(b, pos + 23, 1);
            if (rl < 0 || da < 25 || ls < 1 || ps < 1 || ts < 1) break;
            long es = ls + ps + ts;
            std::vector<std::pair<std::string, std::pair<long, long>>> ents;
            for (long q = 24; q + es <= da - 1; q += es) {
                if (pos + static_cast<size_t>(q + es) > b.size()) return p;
                ents.push_back({b.substr(pos + q, static_cast<size_t>(ts)),
                                {num(b, pos + q + ts, ls), num(b, pos + q + ts + ls, ps)}});
            }
            if (rl == 0 && !ents.empty()) rl = da + ents.back().second.first + ents.back().second.second;
            if (pos + static_cast<size_t>(rl) > b.size()) break;
            if (first) {
                p.ddr = b.substr(0, static_cast<size_t>(rl));
                first = false;
                pos += static_cast<size_t>(rl);
                continue;
            }
            Rec r;
            r.lead_dir = b.substr(pos, static_cast<size_t>(da));
            r.lead_id = b[pos + 6];
            std::string area = b.substr(pos + static_cast<size_t>(da), static_cast<size_t>(rl - da));
            for (auto &e : ents)
                r.fields.push_back({e.first, area.substr(static_cast<size_t>(e.second.second),
                                                         static_cast<size_t>(e.second.first))});
            if (r.lead_id == 'R') {
                reuse = true;
                kept = ents;
                kept_area = rl - da;
            }
            p.recs.push_back(r);
            pos += static_cast<size_t>(rl);
        } else {
            if (b.size() - pos < static_cast<size_t>(kept_area)) break;
            std::string area = b.substr(pos, static_cast<size_t>(kept_area));
            Rec r;
            r.lead_id = 'R';
            for (auto &e : kept)
                r.fields.push_back({e.first, area.substr(static_cast<size_t>(e.second.second),
                                                         static_cast<size_t>(e.second.first))});
            p.recs.push_back(r);
            pos += static_cast<size_t>(kept_area);
        }
    }
    p.trailing = b.substr(pos);
    p.ok = !first;
    return p;
}

std::string pad(long v, long w)
{
    std::string s = std::to_string(v);
    return std::string(s.size() < static_cast<size_t>(w) ? static_cast<size_t>(w) - s.size() : 0, '0') + s;
}

// The leader and directory the writer makes for a record's fields.
std::string written_lead_dir(const Rec &r)
{
    long ls = 1, ts = 1, pos = 0, last_pos = 0;
    for (auto &f : r.fields) {
        ls = std::max<long>(ls, static_cast<long>(std::to_string(f.second.size()).size()));
        ts = std::max<long>(ts, static_cast<long>(f.first.size()));
        last_pos = pos;
        pos += static_cast<long>(f.second.size());
    }
    long ps = static_cast<long>(std::to_string(last_pos).size());
    long da = (ls + ps + ts) * static_cast<long>(r.fields.size()) + 25;
    long rl = da + pos;
    std::string s = pad(rl > 99999 ? 0 : rl, 5) + " " + r.lead_id + "     " + pad(da, 5) + "   " +
                    std::to_string(ls) + std::to_string(ps) + "0" + std::to_string(ts);
    pos = 0;
    for (auto &f : r.fields) {
        s += f.first + pad(static_cast<long>(f.second.size()), ls) + pad(pos, ps);
        pos += static_cast<long>(f.second.size());
    }
    return s + FTs;
}

// A field whose last delimited value was followed by its unit terminator and
// then the field terminator is written without that unit terminator: the
// lone terminator holds no value, so both read the same.
bool ut_before_ft_dropped(const std::string &orig, const std::string &copy)
{
    return orig.size() == copy.size() + 1 && orig.size() >= 2 &&
           orig.compare(orig.size() - 2, 2, "\x1f\x1e") == 0 &&
           orig.compare(0, orig.size() - 2, copy, 0, copy.size() - 1) == 0 && copy.back() == '\x1e';
}

// A field whose directory length counts no terminator (an image field whose
// pixels fill it) gets one in the copy.
bool terminator_added(const std::string &orig, const std::string &copy)
{
    return copy.size() == orig.size() + 1 && copy.back() == '\x1e' && copy.compare(0, orig.size(), orig) == 0;
}

// Compares a copy with its original byte by byte, by the rules of the file
// comment. With allow_field_changes the fields' bytes are left to the
// caller to check; otherwise every field must be identical.
void expect_same_bytes(const std::string &orig, const std::string &copy, const std::string &what,
                       bool allow_field_changes = false)
{
    Parsed a = parse(orig), c = parse(copy);
    ASSERT_TRUE(a.ok && c.ok) << what;
    EXPECT_EQ(a.ddr, c.ddr) << what << ": the DDR is copied as it stands";
    ASSERT_EQ(a.recs.size(), c.recs.size()) << what;
    EXPECT_TRUE(c.trailing.empty()) << what;
    // End-of-file padding: 0x1A or '^' and anything behind it, or field
    // terminators alone.
    bool terminators_only = a.trailing.find_first_not_of('\x1e') == std::string::npos;
    if (!terminators_only) {
        char ch = a.trailing[0];
        EXPECT_TRUE(ch == '^' || ch == '\x1a') << what << ": only end-of-file padding stands after the last record";
    }
    for (size_t i = 0; i < a.recs.size(); ++i) {
        const Rec &x = a.recs[i], &y = c.recs[i];
        ASSERT_EQ(x.lead_id, y.lead_id) << what << " record " << i + 1;
        ASSERT_EQ(x.fields.size(), y.fields.size()) << what << " record " << i + 1;
        for (size_t k = 0; k < x.fields.size(); ++k) {
            EXPECT_EQ(x.fields[k].first, y.fields[k].first) << what << " record " << i + 1;
            const std::string &xf = x.fields[k].second, &yf = y.fields[k].second;
            if (!allow_field_changes && !ut_before_ft_dropped(xf, yf) &&
                !terminator_added(xf, yf)) {
                EXPECT_EQ(wrfx::show(x.fields[k].second), wrfx::show(y.fields[k].second))
                    << what << " record " << i + 1 << " field " << x.fields[k].first;
            }
        }
        // The copy's leader and directory are the ones the writer computes
        // from the fields (smallest entry sizes, blanks where it defines no
        // content); a record under leader reuse has none in either file.
        if (x.lead_dir.empty()) {
            EXPECT_TRUE(y.lead_dir.empty()) << what << " record " << i + 1;
        } else {
            EXPECT_EQ(wrfx::show(y.lead_dir), wrfx::show(written_lead_dir(y))) << what << " record " << i + 1;
        }
    }
}

// The report vantaro writes for a file, read through a link of the same
// name in a directory of its own (the report goes beside its input).
// Without its input name line; "" when vantaro failed.
std::string report_of(const std::string &path, int *exit_status)
{
    const ddfb::Scratch scratch("rep");
    const std::string &dir = scratch.path();
    const std::string name = fs::path(path).filename().string();
    fs::create_symlink(fs::absolute(path), dir + "/" + name);
    *exit_status = run({VANTARO_BIN, name}, dir);
    std::string rep_name = name.substr(0, name.find('.')) + ".txt";
    std::string text;
    std::error_code ec;
    if (fs::exists(dir + "/" + rep_name, ec)) text = ddfb::read_file(dir + "/" + rep_name);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i + 1);
        if (line.rfind("Input DDF file:", 0) != 0) out += line;
        if (e == std::string::npos) break;
        i = e + 1;
    }
    return out;
}

struct CopyResult {
    bool copied = false;
    std::string out_path, err;
};

CopyResult copy_file(const std::string &in)
{
    CopyResult r;
    const std::string dir = ddfb::scratch_dir("copy");
    r.out_path = dir + "/" + fs::path(in).filename().string();
    r.copied = run({ddfcopy_bin(), in, r.out_path}, ".", &r.err) == 0;
    return r;
}

// Copies a file and checks the round trip; false when the copy failed.
bool round_trip(const std::string &in, const std::string &what, bool allow_field_changes = false)
{
    std::vector<std::string> orig = subfields(in);
    CopyResult c = copy_file(in);
    bool readable = !orig.empty() && orig.back() == "EOF";
    EXPECT_EQ(c.copied, readable) << what << ": " << c.err;
    if (!c.copied) {
        EXPECT_FALSE(fs::exists(c.out_path)) << what << ": a failed copy leaves no output";
        return false;
    }
    EXPECT_EQ(subfields(c.out_path), orig) << what;
    int st_a = 0, st_b = 0;
    std::string rep_a = report_of(in, &st_a), rep_b = report_of(c.out_path, &st_b);
    EXPECT_EQ(st_a, st_b) << what;
    EXPECT_FALSE(rep_a.empty()) << what << ": vantaro wrote no report";
    EXPECT_EQ(rep_a, rep_b) << what;
    expect_same_bytes(ddfb::read_file(in), ddfb::read_file(c.out_path), what, allow_field_changes);
    return true;
}

// ---- fixtures ----------------------------------------------------------

std::string be16(int v) { return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}; }

std::string features_file()
{
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&") + "FEATURE SAMPLE" + FTs},
        ddfb::ddr_0001(),
        {"PAKD", ddfb::desc("1500;&", "PACKED BITS", "P!Q!R", "(B(4),B(12),B(8))")},
        {"SELF", ddfb::desc("1600;&", "SELF MEASURING", "NAME!BITS", "(A,B)")},
        {"ARRY", ddfb::desc("2600;&", "ARRAY", "", "")},
        {"FIXW", ddfb::desc("1600;&", "FIXED", "CODE!NUM", "(A(3),I(2))")},
        {"ROWS", ddfb::desc("2600;&", "ROWS", "*X!Y", "(A,R)")},
        {"PAIR", ddfb::desc("2600;&", "PAIRS", "*X!Y", "((2B(16)))")},
    };
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    for (int r = 1; r <= 3; ++r) {
        std::string pairs;
        for (int i = 0; i < 2 * r; ++i) pairs += be16(1000 * r + i);
        std::vector<ddfb::Field> f = {
            ddfb::dr_0001(r),
            {"PAKD", std::string("\xAB\xCD", 2) + static_cast<char>(0x10 * r) + FTs},
            {"SELF", "part" + std::to_string(r) + UTs + "216" + std::string("\x12\x34", 2) + FTs},
            {"ARRY", "2" + UTs + "2" + UTs + "3" + UTs + "a" + UTs + "b" + UTs + "c" + UTs + "d" + UTs + "e" + UTs + "f" + FTs},
            {"FIXW", "AB" + std::to_string(r) + "4" + std::to_string(r) + FTs},
            {"ROWS", "x" + UTs + "1.5" + UTs + "y" + UTs + "-2" + UTs + FTs},
            {"PAIR", pairs + FTs},
        };
        out += ddfb::record(ddfb::dr_leader('D'), f);
    }
    return out;
}

std::string reuse_file()
{
    std::vector<ddfb::Field> ddr = {ddfb::ddr_0001(), {"CVLS", ddfb::desc("2500;&", "CELL VALUES", "*ELEVATION", "(B(16))")}};
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    for (int r = 1; r <= 4; ++r) {
        std::string cells;
        for (int i = 0; i < 5; ++i) cells += be16(r * 100 + i);
        std::vector<ddfb::Field> f = {{"0001", pad(r, 4) + FTs}, {"CVLS", cells + FTs}};
        if (r == 1) out += ddfb::record(ddfb::dr_leader('R'), f);
        else out += ddfb::area(f);
    }
    return out;
}

std::string long_record_file()
{
    std::vector<ddfb::Field> ddr = {ddfb::ddr_0001(), {"TEXT", ddfb::desc("1600;&", "TEXTS", "A!B", "(A,A)")}};
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    ddfb::Leader l = ddfb::dr_leader('D');
    l.rec_len = "00000";
    out += ddfb::record(l, {ddfb::dr_0001(1), {"TEXT", std::string(70000, 'p') + UTs + std::string(60000, 'q') + FTs}});
    out += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(2), {"TEXT", "short" + UTs + "one" + FTs}});
    return out;
}

std::string put(const std::string &name, const std::string &bytes)
{
    static const std::string dir = ddfb::scratch_dir("copy-fix");
    ddfb::write_file(dir + "/" + name, bytes);
    return dir + "/" + name;
}

class Copy : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ddfcopy_bin())) FAIL() << "ddfcopy is not built: " << ddfcopy_bin();
    }
};

TEST_F(Copy, FixturesRoundTripByteForByteInTheirFields)
{
    struct Fixture {
        const char *name;
        std::string bytes;
    } fixtures[] = {
        {"TR01LE01.DDF", ddfb::sample_tr01le01()},
        {"FEATURES.DDF", features_file()},
        {"REUSE.DDF", reuse_file()},
        {"LONGREC.DDF", long_record_file()},
    };
    for (const Fixture &f : fixtures) EXPECT_TRUE(round_trip(put(f.name, f.bytes), f.name)) << f.name;
}

TEST_F(Copy, LongRecordKeepsZeroLengthAndReuseKeepsAreasOnly)
{
    CopyResult c = copy_file(put("LONGREC.DDF", long_record_file()));
    ASSERT_TRUE(c.copied) << c.err;
    Parsed p = parse(ddfb::read_file(c.out_path));
    ASSERT_EQ(p.recs.size(), 2u);
    EXPECT_EQ(p.recs[0].lead_dir.substr(0, 5), "00000");
    EXPECT_EQ(p.recs[0].fields[1].second.size(), 130002u);

    CopyResult r = copy_file(put("REUSE.DDF", reuse_file()));
    ASSERT_TRUE(r.copied) << r.err;
    EXPECT_EQ(ddfb::read_file(r.out_path), reuse_file()) << "already in the writer's own layout";
}

TEST_F(Copy, EmptyUnitsWithoutFormatsAreNotKept)
{
    // A field without format controls is split at its delimiters, and empty
    // units between two delimiters have no value: the copy writes the
    // values it holds, so "12", UT, UT, "34" becomes "12", UT, "34". Both
    // read as the same two subfields.
    std::vector<ddfb::Field> ddr = {ddfb::ddr_0001(), {"PLAN", "0100;&PLAIN" + FTs}};
    std::string in = ddfb::record(ddfb::ddr_leader('2'), ddr) +
                     ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1), {"PLAN", "12" + UTs + UTs + "34" + FTs}});
    const std::string path = put("PLAIN.DDF", in);
    ASSERT_TRUE(round_trip(path, "PLAIN.DDF", true));
    CopyResult c = copy_file(path);
    Parsed p = parse(ddfb::read_file(c.out_path));
    ASSERT_EQ(p.recs.size(), 1u);
    EXPECT_EQ(wrfx::show(p.recs[0].fields[1].second), wrfx::show("12" + UTs + "34" + FTs));
}

TEST_F(Copy, FixedWidthTextKeepsEveryByte)
{
    // The reader delivers a text value up to its first NUL byte, but the
    // value lists keep every byte a fixed-width value was cut from: NUL
    // padding, bytes behind a NUL inside a value, and a last value that
    // ends in NUL one byte short of the terminator all come back as they
    // were.
    std::vector<ddfb::Field> ddr = {ddfb::ddr_0001(), {"FIXT", ddfb::desc("1600;&", "FIXED", "C!N", "(A(3),I(2))")},
                                    {"CUTS", ddfb::desc("1600;&", "CUT", "C!D", "(A(3),A(3))")}};
    std::string head = ddfb::record(ddfb::ddr_leader('2'), ddr);
    struct Case {
        const char *name;
        ddfb::Field field;
    } cases[] = {
        {"NULPAD.DDF", {"FIXT", std::string("A\0\0", 3) + "12" + FTs}},
        {"LASTNUL.DDF", {"CUTS", std::string("AB\0CD\0", 6) + FTs}},
        {"INNUL.DDF", {"FIXT", std::string("A\0Z", 3) + "12" + FTs}},
        {"ALLNUL.DDF", {"CUTS", std::string("\0\0\0\0\0\0", 6) + FTs}},
    };
    for (const Case &c : cases) {
        const std::string path = put(c.name, head + ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1), c.field}));
        ASSERT_TRUE(round_trip(path, c.name)) << c.name;
        CopyResult r = copy_file(path);
        Parsed p = parse(ddfb::read_file(r.out_path));
        ASSERT_EQ(p.recs.size(), 1u) << c.name;
        EXPECT_EQ(wrfx::show(p.recs[0].fields[1].second), wrfx::show(c.field.data)) << c.name;
    }
}

TEST_F(Copy, TransferHeaderKeepsTheNulOfItsLastFixedValue)
{
    // The real case: the NEA field of an ADRG transmittal header ends its
    // last fixed-width value, "+48000.50", with a NUL one byte short of the
    // terminator; the copy keeps it.
    const std::string in = std::string(VANTARO_TESTDATA) + "/adrg/SMALL_ADRG/TRANSH01.THF";
    if (!fs::exists(in)) GTEST_SKIP() << "no " << in;
    ASSERT_TRUE(round_trip(in, "TRANSH01.THF"));
    CopyResult c = copy_file(in);
    ASSERT_TRUE(c.copied) << c.err;
    const std::string tail("+48000.50\0\x1e", 11);
    EXPECT_NE(ddfb::read_file(in).find(tail), std::string::npos);
    EXPECT_NE(ddfb::read_file(c.out_path).find(tail), std::string::npos);
}

TEST_F(Copy, AValueCutShortByTheTerminatorIsNotCopied)
{
    // The reader takes a terminator in the last place of the field's last
    // fixed-width value as ending that value one byte short; the writer
    // refuses such a field, whose value does not have its width, rather
    // than write a field that other readers take differently.
    std::vector<ddfb::Field> ddr = {ddfb::ddr_0001(), {"CUTS", ddfb::desc("1600;&", "CUT", "C!D", "(A(3),A(3))")}};
    const std::string path = put("CUTFT.DDF", ddfb::record(ddfb::ddr_leader('2'), ddr) +
                                                  ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1), {"CUTS", "ABCDE" + FTs}}));
    std::vector<std::string> sf = subfields(path);
    ASSERT_EQ(sf.back(), "EOF");
    CopyResult c = copy_file(path);
    EXPECT_FALSE(c.copied);
    EXPECT_NE(c.err.find("cannot add field CUTS of data record 1"), std::string::npos) << c.err;
    EXPECT_FALSE(fs::exists(c.out_path));
}

TEST_F(Copy, RefusesToOverwriteItsInputAndReportsFailures)
{
    const std::string path = put("SAMPLE.DDF", ddfb::sample_tr01le01());
    std::string err;
    EXPECT_EQ(run({ddfcopy_bin(), path, path}, ".", &err), 1);
    EXPECT_NE(err.find("same file"), std::string::npos) << err;
    const std::string link = fs::path(path).parent_path().string() + "/LINK.DDF";
    fs::create_symlink(path, link);
    EXPECT_EQ(run({ddfcopy_bin(), path, link}, ".", &err), 1);
    EXPECT_EQ(ddfb::read_file(path), ddfb::sample_tr01le01());

    EXPECT_EQ(run({ddfcopy_bin(), path}, ".", &err), 1);
    EXPECT_NE(err.find("usage"), std::string::npos) << err;
    EXPECT_EQ(run({ddfcopy_bin(), path + ".missing", path + ".out"}, ".", &err), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_EQ(run({ddfcopy_bin(), path, "/nonexistent-dir/x.ddf"}, ".", &err), 1);
    EXPECT_NE(err.find("cannot create"), std::string::npos) << err;

    // A record that cannot be read: the copy fails and leaves no output.
    std::string bad = ddfb::sample_tr01le01();
    bad.resize(bad.size() - 10);
    CopyResult c = copy_file(put("CUT.DDF", bad));
    EXPECT_FALSE(c.copied);
    EXPECT_NE(c.err.find("cannot read data record 3"), std::string::npos) << c.err;
    EXPECT_FALSE(fs::exists(c.out_path));
}

TEST_F(Copy, CorpusRoundTrip)
{
    const std::string root = VANTARO_TESTDATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    int copied = 0, unreadable = 0;
    for (const std::string &f : files) {
        if (round_trip(f, f.substr(root.size() + 1))) ++copied;
        else ++unreadable;
    }
    std::printf("corpus: %d files copied and compared, %d the reader cannot read\n", copied, unreadable);
    EXPECT_GT(copied, 0);
}

} // namespace
