// The conformance check (`vantaro --check`, src/check/): one fixture per
// rule giving exactly that rule at its record and offset, a well-formed
// file giving nothing above a note; an error exactly where the browse stops,
// over the damaged-file corpus and every real file; catalogues with their
// CRC-32 and members; the command line's lines, JSON and exit status.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "check/check123.h"
#include "ddfbuild.h"
#include "drive123.h"
#include "jsonread.h"
#include "malformed.h"
#include "runbin.h"

namespace {

using ddfb::FT;
using ddfb::UT;
using ddfb::Field;

// The pieces of a small file that each case changes: the DDR's fields, the
// data records, what follows them, and the DDR leader.
struct Layout {
    // True widens the field controls from six bytes to nine, the last three being the escape
    // sequence; ddr_of then also takes the leader from ddr_leader9, since leader and controls must
    // agree.
    bool fc9 = false;
    char level = '2';
    // Parent tag then child tag, four characters each, so a well-formed list is a multiple of
    // eight long.
    std::string pairs = "0001LINE";
    std::string line_controls;                 // default: vector, text
    // Labels are split at '!' and pair up with the formats in order, so a case that changes one
    // usually has to change the other and the records too.
    std::string labels = "MODN!RCID";
    std::string formats = "(A(4),I(6))";
    std::vector<Field> extra_desc;             // more field descriptions
    // An empty list stands for the two default records, so build cannot make a file with a DDR
    // alone.
    std::vector<std::vector<Field>> records;   // default: two LINE records
    // May be shorter than the records: build gives dr_leader() to each record past the end of this
    // list.
    std::vector<ddfb::Leader> leaders;         // per record (default dr_leader())
    std::string tail;                          // bytes after the last record
};

// Gives the 11 bytes that (A(4),I(6)) reads, terminator included: line(12) is LE01, then 000012,
// then FT. The id must not be negative or longer than six digits, as the padding count is unsigned
// and would wrap.
std::string line(long id) { return "LE01" + std::string(6 - std::to_string(id).size(), '0') + std::to_string(id) + FT; }

// Builds record 0. Cases also call it alone to learn the DDR's size, which is the offset where the
// first data record starts.
std::string ddr_of(const Layout &s)
{
    // Six characters of controls, or nine with three blanks for the escape sequence.
    const std::string c0 = s.fc9 ? "0000;&   " : "0000;&";
    std::vector<Field> d{{"0000", c0 + "CHECK FIXTURE" + UT + s.pairs + FT},
                         {"0001", (s.fc9 ? "0100;&   " : "0100;&") + std::string("DDF RECORD IDENTIFIER") + FT},
                         {"LINE", ddfb::desc(s.line_controls.empty() ? (s.fc9 ? "1600;&   " : "1600;&") : s.line_controls,
                                             "LINE FIELD", s.labels, s.formats)}};
    // Extra fields come after LINE, so the last of them ends the DDR; the entry-past-record case
    // relies on that.
    for (const Field &f : s.extra_desc) d.push_back(f);
    return ddfb::record(s.fc9 ? ddfb::ddr_leader9(s.level) : ddfb::ddr_leader(s.level), d);
}

// Joins the DDR, the records and the tail with no gap, which lets a case find a record's offset by
// adding up the sizes of what precedes it.
std::string build(const Layout &s)
{
    std::string out = ddr_of(s);
    std::vector<std::vector<Field>> recs = s.records;
    if (recs.empty()) recs = {{ddfb::dr_0001(1), {"LINE", line(1)}}, {ddfb::dr_0001(2), {"LINE", line(2)}}};
    for (size_t i = 0; i < recs.size(); ++i)
        out += ddfb::record(i < s.leaders.size() ? s.leaders[i] : ddfb::dr_leader(), recs[i]);
    return out + s.tail;
}

// Bytes with `with` written over them at `at`.
std::string patched(std::string b, size_t at, const std::string &with)
{
    // Overwrites without changing the length, so later offsets and the lengths in the leaders
    // still hold. The patch must lie wholly inside the bytes: one that ran over the end would
    // lengthen the file.
    b.replace(at, with.size(), with);
    return b;
}

// Writes the bytes to a file first because the check takes a path. The findings are returned by
// value and do not need the scratch directory afterwards.
chk123file check_bytes(const std::string &bytes, const std::string &name = "f.ddf")
{
    ddfb::Scratch dir("check");
    ddfb::write_file(dir / name, bytes);
    return chk123check(dir / name);
}

// One line per finding, used as the message of failed expectations so that a failure shows the
// whole result.
std::string listing(const chk123file &f)
{
    std::string s;
    for (const chk123find &x : f.finds)
        s += std::string(x.sev == CHK_ERROR ? "error " : x.sev == CHK_WARNING ? "warning " : "note ") + x.rule +
             " record " + std::to_string(x.record) + " byte " + std::to_string(x.offset) + " [" + x.tag + "] " +
             x.text + "\n";
    return s;
}

// Errors alone count here; a file with warnings and notes is still expected to browse to its end.
bool has_error(const chk123file &f)
{
    for (const chk123find &x : f.finds)
        if (x.sev == CHK_ERROR) return true;
    return false;
}

// One fixture and the single finding it must give. The offset is not a constant: make works it out
// from the bytes it builds, so a change to the layout does not break the table.
struct Case {
    const char *rule;
    chk123sev sev;
    // 0 is the DDR; data records count from 1.
    long record;
    std::function<std::string(long &offset)> make; // the file; sets the expected offset
};

// The offset of the n-th (from 0) occurrence of `what` in `b`.
long nth(const std::string &b, const std::string &what, int n = 0)
{
    // Each search restarts one byte after the last hit, so overlapping matches count. A miss gives
    // -1, which EachRuleFromItsFixture rejects before it compares offsets.
    size_t at = b.find(what);
    while (n-- > 0 && at != std::string::npos) at = b.find(what, at + 1);
    return at == std::string::npos ? -1 : (long)at;
}

// A case of the descriptive record: the layout as `edit` makes it, the
// finding at the first `marker` of the file (and `delta` bytes on).
Case ddr_case(const char *rule, const std::function<void(Layout &)> &edit, const std::string &marker, long delta = 0)
{
    // The lambda captures copies because it runs long after the arguments of this call are gone.
    return {rule, CHK_WARNING, 0, [=](long &off) {
                Layout s;
                edit(s);
                const std::string b = build(s);
                off = nth(b, marker);
                // A miss stays -1: adding delta to it would give an offset that looks valid.
                if (off >= 0) off += delta;
                return b;
            }};
}

// The table behind EachRuleFromItsFixture. Each fixture must break one rule only, which is why
// several of them also change labels, formats or records that have nothing to do with the fault:
// they keep the rest of the file consistent.
std::vector<Case> cases()
{
    std::vector<Case> c;
    // ---- descriptive record
    c.push_back({"ddr.entry-past-record", CHK_WARNING, 0, [](long &off) {
                     Layout s;
                     s.extra_desc = {{"AREA", ddfb::desc("1600;&", "AREA FIELD", "MODN", "(A(4))")}};
                     // AREA is paired here and present in both records below, so that it does not
                     // also count as an unused field.
                     s.pairs = "0001LINE0001AREA";
                     std::string ddr = ddr_of(s);
                     // AREA is the last field: one more byte in its length
                     // than the record holds
                     off = nth(ddr, "AREA");
                     // A DDR entry here is tag 4, length 2, position 2, so the length digits start
                     // four bytes after the tag. The directory precedes the field area, so the
                     // first AREA in the DDR is this entry and not the one in the tag pairs.
                     std::string len = ddr.substr((size_t)off + 4, 2);
                     std::string more = std::to_string(std::stoi(len) + 1);
                     // The length keeps its two digits, with a leading zero if needed; a third
                     // digit would shift the position and every byte after it.
                     ddr = patched(ddr, (size_t)off + 4, std::string(2 - more.size(), '0') + more);
                     std::string out = ddr;
                     // The records are added by hand because build would make a fresh DDR without
                     // the patched length.
                     for (long i = 1; i <= 2; ++i)
                         out += ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(i), {"LINE", line(i)}, {"AREA", "AR01" + std::string(1, FT)}});
                     return out;
                 }});
    // The inner group has no repeat count. The record holds 4 + 6 + 2 characters for the three
    // formats, so the data itself reads well.
    c.push_back(ddr_case("format.group-no-count", [](Layout &s) {
        s.labels = "MODN!RCID!OBRP";
        s.formats = "(A(4),(I(6)),A(2))";
        s.records = {{ddfb::dr_0001(1), {"LINE", "LE01000001LE" + std::string(1, FT)}}};
    }, "(I(6))"));
    c.push_back(ddr_case("format.after-close", [](Layout &s) { s.formats = "(A(4),I(6))(5)"; }, "(5)"));
    // The marker starts at the parenthesis that closes I(6; the next closes the outer list and the
    // third, two bytes on, matches nothing.
    c.push_back(ddr_case("format.unbalanced-close", [](Layout &s) { s.formats = "(A(4),I(6)))"; }, ")))", 2));
    c.push_back(ddr_case("format.unbalanced-open", [](Layout &s) { s.formats = "((A(4),I(6))"; }, "((A(4)"));
    // The unit terminators around the star tie the marker to the label part of the description;
    // delta 1 steps over the first of them to the star.
    c.push_back(ddr_case("label.star-alone", [](Layout &s) { s.labels = "*"; }, std::string(1, UT) + "*" + UT, 1));
    // Ten characters, so two are left after the one whole pair. The finding is placed at the start
    // of the list, not at the leftover.
    c.push_back(ddr_case("ddr.tag-pair-odd", [](Layout &s) { s.pairs = "0001LINE00"; }, "0001LINE00"));
    // The second pair links LINE to POLY, which has no description. POLY therefore occurs nowhere
    // earlier in the file and the marker is the pair's child tag.
    c.push_back(ddr_case("ddr.tag-pair-undescribed", [](Layout &s) { s.pairs = "0001LINELINEPOLY"; }, "POLY"));
    // AREA is described but appears in no tag pair and no record; the finding points at its
    // directory entry.
    c.push_back(ddr_case("ddr.field-unused", [](Layout &s) {
        s.extra_desc = {{"AREA", ddfb::desc("1600;&", "AREA FIELD", "MODN", "(A(4))")}};
    }, "AREA"));
    // The escape sequence takes characters seven to nine of the controls, so it needs the
    // nine-character form.
    c.push_back(ddr_case("ddr.unknown-escape", [](Layout &s) {
        s.fc9 = true;
        s.line_controls = "1600;&%/Q";
    }, "%/Q"));
    // The value in the record is three bytes wide, as b13 says, so the width in the format is the
    // one thing to report.
    c.push_back(ddr_case("format.binary-width", [](Layout &s) {
        s.fc9 = true;
        s.formats = "(A(4),b13)";
        s.records = {{ddfb::dr_0001(1), {"LINE", "LE01" + ddfb::bin(7, 3) + FT}}};
    }, "b13"));
    // ---- data records
    c.push_back({"value.bits-zero", CHK_WARNING, 2, [](long &off) {
                     Layout s;
                     s.labels = "MODN!BITS";
                     s.formats = "(A(4),B)";
                     // A B value starts with a digit giving the size of its bit count: 18 is a
                     // one-digit count of 8 bits, followed by one byte, and 10 in the second
                     // record is a count of zero with no bytes. The byte is a separate literal
                     // from the digits before it.
                     s.records = {{ddfb::dr_0001(1), {"LINE", "LE01" "18" "\xff" + std::string(1, FT)}},
                                  {ddfb::dr_0001(2), {"LINE", "LE01" "10" + std::string(1, FT)}}};
                     std::string b = build(s);
                     // The finding is placed at the start of the field, not at the B value four
                     // bytes on. The first record has LE0118, so this marker matches only the
                     // second.
                     off = nth(b, "LE0110");
                     return b;
                 }});
    c.push_back({"field.no-terminator", CHK_WARNING, 2, [](long &off) {
                     Layout s;
                     s.fc9 = true;
                     s.records = {{ddfb::dr_0001(1), {"LINE", line(1)}}, {ddfb::dr_0001(2), {"LINE", "LE01000002"}}};
                     std::string b = build(s);
                     // The unterminated field is the last of the file, and the finding points at
                     // its last byte, where the terminator would have been.
                     off = (long)b.size() - 1;
                     return b;
                 }});
    c.push_back({"field.ut-before-ft", CHK_ERROR, 1, [](long &off) {
                     Layout s;
                     s.fc9 = true;
                     s.labels = "X!Y";
                     s.formats = "(2b14)";
                     // Two 4-byte integers fill one repetition of 8 bytes. The first record ends
                     // its one repetition with UT before FT; the second holds two repetitions, 16
                     // bytes, with FT alone, and must give no finding.
                     s.records = {{ddfb::dr_0001(1), {"LINE", "ABCDEFGH" + std::string(1, UT) + FT}},
                                  {ddfb::dr_0001(2), {"LINE", "ABCDEFGHIJKLMNOP" + std::string(1, FT)}}};
                     std::string b = build(s);
                     // Eight data bytes precede the UT, so the offset is that of the UT itself.
                     off = nth(b, "ABCDEFGH") + 8;
                     return b;
                 }});
    c.push_back({"field.ucs2-odd", CHK_WARNING, 1, [](long &off) {
                     Layout s;
                     s.fc9 = true;
                     s.line_controls = "1600;&%/A";
                     s.labels = "NAME";
                     s.formats = "(A)";
                     // UCS-2 characters take two bytes each and the terminator here only one,
                     // which leaves the field with an odd number of bytes.
                     s.records = {{ddfb::dr_0001(1), {"LINE", ddfb::ucs2({'A', 'B'}) + FT}}};
                     std::string b = build(s);
                     off = nth(b, ddfb::ucs2({'A', 'B'}));
                     return b;
                 }});
    c.push_back({"dir.repeated-tag", CHK_WARNING, 1, [](long &off) {
                     Layout s;
                     s.level = '3';
                     s.records = {{ddfb::dr_0001(1), ddfb::dr_0001(1), {"LINE", line(1)}}};
                     std::string b = build(s);
                     const long rec = (long)ddr_of(s).size();
                     // The search starts at the data record so that the 0001 tags of the DDR are
                     // not counted; index 1 is then the second directory entry, and adding rec
                     // turns the result back into a file offset.
                     off = nth(b.substr((size_t)rec), "0001", 1) + rec;
                     return b;
                 }});
    c.push_back({"record.length-mismatch", CHK_WARNING, 2, [](long &off) {
                     Layout s;
                     ddfb::Leader zero = ddfb::dr_leader();
                     // The second record is small, so its length would fit the five digits and
                     // zero is a mismatch. The record.length-zero case below has a record too long
                     // for them, and there zero is just a note.
                     zero.rec_len = "00000";
                     s.leaders = {ddfb::dr_leader(), zero};
                     std::string b = build(s);
                     off = (long)(ddr_of(s) + ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(1), {"LINE", line(1)}})).size();
                     return b;
                 }});
    c.push_back({"record.map-varies", CHK_WARNING, 2, [](long &off) {
                     Layout s;
                     ddfb::Leader wide = ddfb::dr_leader();
                     wide.len_size = 3;
                     s.leaders = {ddfb::dr_leader(), wide};
                     std::string b = build(s);
                     // Byte 20 of a leader begins the entry map, whose first digit is the size of
                     // the length: 3 here against the first record's smaller size.
                     off = (long)(ddr_of(s) + ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(1), {"LINE", line(1)}})).size() + 20;
                     return b;
                 }});
    c.push_back({"file.trailing-padding", CHK_WARNING, 2, [](long &off) {
                     Layout s;
                     s.tail = std::string(2, FT);
                     std::string b = build(s);
                     // Bytes after the last record belong to no record of their own, so the
                     // finding carries the number of the last one, 2.
                     off = (long)b.size() - 2;
                     return b;
                 }});
    // ---- notes
    c.push_back({"file.eof-mark", CHK_NOTE, 2, [](long &off) {
                     Layout s;
                     s.tail = "^^^^";
                     std::string b = build(s);
                     off = (long)b.size() - 4;
                     return b;
                 }});
    c.push_back({"leader.reuse", CHK_NOTE, 1, [](long &off) {
                     std::string b = ddr_of(Layout());
                     // Byte 6 of a leader is its identifier. With R the leader and directory serve
                     // the following records as well.
                     off = (long)b.size() + 6;
                     b += ddfb::record(ddfb::dr_leader('R'), {ddfb::dr_0001(1), {"LINE", line(1)}});
                     // The second record is a bare field area, with no leader or directory. Both
                     // ids are one digit, so its fields have the same sizes as the first record's
                     // and the reused entries fit.
                     b += ddfb::area({ddfb::dr_0001(2), {"LINE", line(2)}});
                     return b;
                 }});
    c.push_back({"record.length-zero", CHK_NOTE, 1, [](long &off) {
                     Layout s;
                     s.labels = "TEXT";
                     s.formats = "(A)";
                     ddfb::Leader zero = ddfb::dr_leader();
                     zero.rec_len = "00000";
                     s.leaders = {zero};
                     // 100000 characters and the terminator are more than 99999, the largest
                     // length a leader can state.
                     s.records = {{ddfb::dr_0001(1), {"LINE", std::string(100000, 'x') + FT}}};
                     std::string b = build(s);
                     off = (long)ddr_of(s).size();
                     return b;
                 }});
    // ---- errors: faults that stop the browse
    c.push_back({"leader.invalid", CHK_ERROR, 2, [](long &off) {
                     std::string b = build(Layout());
                     std::string first = ddr_of(Layout()) + ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(1), {"LINE", line(1)}});
                     off = (long)first.size();
                     // Replaces the first digit of the second record's entry map. The expected
                     // offset stays at the start of the leader, not at the damaged byte.
                     return patched(b, (size_t)off + 20, "X");
                 }});
    c.push_back({"dir.undescribed-tag", CHK_ERROR, 1, [](long &off) {
                     Layout s;
                     s.records = {{ddfb::dr_0001(1), {"POLY", line(1)}}};
                     std::string b = build(s);
                     off = nth(b, "POLY");
                     return b;
                 }});
    c.push_back({"record.cut", CHK_ERROR, 2, [](long &off) {
                     std::string b = build(Layout());
                     off = (long)(ddr_of(Layout()) + ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(1), {"LINE", line(1)}})).size();
                     // Three bytes are taken from the end of the second record; the finding is
                     // placed where that record starts, not where the file ends.
                     return b.substr(0, b.size() - 3);
                 }});
    c.push_back({"ddr.leader", CHK_ERROR, 0, [](long &off) {
                     off = 0;
                     return patched(build(Layout()), 21, "x"); // the entry map
                 }});
    c.push_back({"leader.id", CHK_ERROR, 1, [](long &off) {
                     std::string b = build(Layout());
                     off = (long)ddr_of(Layout()).size() + 6;
                     return patched(b, (size_t)off, "X");
                 }});
    c.push_back({"dir.malformed", CHK_ERROR, 1, [](long &off) {
                     // a letter in the length of the first record's second
                     // entry (entries of 4 + 2 + 1 characters)
                     std::string b = build(Layout());
                     off = (long)ddr_of(Layout()).size() + 24 + 7;
                     // Byte 5 of the entry is the second digit of its length, after a tag of four;
                     // the finding is placed at the start of the entry.
                     return patched(b, (size_t)off + 5, "x");
                 }});
    c.push_back({"ddr.directory", CHK_ERROR, 0, [](long &off) {
                     // a letter in the length of the second entry (entries
                     // of 4 + 2 + 2 characters)
                     std::string b = build(Layout());
                     off = 24 + 8;
                     // Byte 4 of the entry is the first digit of its length.
                     return patched(b, (size_t)off + 4, "x");
                 }});
    c.push_back({"ddr.cut", CHK_ERROR, 0, [](long &off) {
                     off = 0;
                     // 100 bytes end inside the DDR's field area, after a whole leader and
                     // directory.
                     return build(Layout()).substr(0, 100);
                 }});
    return c;
}

// A record with leader identifier R whose directory entry runs past the
// record: the entry is reported there once, and the records that reuse the
// directory are checked without following it out of their field area.
TEST(Check, ReusedEntryPastTheRecordIsNotFollowed)
{
    std::string b = ddr_of(Layout());
    const long rec1 = (long)b.size();
    b += ddfb::record(ddfb::dr_leader('R'), {ddfb::dr_0001(1), {"LINE", line(1)}});
    b += ddfb::area({ddfb::dr_0001(2), {"LINE", line(2)}});
    // Leader 24, first entry 7, tag 4: these are the two length digits. 99 is far more than the 11
    // bytes of the field, and the second record reads through the same entry.
    b = patched(b, (size_t)rec1 + 24 + 7 + 4, "99"); // the LINE entry's length
    const chk123file f = check_bytes(b);
    SCOPED_TRACE(listing(f));
    int past = 0;
    for (const chk123find &x : f.finds)
        if (std::string(x.rule) == "dir.entry-past-record") {
            ++past;
            EXPECT_EQ(x.record, 1);
        }
    EXPECT_EQ(past, 1);
    // The bad entry is shared, so following it again would report the second record too.
    for (const chk123find &x : f.finds) EXPECT_NE(x.record, 2) << x.rule;
}

TEST(Check, EachRuleFromItsFixture)
{
    // The fixtures run in table order; a failed ASSERT ends the test, so the cases after it are
    // not run.
    for (const Case &c : cases()) {
        long off = -1;
        const std::string bytes = c.make(off);
        const chk123file f = check_bytes(bytes);
        SCOPED_TRACE(std::string(c.rule) + "\n" + listing(f));
        ASSERT_GE(off, 0);
        // the rule once, where expected; nothing else above a note
        int hits = 0;
        for (const chk123find &x : f.finds) {
            if (std::strcmp(x.rule, c.rule) == 0) {
                ++hits;
                EXPECT_EQ(x.sev, c.sev);
                EXPECT_EQ(x.record, c.record);
                EXPECT_EQ(x.offset, off);
            } else {
                // Notes are allowed beside the expected finding. A second warning or error means
                // that the fixture breaks more than its own rule, or that the check reports one
                // fault twice under two names.
                EXPECT_EQ(x.sev, CHK_NOTE) << x.rule;
            }
        }
        EXPECT_EQ(hits, 1);
        // an error exactly when the browse stops
        ddfb::Scratch dir("check");
        ddfb::write_file(dir / "f.ddf", bytes);
        // Compares the check with the library's own browse in both directions: an error on a file
        // that browses to its end fails here, and so does a browse that stops with no error
        // reported.
        EXPECT_EQ(has_error(f), !drive::browse_subfields((dir / "f.ddf").c_str()).complete);
    }
}

TEST(Check, WellFormedFilesGiveNothingAboveANote)
{
    for (bool fc9 : {false, true}) {
        Layout s;
        s.fc9 = fc9;
        const chk123file f = check_bytes(build(s));
        for (const chk123find &x : f.finds) EXPECT_EQ(x.sev, CHK_NOTE) << listing(f);
        // The DDR is not counted as a record.
        EXPECT_EQ(f.records, 2);
    }
    // the project's bundled sample
    const chk123file sample = chk123check(std::string(VANTARO_SOURCE_DIR) + "/samples/TR01LE01.DDF");
    for (const chk123find &x : sample.finds) EXPECT_EQ(x.sev, CHK_NOTE) << listing(sample);
}

// Past a record the library cannot read, the check goes on where the
// leader's length puts the next record, and names its faults too.
TEST(Check, ResynchronisesPastAFaultyRecord)
{
    Layout s;
    // Tags POLY and AREA have no description, so records 1 and 3 are faulty while record 2 between
    // them is good.
    s.records = {{ddfb::dr_0001(1), {"POLY", line(1)}}, {ddfb::dr_0001(2), {"LINE", line(2)}},
                 {ddfb::dr_0001(3), {"AREA", line(3)}}};
    const chk123file f = check_bytes(build(s));
    std::vector<long> errors;
    for (const chk123find &x : f.finds)
        if (x.sev == CHK_ERROR) errors.push_back(x.record);
    EXPECT_EQ(errors, (std::vector<long>{1, 3})) << listing(f);
    // Faulty records are counted as well as good ones.
    EXPECT_EQ(f.records, 3);
}

TEST(Check, ErrorExactlyWhenTheBrowseStopsOverTheDamagedCorpus)
{
    ddfb::Scratch dir("corpus");
    const std::string path = dir / "m.ddf";
    long n = 0;
    for (const mal::Sample &s : mal::fixtures()) {
        std::vector<mal::Mutant> all = mal::derive(s.bytes);
        // The unchanged fixture goes through the same comparison as its mutants.
        all.push_back(mal::Mutant{"as made", s.bytes});
        for (const mal::Mutant &m : all) {
            // The same path is overwritten for each mutant, so browse and check must both finish
            // before the next one is written.
            ddfb::write_file(path, m.bytes);
            const bool browsed = drive::browse_subfields(path.c_str()).complete;
            const chk123file f = chk123check(path);
            EXPECT_EQ(has_error(f), !browsed) << s.name << ": " << m.what << "\n" << listing(f);
            ++n;
        }
    }
    // Without this an empty corpus would pass, as the loops would compare nothing.
    EXPECT_GT(n, 100);
}

// Collects files recursively as full paths. A folder that cannot be opened gives an empty list,
// which the caller turns into a skipped test and not a failure.
std::vector<std::string> real_files(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (struct dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        // Following these two entries would make the recursion endless.
        if (n == "." || n == "..") continue;
        const std::string p = dir + "/" + n;
        struct stat st;
        // stat follows symbolic links, so a link to a file counts as a file, and a dangling one is
        // passed over.
        if (stat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string &q : real_files(p)) out.push_back(q);
        } else if (S_ISREG(st.st_mode) && n.size() > 3 && n.substr(n.size() - 3) != ".md") {
            out.push_back(p);
        }
    }
    closedir(d);
    // readdir gives no fixed order; sorting makes runs and their failure messages comparable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Check, ErrorExactlyWhenTheBrowseFailsOverTheRealFiles)
{
    const std::vector<std::string> files = real_files(VANTARO_TESTDATA);
    if (files.empty()) GTEST_SKIP() << "no real files in " << VANTARO_TESTDATA;
    ddfb::Scratch dir("real");
    for (const std::string &f : files) {
        // The browse writes to a scratch file, so its status is what counts here.
        runbin::Result b = runbin::run({VANTARO_BIN, "-q", "-o", dir / "r.txt", f});
        runbin::Result c = runbin::run({VANTARO_BIN, "--check", f});
        // Rules out a usage error or a crash, which could otherwise give equal statuses on both
        // sides and pass.
        ASSERT_TRUE(b.status == 0 || b.status == 1) << f;
        EXPECT_EQ(c.status, b.status) << f << "\n" << c.out;
        // The text is searched as well as the status, since a finding is printed as the file name,
        // a colon and then its severity.
        EXPECT_EQ(c.out.find(": error ") != std::string::npos, b.status != 0) << f << "\n" << c.out;
    }
}

// The S-57 exchange set of the real files: its six cells check without an
// error, its absent text and picture members are named missing, and one
// byte changed in one cell (of a copy) is a CRC mismatch of that cell alone.
TEST(Check, ExchangeSetCatalogue)
{
    const std::string set = std::string(VANTARO_TESTDATA) + "/s57/iho-s64-2.1.1";
    struct stat st;
    if (stat((set + "/CATALOG.031").c_str(), &st) != 0) GTEST_SKIP() << "no exchange set in " << set;
    ddfb::Scratch dir("set");
    const char *members[] = {"CATALOG.031", "GB4X0000.000", "GB5X01NE.000", "GB5X01NW.000",
                             "GB5X01SE.000", "GB5X01SW.000", "GB5X02SE.000"};
    // Works on copies, as one cell is changed later. Only these seven are copied, so the text and
    // picture members are missing whatever the source folder holds.
    for (const char *m : members) ddfb::write_file(dir / m, ddfb::read_file(set + "/" + m));

    // every error as "FILE RULE: text"
    auto errors_of = [](const std::vector<chk123file> &all) {
        std::vector<std::string> e;
        for (const chk123file &f : all)
            for (const chk123find &x : f.finds)
                if (x.sev == CHK_ERROR) e.push_back(f.file.substr(f.file.rfind('/') + 1) + " " + x.rule + ": " + x.text);
        return e;
    };
    std::vector<std::string> missing;
    for (const char *m : {"GBCHAINS.TXT", "GBDEVARE.TXT", "GBIECTMP.TXT", "GBTESTPC.TIF", "GBX4000T.TIF", "README.TXT"})
        missing.push_back(std::string("CATALOG.031 catalog.missing: listed file ") + m + " is missing");
    std::vector<chk123file> all = chk123catalog(dir / "CATALOG.031");
    ASSERT_EQ(all.size(), 7u); // the catalogue and its six cells
    std::vector<std::string> got = errors_of(all);
    // Equality also shows that no cell has a CRC mismatch before the change.
    EXPECT_EQ(got, missing);

    // A letter of a field name in the DDR of one cell changes case: the
    // cell still reads, its CRC-32 no longer matches.
    std::string cell = ddfb::read_file(dir / "GB5X01SE.000");
    const size_t at = cell.find("Record Identifier");
    ASSERT_NE(at, std::string::npos);
    // Flips the case bit of an ASCII letter: R, 0x52, becomes r, 0x72. The length stays the same,
    // so leaders and directories remain right and the CRC is the only thing to go wrong.
    cell[at] ^= 0x20;
    ddfb::write_file(dir / "GB5X01SE.000", cell);
    got = errors_of(chk123catalog(dir / "CATALOG.031"));
    ASSERT_EQ(got.size(), missing.size() + 1) << ::testing::PrintToString(got);
    // The catalogue's own findings precede those of its cells, so the missing members come first
    // and the mismatch last.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + (long)missing.size()), missing);
    EXPECT_EQ(got.back().rfind("GB5X01SE.000 catalog.crc-mismatch: CRC-32 ", 0), 0u) << got.back();
    // Only the value from the catalogue is pinned here; the one computed from the changed cell is
    // not.
    EXPECT_NE(got.back().find("catalogue record 5 says 0B9D9E68"), std::string::npos) << got.back();
}

// A small catalogue made here: CRCS with and without leading zeros, a
// member missing, and a file of the folder that no entry lists.
TEST(Check, CatalogueCrcsMissingAndUnlisted)
{
    ddfb::ScratchFiles set("cat");
    const std::string cell = build(Layout());
    set.put("A.DDF", cell);
    set.put("EXTRA.DDF", cell);
    // Differs from A.DDF only in case and is expected as an unlisted file of its own, so the
    // scratch folder must be on a case-sensitive file system.
    set.put("a.ddf", cell);
    set.put("B.DDF", cell);
    // the CRC-32 of the cell, as the zlib reference value of its bytes
    unsigned long crc = 0xffffffffUL;
    for (unsigned char ch : cell) {
        crc ^= ch;
        // The bitwise CRC-32 with the reflected polynomial. 0 - (crc & 1) is all ones when the low
        // bit is set and zero otherwise, so the polynomial is applied only in the first case. The
        // value never leaves 32 bits, even where long has 64.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
    }
    crc ^= 0xffffffffUL;
    char hex[16];
    // Lower case and without leading zeros, so entry 1 tests that such a value is still accepted.
    std::snprintf(hex, sizeof hex, "%lx", crc);
    std::vector<Field> d{{"0000", std::string("0000;&CATALOGUE") + UT + "0001CATD" + FT},
                         ddfb::ddr_0001(),
                         {"CATD", ddfb::desc("1600;&", "CATALOG/DIRECTORY", "MODN!RCID!FILE!IMPL!CRCS", "(A,I,A,A,A)")}};
    std::string cat = ddfb::record(ddfb::ddr_leader(), d);
    auto entry = [](long id, const std::string &file, const std::string &crcs) {
        return ddfb::record(ddfb::dr_leader(), {ddfb::dr_0001(id),
                                                {"CATD", ddfb::fld({"CATD", std::to_string(id), file, "BIN", crcs})}});
    };
    // Entries 1 and 3 state the right CRC, the latter with a zero in front, and must give nothing.
    // Entry 2 names an absent file, 4 has a readable but wrong CRC, 5 has a letter that is no
    // hexadecimal digit, and 6 leaves the folder.
    cat += entry(1, "A.DDF", hex) + entry(2, "GONE.DDF", "") + entry(3, "A.DDF", "0" + std::string(hex)) +
           entry(4, "A.DDF", "1234") + entry(5, "A.DDF", "12G4") + entry(6, "../A.DDF", "");
    const std::string catalogue = set.put("CATD.DDF", cat);
    std::vector<std::string> got, texts;
    for (const chk123file &f : chk123catalog(catalogue))
        for (const chk123find &x : f.finds)
            if (std::strncmp(x.rule, "catalog.", 8) == 0) {
                got.push_back(f.file.substr(f.file.rfind('/') + 1) + " " + x.rule + " " + std::to_string(x.record));
                texts.push_back(x.text);
            }
    // Unlisted files come first, as record 0, then the entries' faults by record, then those of
    // the members. The catalogue does not report itself as unlisted.
    EXPECT_EQ(got, (std::vector<std::string>{"CATD.DDF catalog.unlisted 0", "CATD.DDF catalog.unlisted 0",
                                             "CATD.DDF catalog.unlisted 0", "CATD.DDF catalog.missing 2",
                                             "CATD.DDF catalog.crc-unreadable 5", "CATD.DDF catalog.path 6",
                                             "A.DDF catalog.crc-mismatch 0"}));
    // The lines below index texts up to 6, so a shorter list must end the test here.
    ASSERT_EQ(texts.size(), 7u);
    // the unlisted files in the order of their names' bytes
    EXPECT_EQ(texts[0], "file B.DDF of the folder is listed by no entry");
    EXPECT_EQ(texts[1], "file EXTRA.DDF of the folder is listed by no entry");
    EXPECT_EQ(texts[2], "file a.ddf of the folder is listed by no entry");
    EXPECT_EQ(texts[3], "listed file GONE.DDF is missing");
    EXPECT_EQ(texts[4], "CRCS '12G4' of A.DDF is not a hexadecimal CRC-32");
    EXPECT_EQ(texts[5], "listed path '../A.DDF' is empty, absolute or leaves the catalogue's folder");
    EXPECT_EQ(texts[6].rfind("CRC-32 ", 0), 0u) << texts[6];
    // The stated 1234 is shown padded to eight digits.
    EXPECT_NE(texts[6].find(", but catalogue record 4 says 00001234"), std::string::npos) << texts[6];
}

// The command line: the line format, the JSON objects and the exit status.
TEST(Check, CommandLineLinesJsonAndStatus)
{
    ddfb::ScratchFiles dir("cli");
    Layout warn;
    warn.formats = "(A(4),I(6)))";
    const std::string w = dir.put("W.DDF", build(warn));
    Layout bad;
    bad.records = {{ddfb::dr_0001(1), {"POLY", line(1)}}};
    const std::string e = dir.put("E.DDF", build(bad));

    runbin::Result r = runbin::run({VANTARO_BIN, "--check", w});
    // A warning alone leaves the exit status at 0.
    EXPECT_EQ(r.status, 0);
    const long close = nth(build(warn), ")))") + 2;
    // The whole output is compared, so the plain form prints this one line and no summary.
    EXPECT_EQ(r.out, w + ": warning format.unbalanced-close: record 0, byte " + std::to_string(close) +
                         ", field LINE: a closing parenthesis that no opening one matches\n");
    r = runbin::run({VANTARO_BIN, "--check", w, e});
    // One file with an error sets the status for the whole run, although the other has only a
    // warning.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(e + ": error dir.undescribed-tag: record 1, byte "), std::string::npos) << r.out;

    r = runbin::run({VANTARO_BIN, "--check", "--json", w, e});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines;
    // Cuts the output into lines, each of which must be a JSON object by itself.
    for (size_t at = 0; at < r.out.size();) {
        size_t nl = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    // A finding and a summary for each of the two files.
    ASSERT_GE(lines.size(), 4u);
    for (const std::string &l : lines) {
        jsonread::Value v;
        std::string why;
        ASSERT_TRUE(jsonread::parse(l, v, why)) << l << ": " << why;
    }
    // Compared as text, so the order of the keys is fixed as well. The label is null because this
    // finding names a field but no subfield.
    EXPECT_EQ(lines[0], "{\"type\":\"finding\",\"file\":\"" + w +
                            "\",\"severity\":\"warning\",\"rule\":\"format.unbalanced-close\",\"record\":0,\"offset\":" +
                            std::to_string(close) +
                            ",\"tag\":\"LINE\",\"label\":null,\"text\":\"a closing parenthesis that no opening one matches\"}");
    // A file's summary follows its findings, and its record count leaves out the DDR.
    EXPECT_EQ(lines[1], "{\"type\":\"summary\",\"file\":\"" + w + "\",\"errors\":0,\"warnings\":1,\"notes\":0,\"records\":2}");
    EXPECT_NE(lines.back().find("\"type\":\"summary\",\"file\":\"" + e + "\",\"errors\":1"), std::string::npos);

    // usage
    EXPECT_EQ(runbin::run({VANTARO_BIN, "--check", "-o", dir.dir + "/x", w}).status, 2);
    EXPECT_EQ(runbin::run({VANTARO_BIN, "--check", "--ddr", w}).status, 2);
    // a missing file is an error of its own
    r = runbin::run({VANTARO_BIN, "--check", dir.dir + "/none.ddf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(": error file.open: record 0, byte 0"), std::string::npos) << r.out;
}

} // namespace
