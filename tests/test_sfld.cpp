// The subfield reader and the description check: status codes and their
// combinations, array descriptor items, value delivery, labels and formats,
// buffer capacities, and calls after a failed read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddfbuild.h"
#include "dr_fixtures.h"
#include "f123.h"

namespace {

using ddfb::fld;
using ddfb::record;
// Ends a field. fld() supplies it for its values, while data written out as a raw string has to
// add it by hand.
const std::string F = "\x1e";
// Separates values that have no fixed width, such as an array's number of dimensions and its
// extents.
const std::string U = "\x1f";

// Descriptions shared by the cases: the record identifier and a few fields.
const std::vector<drfx::FieldDesc> kDescs = {
    {"0001", "0100", "", "", {}},
    {"ONEV", "1600", "X", "(A)", {}},
    {"ATTR", "1600", "P!Q!R", "(A,A,A)", {}},
    {"ARRY", "2600", "", "(I(1))", {}},
    {"RAWT", "1000", "", "", {}},
    {"BINS", "1600", "", "(B(32))", {}},
    {"EMPT", "1000", "", "", {}},
};

// The data goes in exactly as given, so a case can hold bytes that no helper would produce, such
// as EMPT's lone terminator.
ddfb::Field f(const std::string &tag, const std::string &data) { return ddfb::Field{tag, data}; }
// Puts the identifier field 0001 in front of the given fields, so the first value read from such a
// record is its id: every "2:1" below is record 1's identifier.
std::string rec(long id, const std::vector<ddfb::Field> &fields, char lead = 'D')
{
    std::vector<ddfb::Field> all{ddfb::dr_0001(id)};
    all.insert(all.end(), fields.begin(), fields.end());
    return record(ddfb::dr_leader(lead), all);
}

// One input and the trace that reading it to its end must give. The description is the same for
// all cases, so only the records vary.
struct StatusCase {
    const char *name;
    std::string records;
    // One item per value, as status:bytes. 2 is the first of a record, 6 the first of a field, 1
    // inside a field, 5 the last of a field, 3 the last of a record and 4 the last of the file.
    // '#' marks an array's number of dimensions or an extent, and 0/0 is a failed read, which ends
    // the trace.
    const char *expected; // drfx::read_all
};

// In the array case the number 2 announces two extents, 3 and 4, so 3 * 4 = 12 values follow. The
// twelve digits are cut one by one by I(1), and the last of them carries the 4.
TEST(SubfieldReader, StatusCodesAndCombinations)
{
    // Where several codes fit one value, the order is 4, 3, 2, 5, 6. The identifier alone in its
    // field gives 2 and not 5, but 3 or 4 once it also ends the record or the file. Stray bytes
    // after the last record still count as more to come, so its value gives 3 and the failure
    // shows on the next read.
    const StatusCase cases[] = {
        {"first, middle and last of a record", rec(1, {f("ATTR", fld({"a", "b", "c"}))}), "2:1 6:a 1:b 4:c"},
        {"end of record before the next one",
         rec(1, {f("ATTR", fld({"a", "b"}))}) + rec(2, {f("ATTR", fld({"c", "d"}))}),
         "2:1 6:a 3:b 2:2 6:c 4:d"},
        {"single value: first field keeps 2, middle field gives 5",
         rec(1, {f("ONEV", fld({"x"})), f("ATTR", fld({"a", "b"}))}), "2:1 5:x 6:a 4:b"},
        {"record of one value", rec(1, {}) + rec(2, {}), "3:1 4:2"},
        {"one value before the end of the file", rec(7, {}), "4:7"},
        {"the end of the file is also 0x1A", rec(1, {f("ONEV", fld({"x"}))}) + "\x1a", "2:1 4:x"},
        {"and '^'", rec(1, {f("ONEV", fld({"x"}))}) + "^", "2:1 4:x"},
        {"bytes after the last record", rec(1, {}) + "GARBAGE-GARBAGE-GARBAGE-GARBAGE", "3:1 0/0"},
        {"array: number, extents, values",
         rec(1, {f("ARRY", "2" + U + "3" + U + "4" + U + "123456789012" + F)}),
         "2:1 6:#2 1:#3 1:#4 1:1 1:2 1:3 1:4 1:5 1:6 1:7 1:8 1:9 1:0 1:1 4:2"},
        {"empty value in the middle", rec(1, {f("ATTR", fld({"a", "", "c"}))}), "2:1 6:a 1: 4:c"},
        {"field without formats, bytes as text", rec(1, {f("RAWT", "a\x7f" + U + "\xe9" + F)}),
         "2:1 6:a\x7f 4:\xe9"},
        {"a field with no row fails", rec(1, {f("EMPT", F)}), "2:1 0/0"},
    };
    // Each case gets its own file, so a failed read in one leaves nothing behind for the next.
    for (const StatusCase &c : cases) {
        drfx::HandFile h("status.ddf", c.records, kDescs, '2');
        EXPECT_EQ(drfx::read_all(h.fp), c.expected) << c.name;
        // Closing must succeed even for the cases whose reading ended in a failure.
        EXPECT_EQ(h.close(), 1) << c.name;
    }
    // At interchange level 3 an array may open the record.
    drfx::HandFile h("array-first.ddf",
                     record(ddfb::dr_leader('D'), {f("ARRY", "2" + U + "1" + U + "2" + U + "12" + F)}), kDescs, '3');
    // Built with record() because rec() would put 0001 first. The number of dimensions now opens
    // the record and so has 2 instead of 6; the extents 1 and 2 give 1 * 2 = 2 values.
    EXPECT_EQ(drfx::read_all(h.fp), "2:#2 1:#1 1:#2 1:1 4:2");
}

TEST(SubfieldReader, AfterTheEndOfTheFileOnlyFailuresFollow)
{
    drfx::HandFile h("eof.ddf", rec(1, {}), kDescs, '2');
    // The single value ends its field, its record and the file at once, and the end of the file
    // wins.
    EXPECT_EQ(drfx::read_all(h.fp), "4:1");
    for (int k = 0; k < 3; ++k) {
        drfx::Sub s = drfx::read_sub(h.fp);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.status, STAT_EOF);
    }
    char buf[8], descr[64], frmt[F123_FMTSZ];
    // A length no value here has, so the 0 checked below must have been written by the failing
    // call.
    long len = 99;
    EXPECT_FALSE(get123sfld(h.fp, buf, sizeof buf, &len));
    EXPECT_EQ(len, 0);
    EXPECT_FALSE(chk123sfld(h.fp, "0001", descr, sizeof descr, frmt, sizeof frmt));
    EXPECT_STREQ(descr, "");
}

TEST(SubfieldReader, CallsAfterAFailureDoNotWalkTheRecord)
{
    // The second record fails to load (its leader identifier is a blank):
    // every later call fails at once, and closing releases what was built.
    std::string bad = rec(2, {f("ATTR", fld({"a"}))});
    // Byte 6 of the leader holds the leader identifier. The lengths around it stay right, so this
    // byte alone makes the load fail.
    bad[6] = ' ';
    drfx::HandFile h("fail.ddf", rec(1, {}) + bad + rec(3, {}), kDescs, '2');
    // Record 1 gives 3 because more bytes follow it. Record 3 is well formed but is not reached:
    // the reader does not skip over the bad one.
    EXPECT_EQ(drfx::read_all(h.fp), "3:1 0/0");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(drfx::read_all(h.fp), "0/0");
    char buf[8];
    long len = 0;
    EXPECT_FALSE(get123sfld(h.fp, buf, sizeof buf, &len));
    EXPECT_EQ(h.close(), 1);
}

TEST(SubfieldReader, ValuesLabelsAndFormats)
{
    // The explicit length keeps the four NUL bytes; built from the literal alone, the string would
    // be empty.
    std::string bins("\x00\x00\x00\x00", 4);
    drfx::HandFile h("desc.ddf",
                     rec(1, {f("ATTR", fld({"a", "", "c"})), f("BINS", bins + "\xff\xff\xff\xfe" + F),
                             f("ARRY", "2" + U + "1" + U + "1" + U + "7" + F), f("RAWT", fld({"z"}))}),
                     kDescs, '3'); // level 3: fields in any order
    // What each read must deliver, in file order. B(32) takes four bytes by count, so zero bytes
    // are data and do not end the value. An array's number and extents come with empty bytes and
    // fixed descriptions in place of labels.
    struct Want {
        const char *tag;
        int status;
        std::string bytes;
        const char *descr;
        const char *frmt;
    } want[] = {
        {"0001", 2, "1", "", ""},
        {"ATTR", 6, "a", "P", "A"},
        {"ATTR", 1, "", "Q", "A"},
        {"ATTR", 5, "c", "R", "A"},
        {"BINS", 6, bins, "", "B(32)"},
        {"BINS", 5, "\xff\xff\xff\xfe", "", "B(32)"},
        {"ARRY", 6, "", "NUMBER OF DIMENSIONS", "I"},
        {"ARRY", 1, "", "DIMENSION LENGTH", "I"},
        {"ARRY", 1, "", "DIMENSION LENGTH", "I"},
        {"ARRY", 5, "7", "", "I(1)"},
        {"RAWT", 4, "z", "", ""},
    };
    for (const Want &w : want) {
        drfx::Sub s = drfx::read_sub(h.fp);
        // Stops at the first failed read, since the rows after it would be compared with the wrong
        // values.
        ASSERT_EQ(s.result, 1) << w.tag;
        EXPECT_EQ(s.tag, w.tag);
        EXPECT_EQ(s.leadid, 'D');
        EXPECT_EQ(s.status, w.status) << w.tag;
        EXPECT_EQ(s.bytes, w.bytes) << w.tag;
        EXPECT_EQ(s.descr, w.descr) << w.tag;
        EXPECT_EQ(s.frmt, w.frmt) << w.tag;
    }
}

TEST(SubfieldReader, CartesianLabelsAndFormatTexts)
{
    // A '*' joins two label lists into a table, and the formats are used in turn along its values.
    // HOLE's first row label is empty, which must not shift the labels after it.
    std::vector<drfx::FieldDesc> descs = {
        {"0001", "0100", "", "", {}},
        {"GRID", "2600", "p1!p2*q1!q2", "(I(2),R(,),B(12),B)", {}},
        {"HOLE", "2600", "!b*q", "(A)", {}},
    };
    // The pieces are joined with + because a hex escape takes all hex digits that follow: "\xc0"
    // and "18" in one literal would be a single escape. The comma ends R(,) and is not part of the
    // value 3.5.
    drfx::HandFile h("cart.ddf",
                     rec(1, {f("GRID", "12" + std::string("3.5,") + "\xab\xc0" + "18\x5a" + F),
                             f("HOLE", fld({"u", "v"}))}),
                     descs, '2');
    // The left list varies fastest: p1!q1, p2!q1, then p1!q2. An empty row label keeps its
    // separator, as in "!q". The first entry of each table belongs to 0001, which has neither
    // label nor format.
    const char *labels[] = {"", "p1!q1", "p2!q1", "p1!q2", "p2!q2", "!q", "b!q"};
    const char *formats[] = {"", "I(2)", "R(,)", "B(12)", "B", "A", "A"};
    // B(12) is delivered in whole bytes, 12 bits taking two. B without a width keeps its leading
    // digits "18" in the delivered bytes.
    const std::string bytes[] = {"1", "12", "3.5", "\xab\xc0", "18\x5a", "u", "v"};
    for (int k = 0; k < 7; ++k) {
        drfx::Sub s = drfx::read_sub(h.fp);
        ASSERT_EQ(s.result, 1) << k;
        EXPECT_EQ(s.descr, labels[k]) << k;
        EXPECT_EQ(s.frmt, formats[k]) << k;
        EXPECT_EQ(s.bytes, bytes[k]) << k;
    }
}

TEST(SubfieldReader, SmallBuffersReportTheFullLengthAndRefetch)
{
    drfx::HandFile h("small.ddf", rec(1, {f("ONEV", fld({"abcdefgh"}))}), kDescs, '2');
    char tag[F123_TAGSZ], lead, buf[4];
    long len = 0;
    int status = 0;
    // The first read takes 0001, so that the second has ONEV's value on hand.
    ASSERT_TRUE(rd123sfld(h.fp, tag, &lead, buf, sizeof buf, &len, &status));
    ASSERT_TRUE(rd123sfld(h.fp, tag, &lead, buf, sizeof buf, &len, &status));
    // The length is that of the whole value, not of what was copied: four bytes of buffer hold
    // "abc" and a NUL, yet 8 is reported, which tells the caller how much room to bring.
    EXPECT_EQ(len, 8);
    EXPECT_STREQ(buf, "abc");
    char big[16];
    long len2 = 0;
    // Fetches the value on hand again without moving on, so a caller can retry with a larger
    // buffer.
    ASSERT_TRUE(get123sfld(h.fp, big, sizeof big, &len2));
    EXPECT_EQ(len2, 8);
    EXPECT_STREQ(big, "abcdefgh");
    EXPECT_EQ(status, STAT_EOF);
    // No buffer at all still reports the length.
    ASSERT_TRUE(get123sfld(h.fp, nullptr, 0, &len2));
    EXPECT_EQ(len2, 8);

    // The description check refuses texts that do not fit, and a tag that
    // is not the one just delivered.
    char descr[2], frmt[F123_FMTSZ];
    char d8[8];
    EXPECT_TRUE(chk123sfld(h.fp, "ONEV", d8, sizeof d8, frmt, sizeof frmt));
    EXPECT_STREQ(d8, "X");
    // One byte has room for the NUL only, while the label "X" needs two. The same holds for the
    // format "A" in the next call.
    EXPECT_FALSE(chk123sfld(h.fp, "ONEV", descr, 1, frmt, sizeof frmt));
    EXPECT_FALSE(chk123sfld(h.fp, "ONEV", d8, sizeof d8, frmt, 1));
    // ATTR is described but was not the field just read; NONE is not in the description at all.
    EXPECT_FALSE(chk123sfld(h.fp, "ATTR", d8, sizeof d8, frmt, sizeof frmt));
    EXPECT_FALSE(chk123sfld(h.fp, "NONE", d8, sizeof d8, frmt, sizeof frmt));
}

// After a whole field was read there is no subfield to describe: the check
// refuses instead of describing the field with another field's labels.
TEST(SubfieldReader, CheckAfterAWholeFieldRead)
{
    drfx::HandFile h("whole.ddf",
                     rec(1, {f("ONEV", fld({"x"})), f("ATTR", fld({"a", "b", "c"}))}) +
                         rec(2, {f("ATTR", fld({"d", "e", "f"}))}),
                     kDescs, '2');
    EXPECT_EQ(drfx::read_sub(h.fp).descr, "");  // 0001
    EXPECT_EQ(drfx::read_sub(h.fp).descr, "X"); // ONEV
    char tag[F123_TAGSZ], lead, buf[64], descr[64], frmt[F123_FMTSZ];
    long len = 0;
    int status = 0;
    ASSERT_TRUE(rd123fld(h.fp, tag, &lead, buf, sizeof buf, &len, &status));
    EXPECT_STREQ(tag, "ATTR");
    // The tag is the right one here, so the refusal comes from there being no subfield on hand and
    // not from a tag that differs.
    EXPECT_FALSE(chk123sfld(h.fp, tag, descr, sizeof descr, frmt, sizeof frmt));
    EXPECT_STREQ(descr, "");
    // A whole-field read that loads the next record leaves nothing on hand.
    ASSERT_TRUE(rd123fld(h.fp, tag, &lead, buf, sizeof buf, &len, &status));
    EXPECT_STREQ(tag, "0001");
    EXPECT_FALSE(chk123sfld(h.fp, tag, descr, sizeof descr, frmt, sizeof frmt));
    long again = 0;
    EXPECT_FALSE(get123sfld(h.fp, buf, sizeof buf, &again));
    // The subfield reader goes on with the field after the one read whole.
    drfx::Sub s = drfx::read_sub(h.fp);
    // The whole-field read took record 2's 0001, so ATTR is next, and its labels start again at P.
    EXPECT_EQ(s.tag, "ATTR");
    EXPECT_EQ(s.bytes, "d");
    EXPECT_EQ(s.descr, "P");

    // Also into a field without labels, where no label list could tell.
    drfx::HandFile g("whole2.ddf", rec(1, {f("ONEV", fld({"x"})), f("RAWT", fld({"z"}))}), kDescs, '2');
    drfx::read_sub(g.fp);
    EXPECT_EQ(drfx::read_sub(g.fp).descr, "X");
    ASSERT_TRUE(rd123fld(g.fp, tag, &lead, buf, sizeof buf, &len, &status));
    EXPECT_STREQ(tag, "RAWT");
    EXPECT_FALSE(chk123sfld(g.fp, tag, descr, sizeof descr, frmt, sizeof frmt));
    EXPECT_FALSE(get123sfld(g.fp, buf, sizeof buf, &again));
}

// With the descriptive record read by the loader; a read before it fails
// without spoiling the file.
TEST(SubfieldReader, ReadBeforeTheDescriptiveRecordFailsHarmlessly)
{
    std::vector<ddfb::Field> ddr{{"0000", "0000;&FILE" + F}, ddfb::ddr_0001(),
                                 {"ATTR", ddfb::desc("1600;&", "ATTRIBUTES", "P!Q", "(A(2),I(3))")}};
    // The data has no separator: A(2) and I(3) cut "ab123" into "ab" and "123" by width alone.
    std::string bytes = record(ddfb::ddr_leader('2'), ddr) + rec(1, {f("ATTR", "ab123" + F)});
    std::string path = drfx::put_file("ddr.ddf", bytes);
    FILE *fp = nullptr;
    long lvl = 0;
    char ice[2], ccs[4];
    ASSERT_TRUE(beg123file(path.c_str(), 'r', &lvl, ice, ccs, &fp));
    drfx::Sub early = drfx::read_sub(fp);
    EXPECT_EQ(early.result, 0);
    EXPECT_EQ(early.status, STAT_FAIL);
    long len = 0;
    int status = 0;
    // The length is asked for first so that the buffer can hold the whole descriptive record,
    // which has to be read before any data record.
    ASSERT_TRUE(get123ddlen(fp, &len));
    std::vector<char> text(static_cast<size_t>(len) + 1);
    ASSERT_TRUE(rd123ddrec(fp, text.data(), static_cast<long>(text.size()), &status));
    drfx::Sub s0 = drfx::read_sub(fp);
    drfx::Sub s1 = drfx::read_sub(fp);
    drfx::Sub s2 = drfx::read_sub(fp);
    EXPECT_EQ(s0.status, STAT_BEG_REC);
    EXPECT_EQ(s1.bytes, "ab");
    EXPECT_EQ(s1.descr, "P");
    EXPECT_EQ(s1.frmt, "A(2)");
    EXPECT_EQ(s1.status, STAT_BEG_FLD);
    EXPECT_EQ(s2.bytes, "123");
    EXPECT_EQ(s2.descr, "Q");
    EXPECT_EQ(s2.frmt, "I(3)");
    EXPECT_EQ(s2.status, STAT_EOF);
    EXPECT_TRUE(end123file(&fp));
}

TEST(SubfieldReader, UnknownStreamAndMissingDescription)
{
    char tag[F123_TAGSZ], lead, buf[8];
    // Start values that a failing call must leave alone. This differs from a refetch on a known
    // stream, where a failure sets the length to 0.
    long len = 5;
    int status = 9;
    // An ordinary open stream that beg123file did not set up, so the library knows nothing of it;
    // the test closes it itself.
    FILE *other = std::tmpfile();
    EXPECT_FALSE(rd123sfld(other, tag, &lead, buf, sizeof buf, &len, &status));
    EXPECT_EQ(status, 9); // out-arguments untouched
    EXPECT_EQ(len, 5);
    char d[8], fm[8];
    EXPECT_FALSE(chk123sfld(other, "0001", d, sizeof d, fm, sizeof fm));
    std::fclose(other);

    // A record field whose tag the description lacks fails the load.
    drfx::HandFile h("nodesc.ddf", rec(1, {f("ZZZZ", fld({"x"}))}), kDescs, '3');
    // Not even the identifier comes out: the tags are checked when the record is loaded. EMPT
    // above differs, as its record loads and fails only when that field is reached.
    EXPECT_EQ(drfx::read_all(h.fp), "0/0");
}

} // namespace
