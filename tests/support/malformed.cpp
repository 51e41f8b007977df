// malformed - valid fixtures and the broken files derived from them, for the
// robustness tests (crash, hang and leak checks of the reader).
#include "malformed.h"

#include <cstdint>
#include <cstdlib>
#include <set>

#include "ddfbuild.h"
#include "sample.h"

namespace mal {

using ddfb::desc;
using ddfb::dr_0001;
using ddfb::ddr_0001;
using ddfb::dr_leader;
using ddfb::ddr_leader;
using ddfb::Field;
using ddfb::FT;
using ddfb::record;
using ddfb::UT;

namespace {

// Most significant byte first: be(0x0102, 2) gives the bytes 01 02. Bytes of `v` above the
// requested width are dropped. `bytes` must not exceed 4, since a larger shift is undefined for a
// 32-bit value.
std::string be(std::uint32_t v, int bytes)
{
    std::string s((size_t)bytes, '\0');
    for (int i = 0; i < bytes; ++i) s[(size_t)i] = (char)((v >> (8 * (bytes - 1 - i))) & 0xff);
    return s;
}

// The terminators as strings, so that they can be joined to literals with +; a literal plus a char
// would move the pointer instead.
const std::string F(1, FT);
const std::string U(1, UT);

// Fixed widths followed by delimited text: the first record splits into "ABCD", "000123", "
// 12.500", "hello" up to the comma and "free text" up to the terminator. In the third record both
// texts are empty.
std::string mixed()
{
    std::vector<Field> ddr = {
        {"0000", "0000;&MIXED TEXT SAMPLE" + U + "0001MIX1" + F},
        ddr_0001(),
        {"MIX1", desc("1600;&", "MIXED", "CODE!NUM!REAL!TEXT!FREE", "(A(4),I(6),R(8),A(,),A)")},
    };
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"MIX1", "ABCD000123  12.500hello,free text" + F}});
    out += record(dr_leader(), {dr_0001(2), {"MIX1", "EFGH-00042 -0.2500end,x" + F}});
    out += record(dr_leader(), {dr_0001(3), {"MIX1", "IJKL000000000000.0," + F}});
    return out;
}

// The dimensions are in the description: "2,2,3" means two dimensions of 2 and 3, so each record
// holds six two-digit integers, twelve digits in all.
std::string array_ddr()
{
    std::vector<Field> ddr = {ddr_0001(), {"GRID", desc("2600;&", "GRID", "2,2,3", "(I(2))")}};
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"GRID", "010203040506" + F}});
    out += record(dr_leader(), {dr_0001(2), {"GRID", "998877665544" + F}});
    return out;
}

// Here each record states its own shape ahead of the values, as the number of dimensions and then
// their extents. The first is 2, 2, 2 with four reals of four characters, the second 2, 1, 3 with
// three.
std::string array_data()
{
    std::vector<Field> ddr = {ddr_0001(), {"MATX", desc("2600;&", "MATRIX", "", "(R(4))")}};
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"MATX", "2" + U + "2" + U + "2" + U + "1.002.003.004.00" + F}});
    out += record(dr_leader(), {dr_0001(2), {"MATX", "2" + U + "1" + U + "3" + U + "0.100.200.30" + F}});
    return out;
}

// B(12) and B(4) share two bytes, so 0xabcd splits into 0xabc and 0xd. The pairs include the
// largest and smallest signed 32-bit patterns, and the second record has its fields in the
// opposite order to the description.
std::string binary()
{
    std::vector<Field> ddr = {
        ddr_0001(),
        {"BIN1", desc("1600;&", "BITS", "WORD!HALF!HI!LO!BYTE", "(B(32),B(16),B(12),B(4),B(8))")},
        {"BIN2", desc("1600;&", "PAIRS", "*X!Y", "((2B(32)))")},
    };
    std::string out = record(ddr_leader('3'), ddr);
    std::string b1 = be(0xfffffffeu, 4) + be(0x0102u, 2) + be(0xabcdu, 2) + be(0x7fu, 1) + F;
    std::string b2 = be(1, 4) + be(2, 4) + be(0x80000000u, 4) + be(0x7fffffffu, 4) + F;
    out += record(dr_leader(), {dr_0001(1), {"BIN1", b1}, {"BIN2", b2}});
    out += record(dr_leader(), {dr_0001(2), {"BIN2", be(258, 4) + be(0, 4) + F}, {"BIN1", b1}});
    return out;
}

// Row and column labels on both sides of the '*' give a 2 by 2 table of three-digit values. LIST
// has an empty label in the middle, which still takes one character of the data.
std::string labels()
{
    std::vector<Field> ddr = {
        ddr_0001(),
        {"CART", desc("2600;&", "CARTESIAN", "ROW1!ROW2*COLA!COLB", "(I(3))")},
        {"LIST", desc("1600;&", "LIST", "ONE!!THREE", "(A(1),A(1),A(1))")},
    };
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"CART", "001002003004" + F}, {"LIST", "xyz" + F}});
    return out;
}

// The descriptions carry a name and no field controls, labels or format. A unit terminator inside
// the second text checks that it does not end the field.
std::string level1()
{
    std::vector<Field> ddr = {
        {"0001", "DDF RECORD IDENTIFIER" + F},
        {"TEXT", "FREE TEXT FIELD" + F},
    };
    std::string out = record(ddr_leader('1'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"TEXT", "hello world" + F}});
    out += record(dr_leader(), {dr_0001(2), {"TEXT", "second" + U + "unit" + F}});
    return out;
}

std::string reuse()
{
    std::vector<Field> ddr = {ddr_0001(), {"SIMP", desc("1600;&", "SIMPLE", "CODE!NUM", "(A(4),I(3))")}};
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader('R'), {dr_0001(1), {"SIMP", "ABCD001" + F}});
    // After the leader with 'R' the following records consist of directory and fields alone, so
    // they are added with area() and not record().
    out += ddfb::area({dr_0001(2), {"SIMP", "EFGH002" + F}});
    out += ddfb::area({dr_0001(3), {"SIMP", "IJKL003" + F}});
    return out;
}

// Repeated groups, also nested. GRP2 reads "free", then twice one digit and four two-digit reals,
// which is 2 * 9 = 18 digits, and last one binary byte.
std::string groups()
{
    std::vector<Field> ddr = {
        ddr_0001(),
        {"GRP1", desc("1600;&", "GROUPS", "NAME!N1!V1!N2!V2", "(A(2),2(I(5),R(3)))")},
        {"GRP2", desc("1600;&", "NESTED", "A!I1!R1!R2!R3!R4!I2!R5!R6!R7!R8!B", "(A,2(I(1),2(R(2),R(2))),B(8))")},
        {"GRP3", desc("1600;&", "REPEAT", "P!Q!R", "(3A(1))")},
    };
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1),
                                {"GRP1", "AB000011.5000022.5" + F},
                                {"GRP2", "free" + U + "111121314221222324" + be(0x5a, 1) + F},
                                {"GRP3", "xyz" + F}});
    return out;
}

// The descriptions are written out by hand: NOTE has a name and a format but no labels unit, and
// BARE has nothing after its controls.
std::string elementary()
{
    std::vector<Field> ddr = {
        ddr_0001(),
        {"NOTE", "0100;&NOTE" + U + "(A(5))" + F},
        {"BARE", "0100;&" + F},
    };
    std::string out = record(ddr_leader('2'), ddr);
    out += record(dr_leader(), {dr_0001(1), {"NOTE", "hello" + F}, {"BARE", "raw bytes" + F}});
    return out;
}

// A file with nine-character field controls in the form of S-57 and S-101:
// an elementary binary record identifier, binary forms of every type, a
// leading '*' of repeating labels, UCS-2 and ISO 8859-1 text, a
// concatenated field and braces.
std::string nine()
{
    // Least significant byte first, the opposite of be(): le(300, 2) gives 2c 01.
    auto le = [](unsigned long long v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    std::vector<Field> ddr = {
        {"0000", "0000;&   NINE" + F},
        {"0001", desc("0500;&   ", "ID", "", "(b12)")},
        {"DSID", desc("1600;&   ", "DATA SET", "RCNM!RCID!NAME!DATE!SCAL", "(b11,b14,A,A(8),b48)")},
        {"SG2D", desc("2500;&   ", "COORDINATES", "*YCOO!XCOO", "(2b24)")},
        {"NATF", desc("2600;&%/A", "NATIONAL", "*ATTL!ATVL", "(b12,A)")},
        {"ATTF", desc("2600;&-A ", "ATTRIBUTES", "*ATTL!ATVL", "(b12,A)")},
        {"INAS", desc("3600;&   ", "ASSOCIATION", "RRNM!RRID\\\\*NATC!ATVL", "(b11,b14,{b12,A})")},
        {"MISC", desc("1600;&   ", "MISC", "BIGE!FLT4!HEX3!BITS", "(B24,b44,b13,B(12))")},
    };
    std::string out = record(ddfb::ddr_leader9(), ddr);
    // Two-byte text, so both terminators are followed by a zero byte and the field ends in 00, not
    // in the terminator itself.
    std::string natf = le(300, 2) + le(0x041f, 2) + le(0x69, 2) + U + std::string(1, '\0') + F + std::string(1, '\0');
    for (unsigned r = 1; r <= 3; ++r) {
        // One coordinate consists of four bytes equal to the field terminator, so a reader that
        // searches for the terminator and ignores the directory lengths cuts the field short. SCAL
        // holds the double 1.5, and the 0xe9 in ATTF is ISO 8859-1 and not valid UTF-8.
        out += record(dr_leader(),
                      {{"0001", le(r, 2) + F},
                       {"DSID", le(10, 1) + le(r, 4) + "CELL" + U + "20240101" + le(0x3ff8000000000000ULL, 8) + F},
                       {"SG2D", le(static_cast<unsigned>(-5), 4) + le(7, 4) + le(0x1e1e1e1e, 4) + le(9, 4) + F},
                       {"NATF", natf},
                       {"ATTF", le(116, 2) + "Caf\xe9" + U + F},
                       {"INAS", le(150, 1) + le(r, 4) + le(5, 2) + "ab" + U + le(6, 2) + U + F},
                       {"MISC", le(0xfffffe, 4).substr(0, 3) + std::string(1, '\xff') + le(0x3f800000, 4) + "xyz" + "\xab\xc0" + F}});
    }
    // The last record has fields with nothing but their terminator, one byte long in DSID and two
    // in NATF.
    out += record(dr_leader(), {{"0001", le(9, 2) + F}, {"DSID", F}, {"NATF", F + std::string(1, '\0')}});
    return out;
}

std::string many_records()
{
    std::vector<Field> ddr = {ddr_0001(), {"PNTS", desc("1600;&", "POINTS", "X!Y!NAME", "(I(4),I(4),A)")}};
    std::string out = record(ddr_leader('2'), ddr);
    for (int r = 1; r <= 40; ++r) {
        // Both numbers have four digits for all 40 records (1001 to 1040 and 2003 to 2120), as
        // I(4) needs. The name grows from "P1" to "P40", so record lengths differ.
        std::string x = std::to_string(1000 + r), y = std::to_string(2000 + 3 * r);
        out += record(dr_leader(), {dr_0001(r), {"PNTS", x + y + "P" + std::to_string(r) + F}});
    }
    // An end-of-file mark after the last record. It is too short for a leader, so parse() leaves
    // it in the tail.
    out += "\x1a";
    return out;
}

// A record as the generator sees it: leader, directory entries with their
// field bytes, and where in the file it lay.
struct Rec {
    std::string leader;
    std::vector<Field> fields;
    // Offsets into the file. `dir_end` is the place of the directory's terminator, and `end` is
    // one past the record.
    size_t start = 0, dir_start = 0, dir_end = 0, end = 0;
    // Widths of the length, the position and the tag in a directory entry, from the leader's bytes
    // 20, 21 and 23.
    int ls = 0, ps = 0, ts = 0;
};

// Gives -1 at a byte that is not a digit, so blanks and signs are rejected too. The range must lie
// inside `s`. With at most nine digits, the widest the callers ask for, the result fits a 32-bit
// long.
long num(const std::string &s, size_t pos, size_t n)
{
    long v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Splits a valid file into its records with their own leaders; stops at the
// first record that carries none (leader reuse) and returns the rest as tail.
std::vector<Rec> parse(const std::string &file, std::string &tail)
{
    std::vector<Rec> recs;
    size_t off = 0;
    while (off + 24 <= file.size()) {
        Rec r;
        r.start = off;
        r.leader = file.substr(off, 24);
        long rec_len = num(file, off, 5), base = num(file, off + 12, 5);
        r.ls = file[off + 20] - '0';
        r.ps = file[off + 21] - '0';
        r.ts = file[off + 23] - '0';
        // On any break before the record is stored, `off` still points at its start, so the whole
        // record goes into the tail and no byte of the file is lost.
        if (rec_len <= 24 || base <= 24 || r.ls < 1 || r.ls > 9 || r.ps < 1 || r.ps > 9 || r.ts < 1 ||
            r.ts > 7 || off + (size_t)rec_len > file.size())
            break;
        size_t entry = (size_t)(r.ls + r.ps + r.ts);
        r.dir_start = off + 24;
        r.dir_end = off + (size_t)base - 1;
        bool ok = true;
        // An entry is the tag, then the length, then the position, without separators. The
        // condition leaves out an incomplete entry at the end.
        for (size_t p = r.dir_start; p + entry <= r.dir_end; p += entry) {
            long len = num(file, p + (size_t)r.ts, (size_t)r.ls);
            long pos = num(file, p + (size_t)r.ts + (size_t)r.ls, (size_t)r.ps);
            // Positions count from the base address, so the field's end within the record is base
            // + pos + len.
            if (len < 0 || pos < 0 || (size_t)(base + pos + len) > (size_t)rec_len) {
                ok = false;
                break;
            }
            r.fields.push_back({file.substr(p, (size_t)r.ts), file.substr(off + (size_t)(base + pos), (size_t)len)});
        }
        if (!ok) break;
        r.end = off + (size_t)rec_len;
        recs.push_back(r);
        off = r.end;
        // The record with the reused leader is itself complete and is kept; what follows it has no
        // leader to split by.
        if (r.leader[6] == 'R') break;
    }
    tail = file.substr(off);
    return recs;
}

std::string rebuild(const std::vector<Rec> &recs, const std::string &tail)
{
    std::string out;
    for (const Rec &r : recs) {
        // The leader's stated record length, base address, and length and position widths are not
        // carried over, because the changed fields may no longer agree with them. The tag width
        // is, as the tags keep their size.
        ddfb::Leader l;
        l.p5_11 = r.leader.substr(5, 7);
        l.p17_19 = r.leader.substr(17, 3);
        l.map_resv = r.leader[22];
        l.tag_size = r.ts;
        out += record(l, r.fields);
    }
    return out + tail;
}

// Collects distinct mutants that differ from the original.
struct Sink {
    // A reference, so the valid file must live as long as the sink.
    const std::string &orig;
    std::set<std::string> seen;
    std::vector<Mutant> out;
    explicit Sink(const std::string &o) : orig(o) {}
    void add(const std::string &what, const std::string &bytes)
    {
        if (bytes == orig) return;
        // Mutants are told apart by their bytes alone. When two edits give the same file, the
        // first description is kept.
        if (!seen.insert(bytes).second) return;
        out.push_back({what, bytes});
    }
};

// `rep` may be of another length: with `n` 0 it is an insertion, and with an empty `rep` a
// removal. with("abcd", 1, 2, "X") gives "aXd". `pos` + `n` must not pass the end, or substr
// throws.
std::string with(const std::string &s, size_t pos, size_t n, const std::string &rep)
{
    return s.substr(0, pos) + rep + s.substr(pos + n);
}

// 2147483647 is the largest signed 32-bit number and the next entry is one above it. The twenty
// nines do not fit 64 bits either.
const char *const HUGE_NUMBERS[] = {"0", "99999", "2147483647", "2147483648", "99999999999999999999", "-1"};

// Every maximal run of digits in `text` replaced by each huge number.
std::vector<std::string> huge_variants(const std::string &text)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // Each variant changes one run and leaves the others: "(A(4),I(6))" has two runs and gives
        // twelve variants.
        for (const char *h : HUGE_NUMBERS) v.push_back(with(text, i, j - i, h));
        // Going on after the run keeps it whole, so "12" is replaced once and its "2" is not taken
        // as a run of its own.
        i = j;
    }
    return v;
}

// Positions of the units of a description field (after its controls of
// six or nine characters).
struct Unit {
    size_t pos, len;
};
// For "1600;&NAME", "A!B" and "(A,I)", each with its terminator, and six controls, the units are
// at 6, 11 and 15 with lengths 4, 3 and 5. Two terminators in a row give a unit of length 0, and
// bytes after the last terminator are not a unit.
std::vector<Unit> units(const std::string &data, size_t controls)
{
    std::vector<Unit> u;
    if (data.size() < controls + 1) return u;
    size_t start = controls;
    for (size_t i = controls; i < data.size(); ++i) {
        if (data[i] == UT || data[i] == FT) {
            u.push_back({start, i - start});
            start = i + 1;
        }
    }
    return u;
}

} // namespace

std::vector<Sample> fixtures()
{
    return {
        {"sample", ddfb::sample_tr01le01()},
        {"mixed", mixed()},
        {"array_ddr", array_ddr()},
        {"array_data", array_data()},
        {"binary", binary()},
        {"labels", labels()},
        {"level1", level1()},
        {"reuse", reuse()},
        {"groups", groups()},
        {"elementary", elementary()},
        {"many", many_records()},
        {"nine", nine()},
    };
}

// The tail is dropped, so of the file with leader reuse this returns the DDR and the first data
// record only.
std::vector<Record> records(const std::string &file)
{
    std::string tail;
    std::vector<Record> out;
    for (const Rec &r : parse(file, tail)) {
        Record o;
        o.leader = r.leader;
        for (const Field &f : r.fields) o.fields.push_back({f.tag, f.data});
        out.push_back(o);
    }
    return out;
}

std::vector<std::string> hostile_formats()
{
    std::string deep_open(300, '('), deep_close(300, ')');
    std::string deep_counted;
    for (int i = 0; i < 200; ++i) deep_counted += "2(";
    // Multiplied out, 200 nested counts of two would ask for 2^200 items. The parentheses balance,
    // so the format cannot be turned down for its syntax alone.
    deep_counted = "(" + deep_counted + "I(1)" + std::string(200, ')') + ")";
    // Well-formed and broken formats are mixed on purpose: empty and unbalanced groups, zero and
    // overflowing counts and widths, and bit widths that are no whole bytes. 4294967296 is 2^32,
    // which becomes 0 if cut to 32 bits.
    return {
        "()",
        "(",
        ")",
        "(,)",
        "(,,,,)",
        "(A)(5)",
        "(A)(5))",
        "(A))))",
        "((((A",
        "(A,(I,I),R)",
        "(A,(I(2),I(3)),R(4))",
        "(0A)",
        "(0(A))",
        "(A,2(0I,R),B)",
        "(A,0(I),B)",
        "(99999999999A(1))",
        "(2147483647A(1))",
        "(A(99999999999))",
        "(A(2147483647))",
        "(B(2147483647))",
        "(B(99999999999999))",
        "(B(0))",
        "(B(1),B(7),B(9))",
        "(I(0))",
        "(A(,),A(;),A(()",
        "(A(5,))",
        "(A( ))",
        "(3)",
        "(3,4)",
        "(A,,2I)",
        "(AB)",
        "(b11,b24)",
        "(a,i,r,b)",
        deep_open + "A" + deep_close,
        deep_open + "A",
        "(A" + deep_close,
        deep_counted,
        "(9(9(9(9(9(9(9(9(9(A(1))))))))))",
        "(A(1),9999(I(1)))",
        "((A(1)),(I(1)))",
        "(\xff\x80)",
        "(b1)",
        "(b10,b12)",
        "(b(2),B(3))",
        "(b12(3),b14)",
        "(b99999999999)",
        "(b4294967296)",
        "{b11,{3b24}",
        "(b11,{3b24)",
        "{b11}}",
        "({{{{b11",
        "(b11,3{b12,A})",
    };
}

// Works in two stages. The first edits bytes in place, so lengths and positions in the leader and
// the directory may no longer match the data. The second changes fields of the parsed records and
// builds the file anew. The cuts alone take about half the square of the file's size in bytes, so
// `valid` has to be small.
std::vector<Mutant> derive(const std::string &valid)
{
    Sink sink(valid);
    std::string tail;
    std::vector<Rec> recs = parse(valid, tail);

    // Cut short at every length (the fixtures are small), and a few bytes
    // past the end of each record's directory.
    for (size_t n = 0; n < valid.size(); ++n) sink.add("cut at " + std::to_string(n), valid.substr(0, n));

    // Leader bytes of the first records replaced by letters, blanks, zeros,
    // nines and bytes outside ASCII.
    const char lead_rep[] = {'X', ' ', '0', '9', 'L', 'D', 'R', '\0', '\xff', '\x1e'};
    // Three records take in the DDR and two data records, which keeps the number of mutants down.
    for (size_t ri = 0; ri < recs.size() && ri < 3; ++ri) {
        for (size_t p = 0; p < 24; ++p)
            for (char c : lead_rep)
                sink.add("record " + std::to_string(ri) + " leader byte " + std::to_string(p),
                         with(valid, recs[ri].start + p, 1, std::string(1, c)));
        // record length and base address pushed past the end, or to zero
        for (const char *v : {"99999", "00000", "00024", "00025", "00001"}) {
            // 00024 leaves room for the leader and nothing else, and 00025 for one byte more.
            sink.add("record " + std::to_string(ri) + " length " + v, with(valid, recs[ri].start, 5, v));
            sink.add("record " + std::to_string(ri) + " base " + v, with(valid, recs[ri].start + 12, 5, v));
        }
    }

    // Directory entries: digits replaced by letters and blanks, lengths and
    // positions pushed past the end or shrunk, tags changed.
    for (size_t ri = 0; ri < recs.size() && ri < 3; ++ri) {
        const Rec &r = recs[ri];
        size_t entry = (size_t)(r.ls + r.ps + r.ts);
        for (size_t p = r.dir_start; p < r.dir_end; ++p) {
            char c = valid[p];
            // Tags are part of the directory, so the digits of a tag such as "0001" are changed as
            // well.
            if (c >= '0' && c <= '9') {
                for (char x : {'A', ' ', '-', '+'})
                    sink.add("directory digit at " + std::to_string(p), with(valid, p, 1, std::string(1, x)));
            }
        }
        size_t k = 0;
        for (size_t p = r.dir_start; p + entry <= r.dir_end; p += entry, ++k) {
            std::string e = "record " + std::to_string(ri) + " entry " + std::to_string(k);
            size_t lp = p + (size_t)r.ts, pp = lp + (size_t)r.ls;
            long len = num(valid, lp, (size_t)r.ls), pos = num(valid, pp, (size_t)r.ps);
            // Writes `v` in exactly `w` digits, so the entries behind it do not move. Negative
            // values become zeros and too wide ones nines: for width 3, 7 gives "007" and
            // 999999999 gives "999".
            auto pad = [](long v, int w) {
                std::string s = std::to_string(v < 0 ? 0 : v);
                if ((int)s.size() > w) s = std::string((size_t)w, '9');
                return std::string((size_t)w - s.size(), '0') + s;
            };
            for (long v : {0L, 1L, len - 1, len + 1, len + 1000, 999999999L})
                sink.add(e + " length " + std::to_string(v), with(valid, lp, (size_t)r.ls, pad(v, r.ls)));
            // pos + len is the first byte after the field, where the next one starts if the fields
            // are stored in entry order.
            for (long v : {pos + 1, pos + len, 999999999L})
                sink.add(e + " position " + std::to_string(v), with(valid, pp, (size_t)r.ps, pad(v, r.ps)));
            sink.add(e + " tag unknown", with(valid, p, (size_t)r.ts, std::string((size_t)r.ts, 'Z')));
            // The first entry is left out, since it would get its own tag back.
            if (k > 0) sink.add(e + " tag repeated", with(valid, p, (size_t)r.ts, valid.substr(r.dir_start, (size_t)r.ts)));
        }
        // the entry map of the leader: sizes that do not match the directory
        for (size_t m = 20; m < 24; ++m)
            for (char c : {'0', '1', '8', '9'})
                sink.add("record " + std::to_string(ri) + " entry map " + std::to_string(m),
                         with(valid, r.start + m, 1, std::string(1, c)));
    }

    // Terminators removed, doubled and swapped.
    for (size_t p = 0; p < valid.size(); ++p) {
        char c = valid[p];
        // The test is on the byte value alone, so binary data that happens to contain such a byte
        // is changed too.
        if (c != FT && c != UT) continue;
        std::string at = std::to_string(p);
        sink.add("terminator removed at " + at, with(valid, p, 1, ""));
        sink.add("terminator doubled at " + at, with(valid, p, 1, std::string(2, c)));
        sink.add("terminator swapped at " + at, with(valid, p, 1, std::string(1, c == FT ? UT : FT)));
    }

    // Contents rewritten with the directory recomputed, so the record stays
    // well-formed and the damage reaches the descriptions and the data.
    if (!recs.empty()) {
        std::vector<Rec> work = recs;
        // Captures by reference, so each call rebuilds from whatever `work` holds at that moment.
        // The loops below therefore make one change, emit it and put the original back.
        auto emit = [&](const std::string &what) { sink.add(what, rebuild(work, tail)); };
        for (size_t ri = 0; ri < recs.size(); ++ri) {
            for (size_t fi = 0; fi < recs[ri].fields.size(); ++fi) {
                // A reference into `work`: assigning to it changes the record that emit() builds.
                // The field vector must not be replaced while it is in use, so reordering waits
                // until the loop over the fields is done.
                std::string &d = work[ri].fields[fi].data;
                const std::string orig = recs[ri].fields[fi].data;
                std::string where = "record " + std::to_string(ri) + " field " + recs[ri].fields[fi].tag;
                bool in_ddr = ri == 0;
                // huge counts, widths, dimensions and numbers
                for (const std::string &v : huge_variants(orig)) {
                    d = v;
                    emit(where + " number replaced");
                }
                // field without its terminator, empty, one byte, cut inside
                d = orig.empty() ? orig : orig.substr(0, orig.size() - 1);
                emit(where + " no terminator");
                // A field of one byte, its terminator. The next case has no bytes at all, so its
                // directory entry states length 0.
                d = F;
                emit(where + " empty");
                d = "";
                emit(where + " zero length");
                // The bound stops before the cut that removes just the last byte, as adding the
                // terminator again would restore the field.
                for (size_t n = 1; n + 1 < orig.size() && n < 40; ++n) {
                    d = orig.substr(0, n) + F;
                    emit(where + " cut to " + std::to_string(n));
                }
                if (!in_ddr) {
                    d = orig.substr(0, orig.size() ? orig.size() - 1 : 0) + std::string(200, 'x') + F;
                    emit(where + " long data");
                    d = std::string(300, UT) + F;
                    emit(where + " only unit terminators");
                }
                // Descriptions start with nine control characters if the file's leader has "09" at
                // bytes 10 and 11, otherwise six. A wrong count would shift the start of the first
                // unit.
                if (in_ddr) {
                    // format and label units mutated
                    std::vector<Unit> us = units(orig, valid.size() > 12 && valid.compare(10, 2, "09") == 0 ? 9 : 6);
                    for (size_t ui = 0; ui < us.size(); ++ui) {
                        Unit u = us[ui];
                        std::string text = orig.substr(u.pos, u.len);
                        // A format is known by its opening parenthesis. Everything else, the field
                        // name and empty units included, goes through the label cases.
                        bool is_fmt = !text.empty() && text[0] == '(';
                        std::string uw = where + " unit " + std::to_string(ui);
                        if (is_fmt) {
                            for (const std::string &h : hostile_formats()) {
                                d = with(orig, u.pos, u.len, h);
                                // The format is shortened for the description only; the mutant
                                // contains all of it.
                                emit(uw + " format " + h.substr(0, 20));
                            }
                            for (size_t i = 0; i < text.size(); ++i) {
                                // Each edit starts from `orig`, so changes do not add up: removing
                                // from "(A)" gives "A)", "()" and "(A".
                                d = with(orig, u.pos + i, 1, "");
                                emit(uw + " format char removed");
                                for (const char *ins : {"(", ")", ",", "9", "A"}) {
                                    d = with(orig, u.pos + i, 0, ins);
                                    emit(uw + " format char inserted");
                                }
                            }
                            d = with(orig, u.pos, u.len, text + text);
                            emit(uw + " format doubled");
                        } else {
                            for (const char *lab :
                                 {"*", "!", "**", "!!", "*!*", "A*", "*A", "A!B*", "0,0", "1,0", "0", "9,9,9",
                                  "3,99999,99999,99999", "2,-1,4", ",,,", "1,2,3,4,5,6,7,8,9,10"}) {
                                d = with(orig, u.pos, u.len, lab);
                                emit(uw + " label " + lab);
                            }
                            d = with(orig, u.pos, u.len, std::string(2000, 'L'));
                            emit(uw + " long label");
                            std::string many;
                            // Builds "0!1!2" and so on up to 299, which is 300 labels, far more
                            // than the format has items for.
                            for (int i = 0; i < 300; ++i) many += (i ? "!" : "") + std::to_string(i);
                            d = with(orig, u.pos, u.len, many);
                            emit(uw + " many labels");
                        }
                    }
                    // field controls changed
                    for (const char *fc : {"0000;&", "1000;&", "2000;&", "3600;&", "5500;&", "      ", "2"}) {
                        // A shorter field has no six bytes to replace, and with() would throw.
                        if (orig.size() < 6) break;
                        // Six characters are replaced even where there are nine, so the last three
                        // stay. The one-character "2" also shortens the field and moves the units
                        // forward.
                        d = with(orig, 0, 6, fc);
                        emit(where + " controls " + fc);
                    }
                }
                // Restored before the next field, so that each mutant has one damaged field.
                d = orig;
            }
            // a record with its fields reversed and one with a field repeated
            if (work[ri].fields.size() > 1) {
                std::vector<Field> f = work[ri].fields;
                // Directory and data are both built from this order, so the record stays
                // consistent and just the order differs from the description.
                std::vector<Field> rev(f.rbegin(), f.rend());
                work[ri].fields = rev;
                emit("record " + std::to_string(ri) + " fields reversed");
                work[ri].fields = f;
                work[ri].fields.push_back(f.back());
                emit("record " + std::to_string(ri) + " last field repeated");
                // Undone for the records after this one, which are rebuilt together with it.
                work[ri].fields = f;
            }
        }
        // end-of-file marks and trailing bytes
        sink.add("end mark after the DDR", valid.substr(0, recs[0].end) + "\x1a" + valid.substr(recs[0].end));
        sink.add("caret after the DDR", valid.substr(0, recs[0].end) + "^" + valid.substr(recs[0].end));
        sink.add("garbage appended", valid + "garbage");
        sink.add("DDR only", valid.substr(0, recs[0].end));
        // The second DDR stands where a data record is expected.
        sink.add("DDR twice", valid.substr(0, recs[0].end) + valid);
        // Without a data record the last record would be the DDR, which the case above already
        // repeats.
        if (recs.size() > 1) {
            std::string last = valid.substr(recs.back().start, recs.back().end - recs.back().start);
            std::string many = valid;
            // The copies go after the whole file, so behind its tail if it has one, such as an end
            // mark or records without leaders.
            for (int i = 0; i < 50; ++i) many += last;
            sink.add("last record repeated", many);
        }
    }
    return sink.out;
}

} // namespace mal
