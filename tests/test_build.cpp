// Building files from values: mk123ddrec makes the DDR a fixture builder
// would make from the same descriptions, add123sfld encodes each value by
// its format (padding, delimiters, packed bit strings, self-measuring bit
// strings) so that the reader gives back what was added, and the example
// program ddfmake writes a module that vantaro browses to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "runbin.h"
#include "base/mem123.h"
#include "writer_fixtures.h"

namespace fs = std::filesystem;

namespace {

using ddfb::FT;
using ddfb::UT;
// The terminators are held as one-character strings because adding a plain char to a string
// literal would move the literal's pointer instead of appending the byte.
const std::string FTs(1, FT);
const std::string UTs(1, UT);

// Taking ints lets the cases write values above 0x7F without a cast. The string is built by
// appending, so a zero byte counts like any other: bytes({0, 0x37, 0x1d, 0x60}) has length 4,
// where a C string literal passed to std::string would end at the first byte.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// Unlike wrfx::open_w, this one also lets a test choose the code extension indicator and the
// character set. The level and both texts are handed over in local variables; ccs is cut to three
// characters and a NUL by the size of c. A null return means there is nothing left for the caller
// to close.
FILE *open_w(const std::string &path, long level = 2, char ice = ' ', const char *ccs = "   ")
{
    FILE *fp = nullptr;
    char i[2] = {ice, 0};
    char c[4];
    std::snprintf(c, sizeof c, "%s", ccs);
    if (!beg123file(path.c_str(), 'w', &level, i, c, &fp)) {
        if (fp != nullptr) end123file(&fp); // listed, but without its leader
        return nullptr;
    }
    return fp;
}

// Every subfield of a file: "TAG LABEL FORMAT value" (value shown with
// wrfx::show); the last line says how the walk ended. The values alone go
// to *raw when it is given.
std::vector<std::string> values_of(const std::string &path, std::vector<std::string> *raw = nullptr)
{
    // The walk goes open, DDR, then one subfield per turn. A failure before the first subfield
    // gives a single line in place of the list, so a comparison with expected values shows where
    // it stopped. The file is closed on every path once it was opened.
    std::vector<std::string> out;
    FILE *fp = wrfx::open_r(path);
    if (fp == nullptr) return {"OPEN FAILED"};
    long len = 0;
    int status = 0;
    std::vector<char> ddr;
    // When the length cannot be had, ddr stays empty, and the next condition stops there before
    // anything is read into it.
    if (get123ddlen(fp, &len)) ddr.resize(static_cast<size_t>(len) + 1);
    if (ddr.empty() || !rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), &status)) {
        end123file(&fp);
        return {"DDR FAILED"};
    }
    std::vector<char> buf(GLB_STR_SIZE + 1);
    char descr[4096], frmt[F123_FMTSZ], tag[F123_TAGSZ], id = 0;
    for (;;) {
        // A value whose reported length does not fit the buffer ends the walk as well, since
        // building the string below from len bytes would read past the buffer.
        if (!rd123sfld(fp, tag, &id, buf.data(), static_cast<long>(buf.size()), &len, &status) ||
            len >= static_cast<long>(buf.size())) {
            out.push_back(status == STAT_EOF ? "EOF" : "FAILED");
            break;
        }
        // Without a label and format both texts are made empty, but their separating blanks stay
        // in the line. The value 1 of field 0001 therefore shows as "0001", three blanks and "1",
        // which is the form the expected lists use.
        if (!chk123sfld(fp, tag, descr, sizeof descr, frmt, sizeof frmt)) descr[0] = frmt[0] = '\0';
        std::string v(buf.data(), static_cast<size_t>(len));
        out.push_back(std::string(tag) + " " + descr + " " + frmt + " " + wrfx::show(v));
        if (raw != nullptr) raw->push_back(v);
        // The last value of a file can arrive together with STAT_EOF, so the status is looked at
        // only after the value was stored. Testing it first would lose that value.
        if (status == STAT_EOF) {
            out.push_back("EOF");
            break;
        }
    }
    end123file(&fp);
    return out;
}

// The bytes of every field of the first data record, read back whole.
std::vector<std::string> fields_of(const std::string &path)
{
    std::vector<std::string> out;
    FILE *fp = wrfx::open_r(path);
    if (fp == nullptr) return out;
    long len = 0;
    int status = 0;
    std::vector<char> ddr;
    if (get123ddlen(fp, &len)) ddr.resize(static_cast<size_t>(len) + 1);
    // The order of this condition matters: the DDR has to be read before any field, and cur_fm is
    // used in the body only after get123level has accepted this handle.
    if (!ddr.empty() && rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), &status) && get123level(fp)) {
        cur_fm->compress = 1; // bit strings packed, as the file holds them
        std::vector<char> buf(4096);
        char tag[F123_TAGSZ], id = 0;
        while (rd123fld(fp, tag, &id, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            // The read reports the full length even when the buffer was too small. The buffer is
            // then enlarged to that length plus one and the same field is fetched again with
            // get123fld, without moving on to the next. It keeps its new size for the fields that
            // follow.
            if (len >= static_cast<long>(buf.size())) {
                buf.resize(static_cast<size_t>(len) + 1);
                if (!get123fld(fp, buf.data(), static_cast<long>(buf.size()), &len)) break;
            }
            out.push_back(wrfx::show(std::string(buf.data(), static_cast<size_t>(len))));
            // Leaving at the end of the record limits the result to the first one. The field was
            // already stored above, so the record's last field is included; STAT_EOF covers a file
            // whose only record ends with it.
            if (status == STAT_END_REC || status == STAT_EOF) break;
        }
    }
    end123file(&fp);
    return out;
}

TEST(BuildDdr, IsTheDdrOfItsDescriptions)
{
    // The DDR made from descriptions is byte for byte the one the fixture
    // builder makes from the same texts: leader values from the open, field
    // 0000 from the title and tag pairs, the smallest directory entries.
    struct Case {
        const char *what;
        long level;
        char ice;
        const char *ccs;
    } cases[] = {{"level 2", 2, ' ', "   "}, {"level 3, code extension, character set", 3, 'E', " ! "}};
    // Field 0000 is missing here on purpose: mk123ddrec makes it from the title and the tag pairs,
    // and refuses it as a description. A null label or format means that the part is absent, and
    // the cases cover both absent, one absent and none absent.
    const ds descs[] = {
        {"0001", "0100;&", "DDF RECORD IDENTIFIER", nullptr, nullptr},
        {"LE01", "1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))"},
        {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
        {"ELEM", "0000;&", "ELEMENTARY", nullptr, "(A)"},
        {"NOLB", "1600;&", "NO LABELS", nullptr, "(A(4),I(3))"},
    };
    for (const Case &c : cases) {
        ddfb::Scratch dir("build");
        FILE *fp = open_w(dir / "D.DDF", c.level, c.ice, c.ccs);
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(mk123ddrec(fp, "TITLE OF THE FILE", "0001LE01LE01SADR", descs, 5), 1) << c.what;
        ASSERT_EQ(end123file(&fp), 1);
        // The expected fields are spelled out in file form. In field 0000 the title and the tag
        // pairs are parted by a unit terminator; the pairs are plain text of two four-character
        // tags each, so "0001LE01LE01SADR" holds 0001 with LE01 and LE01 with SADR.
        const std::vector<ddfb::Field> want = {
            {"0000", "0000;&TITLE OF THE FILE" + UTs + "0001LE01LE01SADR" + FTs},
            {"0001", "0100;&DDF RECORD IDENTIFIER" + FTs},
            {"LE01", ddfb::desc("1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))")},
            {"SADR", ddfb::desc("2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))")},
            {"ELEM", "0000;&ELEMENTARY" + UTs + "(A)" + FTs},
            // Formats without labels keep their place after an empty label part.
            {"NOLB", "1600;&NO LABELS" + UTs + UTs + "(A(4),I(3))" + FTs},
        };
        // Both sides go through wrfx::show so that a mismatch prints its terminators readably. The
        // level is turned into its digit for the leader, 2 giving '2'.
        EXPECT_EQ(wrfx::show(ddfb::read_file(dir / "D.DDF")),
                  wrfx::show(ddfb::record(ddfb::ddr_leader(static_cast<char>('0' + c.level), c.ice, c.ccs), want)))
            << c.what;
    }
}

TEST(BuildDdr, RefusesDescriptionsItCannotWrite)
{
    // A valid identifier field comes first in all cases but the last, so that the description
    // after it is the sole cause of the refusal. It is also the DDR used to show that the file is
    // still usable afterwards.
    const ds good = {"0001", "0100;&", "DDF RECORD IDENTIFIER", nullptr, nullptr};
    struct Case {
        const char *what;
        std::vector<ds> descs;
        // The reason tells two kinds of refusal apart: F123_E_ARG for a description that is
        // malformed in itself, such as the tag LINE5 beside the four-character 0001, and
        // F123_E_DDR for a well-formed one that cannot stand first.
        int reason;
    } cases[] = {
        {"tags of two lengths", {good, {"LINE5", "1600;&", "LINE", "A", "(A)"}}, F123_E_ARG},
        {"field controls of five characters", {good, {"LINE", "1600;", "LINE", "A", "(A)"}}, F123_E_ARG},
        {"field 0000 among the descriptions", {good, {"0000", "0000;&", "TITLE", nullptr, nullptr}}, F123_E_ARG},
        {"a missing tag", {good, {nullptr, "1600;&", "LINE", "A", "(A)"}}, F123_E_ARG},
        {"the first field is no record identifier", {{"LINE", "1600;&", "LINE", "A", "(A)"}}, F123_E_DDR},
    };
    for (const Case &c : cases) {
        ddfb::Scratch dir("build");
        FILE *fp = open_w(dir / "D.DDF");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(mk123ddrec(fp, "T", nullptr, c.descs.data(), static_cast<long>(c.descs.size())), 0) << c.what;
        EXPECT_EQ(err123code(fp), c.reason) << c.what << ": " << err123text(err123code(fp));
        // A refused DDR leaves the file without one: a good one may follow.
        EXPECT_EQ(mk123ddrec(fp, "T", nullptr, &good, 1), 1) << c.what;
        // The same call that has just succeeded must now be refused, because the file has its DDR;
        // the reason is no longer about the descriptions. The close below must still succeed after
        // this refusal.
        EXPECT_EQ(mk123ddrec(fp, "T", nullptr, &good, 1), 0) << c.what;
        EXPECT_EQ(err123code(fp), F123_E_HASDDR);
        EXPECT_EQ(end123file(&fp), 1);
    }
}

TEST(AddValues, EncodedByTheirFormats)
{
    struct Case {
        const char *what;
        const char *labels;
        const char *formats;
        // One entry per add123sfld call, in order. Bit strings are given from the top bit of their
        // first byte, with the unused low bits zero: the 12 bits BCD are passed as the bytes BC
        // D0.
        std::vector<std::string> values;
        // Worked for the first case: LE01 fills its 4 places, 1 becomes five blanks and a 1 under
        // I(6), LE fills 2, and ab gets three blanks under A(5), 17 bytes before the terminator.
        // In the packed case the 4 bits A, the 12 bits BCD and the 8 bits EF join to the bytes AB
        // CD EF, with no padding between the values.
        std::string field; // the field as written
    } cases[] = {
        {"fixed widths: numbers to the right, text to the left",
         "MODN!RCID!OBRP!NAME",
         "(A(4),I(6),A(2),A(5))",
         {"LE01", "1", "LE", "ab"},
         "LE01     1LEab   " + FTs},
        {"delimited text, the last without a delimiter",
         "NAME!CLASS",
         "(A,A)",
         {"MILL CREEK", "STREAM"},
         "MILL CREEK" + UTs + "STREAM" + FTs},
        {"an empty delimited value", "A!B!C", "(A,A,A)", {"", "x", "y"}, UTs + "x" + UTs + "y" + FTs},
        {"a delimiter of its own", "A!B", "(A(,),A)", {"a", "b"}, "a,b" + FTs},
        {"a delimited value before a fixed one",
         "N!T!R",
         "(I(3),A,R(5))",
         {"7", "text", "1.5"},
         "  7text" + UTs + "  1.5" + FTs},
        {"a scaled number to the right of its width", "S", "(S(6))", {"1.5"}, "   1.5" + FTs},
        {"binary values in rows",
         "*X!Y",
         "((2B(32)))",
         {bytes({0xff, 0xe8, 0xce, 0x80}), bytes({0, 0x37, 0x1d, 0x60}), bytes({1, 2, 3, 4}), bytes({5, 6, 7, 8})},
         bytes({0xff, 0xe8, 0xce, 0x80, 0, 0x37, 0x1d, 0x60, 1, 2, 3, 4, 5, 6, 7, 8}) + FTs},
        {"bit strings packed behind each other",
         "P!Q!R",
         "(B(4),B(12),B(8))",
         {bytes({0xA0}), bytes({0xBC, 0xD0}), bytes({0xEF})},
         bytes({0xAB, 0xCD, 0xEF}) + FTs},
        {"a partly filled last byte", "P", "(B(4))", {bytes({0xA0})}, bytes({0xA0}) + FTs},
        {"a delimited value, then packed bits after its delimiter",
         "T!P",
         "(A,B(4))",
         {"x", bytes({0xA0})},
         "x" + UTs + bytes({0xA0}) + FTs},
        {"bits, then text on a byte boundary", "P!T", "(B(4),A(2))", {bytes({0xF0}), "xy"}, bytes({0xF0}) + "xy" + FTs},
        {"a self-measuring bit string",
         "NAME!BITS",
         "(A,B)",
         {"x", "216" + bytes({0x12, 0x34})},
         "x" + UTs + "216" + bytes({0x12, 0x34}) + FTs},
        {"rows of one format", "*K!V", "(A(1),I(2))", {"a", "1", "b", "22"}, "a 1b22" + FTs},
        {"the longest value the reader takes back", "A!B", "(A,A)", {std::string(GLB_STR_SIZE - 2, 'x'), "y"},
         std::string(GLB_STR_SIZE - 2, 'x') + UTs + "y" + FTs},
    };
    for (const Case &c : cases) {
        ddfb::Scratch dir("build");
        FILE *fp = open_w(dir / "V.DDF");
        ASSERT_NE(fp, nullptr);
        // Labels that begin with '*' describe rows that repeat, so those cases get the array field
        // controls 2600;& and the others 1600;&. The controls must agree with the labels, or the
        // case would test another kind of field than its name says.
        const ds descs[] = {{"0001", "0100;&", "RECORD ID", nullptr, nullptr},
                            {"TEST", c.labels[0] == '*' ? "2600;&" : "1600;&", "TEST", c.labels, c.formats}};
        ASSERT_EQ(mk123ddrec(fp, "", nullptr, descs, 2), 1) << c.what;
        // Each record needs its identifier field first. The length -1 lets the text's own NUL end
        // it; the case values below pass their size instead, because binary ones may contain zero
        // bytes.
        ASSERT_EQ(add123sfld(fp, "0001", "1", -1), 1);
        for (const std::string &v : c.values)
            EXPECT_EQ(add123sfld(fp, "TEST", v.data(), static_cast<long>(v.size())), 1)
                << c.what << ": " << err123text(err123code(fp));
        ASSERT_EQ(end123file(&fp), 1) << c.what << ": " << err123text(err123code(nullptr));
        // This comparison checks the bytes in the file: fields_of asks for packed bit strings, so
        // padding and delimiters are seen as written. The subfield comparison further down checks
        // the values and would not notice, for instance, a wrong delimiter that the reader skips.
        EXPECT_EQ(fields_of(dir / "V.DDF"), (std::vector<std::string>{"1" + wrfx::show(FTs), wrfx::show(c.field)}))
            << c.what;
        // Read back by subfield, every value is the one added (fixed widths
        // with their padding, bit strings as the bytes given).
        std::vector<std::string> raw;
        std::vector<std::string> read = values_of(dir / "V.DDF", &raw);
        ASSERT_EQ(read.back(), "EOF") << c.what;
        // The one extra value is the record identifier, which is why the loop below compares raw[i
        // + 1] with value i.
        ASSERT_EQ(raw.size(), c.values.size() + 1) << c.what;
        for (size_t i = 0; i < c.values.size(); ++i) {
            std::string got = raw[i + 1];
            // Fixed widths come back with the blanks that padded them.
            size_t a = got.find_first_not_of(' '), b = got.find_last_not_of(' ');
            // Blanks are taken off both ends, as numbers are padded on the left and text on the
            // right: "     1" is compared as "1". A value that itself holds a blank, such as MILL
            // CREEK, is compared untouched. A result of nothing but blanks, or an empty one,
            // becomes the empty string.
            if (c.values[i].find(' ') == std::string::npos)
                got = a == std::string::npos ? "" : got.substr(a, b - a + 1);
            EXPECT_EQ(wrfx::show(got), wrfx::show(c.values[i])) << c.what << ": value " << i;
        }
    }
}

TEST(AddValues, FieldsCloseByTagAndByRecord)
{
    // A value for another tag closes the open field; the same tag again
    // after end123fld opens a second field; ending the record closes the
    // last. Records under leader reuse take their identifier from the first
    // field added whole.
    ddfb::Scratch dir("build");
    FILE *fp = open_w(dir / "F.DDF");
    ASSERT_NE(fp, nullptr);
    const ds descs[] = {{"0001", "0100;&", "RECORD ID", nullptr, nullptr}, {"NAME", "1600;&", "NAMES", "NAME", "(A)"}};
    ASSERT_EQ(mk123ddrec(fp, "", nullptr, descs, 2), 1);
    for (int r = 1; r <= 2; ++r) {
        std::string id = std::to_string(r);
        ASSERT_EQ(add123sfld(fp, "0001", id.c_str(), -1), 1);
        ASSERT_EQ(add123sfld(fp, "NAME", "first", -1), 1);
        // Without this call "second" would be added to the NAME field that is still open, and the
        // record would hold one NAME field, not two. The change from 0001 to NAME above needs no
        // such call.
        ASSERT_EQ(end123fld(fp), 1);
        ASSERT_EQ(add123sfld(fp, "NAME", "second", -1), 1);
        ASSERT_EQ(end123rec(fp), 1);
    }
    ASSERT_EQ(end123file(&fp), 1);
    // Field boundaries do not show in this list; what it proves is that no value is lost or
    // doubled when fields close by a new tag, by end123fld or by the end of the record, in the
    // first record and in the next.
    EXPECT_EQ(values_of(dir / "F.DDF"),
              (std::vector<std::string>{"0001   1", "NAME NAME A first", "NAME NAME A second", "0001   2",
                                        "NAME NAME A first", "NAME NAME A second", "EOF"}));
}

TEST(AddValues, RefusedWhereTheyWouldNotReadBack)
{
    // A value the reader would not give back as added is refused when it is
    // added, or, where only the whole field shows it, the field is refused
    // when it closes: its values are dropped, and the record goes on
    // without them. The fields accepted here read back value for value.
    const int AT_CLOSE = -1, NONE = -2;
    struct Case {
        const char *what;
        // The level belongs to the case because it decides how the reader takes a field: at level
        // 1 a field is read as one value, so a second value is refused even where the format has
        // two.
        long level;
        ds field;
        std::vector<std::string> values;
        // A value refused when added must be the last of its case. The values expected back are
        // the first ones of the list, as many as were accepted, and a refused value in the middle
        // would shift them.
        int refused;              // the value refused when added, AT_CLOSE or NONE
        // A B(11) fills one byte and the top 3 bits of the next, hence 0xE0; a B(4) fills the top
        // 4 bits, hence 0xF0. The same sums explain the refusals at the close: one B(11) leaves 5
        // spare bits, so a second would need 6 from beyond the field's data, while one B(4) leaves
        // exactly 4, which would pass for a second value.
        int last_bits = 0xFF;     // the bits of a value's last byte that it holds
    } cases[] = {
        {"a NUL byte in a fixed-width text", 2, {"TEST", "1600;&", "T", "X", "(I(6))"}, {std::string("a\0b", 3)}, 0},
        {"a NUL byte at the end of a fixed width", 3, {"TEST", "2600;&", "T", "*X", "(A(2))"},
         {"ab", std::string("c\0", 2)}, 1},
        {"level 1: a second value of a field read as one", 1, {"TEST", "", "T", "A!B", "(A,A)"}, {"x", "7"}, 1},
        {"level 1: field 0001 is read as one value too", 1, {"0001", "", "ID", "A!B", "(A,I)"}, {"ENT", "'"}, 1},
        {"level 1: one value of a field read as one", 1, {"TEST", "", "T", nullptr, nullptr}, {"x" + UTs + "y"}, 0},
        {"level 1: one value", 1, {"TEST", "", "T", nullptr, nullptr}, {"one value"}, NONE},
        {"a tag the reader takes as the user augmented description's", 2, {"0002", "1600;&", "T", "A!B", "(A,A)"},
         {"A", ")"}, 1},
        {"bit strings beyond the labels of one row", 3, {"TEST", "1600;&", "T", "X!Y", "(B(2))"},
         {bytes({0x40}), bytes({0x80}), bytes({0xC0})}, AT_CLOSE},
        {"one B(11) of a row of two: the second would read through the terminator", 2,
         {"TEST", "2600;&", "T", "*X!Y", "(2B(11))"}, {bytes({0x12, 0x20})}, AT_CLOSE, 0xE0},
        {"one B(4) of a row of two: the unused bits would read as the second", 2,
         {"TEST", "2600;&", "T", "*X!Y", "(2B(4))"}, {bytes({0xA0})}, AT_CLOSE, 0xF0},
        {"a B(12) that leaves its row of four open", 2, {"TEST", "1600;&", "T", "A!B!C!D", "(4B(12))"}, {"23"},
         AT_CLOSE},
        {"two B(11) fill their row", 2, {"TEST", "2600;&", "T", "*X!Y", "(2B(11))"},
         {bytes({0x12, 0x20}), bytes({0xFF, 0xE0})}, NONE, 0xE0},
        {"two B(4) fill their row", 2, {"TEST", "2600;&", "T", "*X!Y", "(2B(4))"}, {bytes({0xA0}), bytes({0x50})},
         NONE, 0xF0},
    };
    for (const Case &c : cases) {
        ddfb::Scratch dir("build");
        FILE *fp = open_w(dir / "R.DDF", c.level);
        ASSERT_NE(fp, nullptr);
        // When the field under test is 0001 itself, its own description and values serve as the
        // record identifier, and the usual ones are left out, since two descriptions for one tag
        // would clash with the case.
        const bool own_id = std::string(c.field.tag) == "0001";
        std::vector<ds> descs;
        // The identifier has to be the first description; mk123ddrec refuses a DDR that starts
        // with another field.
        if (!own_id) descs.push_back({"0001", "0100;&", "RECORD ID", nullptr, nullptr});
        descs.push_back(c.field);
        ASSERT_EQ(mk123ddrec(fp, "", nullptr, descs.data(), static_cast<long>(descs.size())), 1) << c.what;
        if (!own_id) {
            ASSERT_EQ(add123sfld(fp, "0001", "1", -1), 1) << c.what;
        }
        // Counts the values that should be found in the file. It is set back to 0 when the whole
        // field is refused.
        size_t kept = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const std::string &v = c.values[i];
            int ok = add123sfld(fp, c.field.tag, v.data(), static_cast<long>(v.size()));
            // A refusal must concern this value alone: those accepted before it stay in the open
            // field, and the close below must still succeed for them.
            if (static_cast<int>(i) == c.refused) {
                EXPECT_EQ(ok, 0) << c.what;
                EXPECT_EQ(err123code(fp), F123_E_VALUE) << c.what << ": " << err123text(err123code(fp));
            } else {
                EXPECT_EQ(ok, 1) << c.what << ": value " << i << ": " << err123text(err123code(fp));
                if (ok) ++kept;
            }
        }
        // In these cases each value was fine by itself, and only the closed field shows that a row
        // is left unfilled or overrun. The refusal drops the field with all its values but leaves
        // the record open, so end123rec and the close must still work.
        if (c.refused == AT_CLOSE) {
            EXPECT_EQ(end123fld(fp), 0) << c.what;
            EXPECT_EQ(err123code(fp), F123_E_VALUE) << c.what << ": " << err123text(err123code(fp));
            kept = 0;
        } else if (kept > 0) {
            EXPECT_EQ(end123fld(fp), 1) << c.what << ": " << err123text(err123code(fp));
        }
        if (own_id && kept == 0) {
            ASSERT_EQ(add123sfld(fp, "0001", "1", -1), 1) << c.what;
        }
        EXPECT_EQ(end123rec(fp), 1) << c.what << ": " << err123text(err123code(fp));
        ASSERT_EQ(end123file(&fp), 1) << c.what;
        // What was accepted reads back as added; nothing else is there.
        std::vector<std::string> raw;
        std::vector<std::string> read = values_of(dir / "R.DDF", &raw);
        EXPECT_EQ(read.back(), "EOF") << c.what;
        std::vector<std::string> want;
        // Mirrors the two places above where the identifier "1" is added, so the expected list
        // starts with it exactly when it was written.
        if (!own_id || kept == 0) want.push_back("1");
        for (size_t i = 0; i < kept; ++i) want.push_back(c.values[i]);
        EXPECT_EQ(raw.size(), want.size()) << c.what;
        // The loop is bounded by both sizes, so a missing or surplus value is reported by the
        // check above and does not lead to an access past the end.
        for (size_t i = 0; i < want.size() && i < raw.size(); ++i) {
            std::string got = raw[i];
            // bit strings without the bits beyond their width
            if (i > 0 && !got.empty()) got.back() = static_cast<char>(got.back() & c.last_bits);
            EXPECT_EQ(wrfx::show(got), wrfx::show(want[i])) << c.what << ": value " << i;
        }
    }
}

// A small file built from values with the Nth allocation failing (once, and
// from N on): the operation that meets the failure returns 0 with the reason
// F123_E_NOMEM, the close still succeeds (at the latest when tried again
// without failures), nothing leaks, and a run without a failure writes the
// bytes of the reference.
TEST(AddValues, AllocationFailuresFailCleanly)
{
    ddfb::Scratch dir("buildalloc");
    const std::string path = dir / "A.DDF";
    const ds descs[] = {{"0001", "0100;&", "RECORD ID", nullptr, nullptr},
                        {"LINE", "1600;&", "LINE", "MODN!RCID", "(A(4),I(6))"},
                        {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
                        {"NAME", "1600;&", "NAMES", "NAME!CLASS", "(A,A)"}};
    // 1 when every call succeeded; the file is closed in any case.
    auto build = [&]() {
        FILE *fp = open_w(path);
        // A failed open counts as a failed run. There is nothing to close here, because open_w has
        // already ended a file that was listed.
        if (fp == nullptr) return 0;
        int ok = mk123ddrec(fp, "ALLOC", "0001LINE", descs, 4);
        // Every call hangs on ok, so the first failure stops the building and no later call can
        // replace the reason that is read below.
        for (int r = 1; ok && r <= 3; ++r) {
            std::string id = std::to_string(r);
            ok = add123sfld(fp, "0001", id.c_str(), -1) && add123sfld(fp, "LINE", "LE01", -1) &&
                 add123sfld(fp, "LINE", id.c_str(), -1);
            for (int i = 0; ok && i < 4; ++i) ok = add123sfld(fp, "SADR", "\x01\x02\x03\x04", 4);
            ok = ok && add123sfld(fp, "NAME", "MILL CREEK", -1) && add123sfld(fp, "NAME", "STREAM", -1);
            ok = ok && end123rec(fp);
        }
        // The reason is taken before the close, while the handle is still valid and the failed
        // operation is the last one made on it.
        int code = ok ? F123_OK : err123code(fp);
        if (!ok) {
            EXPECT_EQ(code, F123_E_NOMEM) << err123text(code);
        }
        int closed = end123file(&fp);
        if (!closed) {
            // The retry runs with failures switched off; in the pass where all allocations from N
            // on fail it could otherwise fail again for the same cause. The setting is put back
            // afterwards, and the sweep clears it after each run.
            long at = mem123_fail_at;
            mem123_fail_at = 0;
            if (fp != nullptr) {
                EXPECT_EQ(end123file(&fp), 1) << "the close fails again without failures";
            }
            mem123_fail_at = at;
        }
        EXPECT_TRUE(fm_hd == nullptr);
        // The result of the first close counts, even if the second succeeded: a run that needed
        // the retry did meet a failure and must not be taken for a success.
        return ok && closed ? 1 : 0;
    };
    ASSERT_EQ(build(), 1);
    const std::string ref = ddfb::read_file(path);
    long runs = 0;
    // The first pass fails one allocation and lets the later ones succeed, which tests going on
    // after a failure; the second fails all from N on, which also reaches the cleanup. A failed
    // expectation ends both loops, so one defect is not reported again for each N.
    for (int sticky = 0; sticky <= 1 && !HasFailure(); ++sticky) {
        for (long n = 1; !HasFailure(); ++n) {
            mem123_fail_at = n;
            mem123_fail_sticky = sticky;
            long before = mem123_count;
            int ok = build();
            long made = mem123_count - before;
            mem123_fail_at = 0;
            mem123_fail_sticky = 0;
            ++runs;
            // The running counter is compared by its difference, so made is the count of this run
            // alone. If it reached n, the failing allocation was really asked for. For a build of
            // 30 allocations, n = 1 to 30 must fail, and n = 31 runs through, is compared with the
            // reference and ends the pass.
            if (made >= n) {
                EXPECT_EQ(ok, 0) << "allocation " << n << ": a failure passed off as success";
            }
            if (ok) {
                EXPECT_EQ(ddfb::read_file(path), ref) << "allocation " << n;
            }
            if (made < n) break;
        }
    }
    // Guards against a sweep that tests nothing: if no allocation were counted, each pass would
    // end at n = 1 and runs would be 2.
    EXPECT_GT(runs, 20);
}

// The module ddfmake writes, as vantaro reports it.
const char *const DDFMAKE_REPORT = R"(

SDTS Report


Input DDF file:  LE01.DDF


Field Subfield Format Length Data
----- -------- ------ ------ ----

0001                       1 1
LINE  MODN     A(4)        4 LE01
LINE  RCID     I(6)        6      1
LINE  OBRP     A(2)        2 LE
ATID  MODN     A(4)        4 NP01
ATID  RCID     I(6)        6      1
SADR  !X       B(32)       4 Binary: ffe8ce80 (hex)     -1520000 (decimal)
SADR  !Y       B(32)       4 Binary: 00371d60 (hex)      3612000 (decimal)
SADR  !X       B(32)       4 Binary: ffe8d074 (hex)     -1519500 (decimal)
SADR  !Y       B(32)       4 Binary: 00371ef0 (hex)      3612400 (decimal)
SADR  !X       B(32)       4 Binary: ffe8d268 (hex)     -1519000 (decimal)
SADR  !Y       B(32)       4 Binary: 003720e4 (hex)      3612900 (decimal)
NAME  NAME     A          10 MILL CREEK
NAME  CLASS    A           6 STREAM
##### End of Record ##################################
0001                       1 2
LINE  MODN     A(4)        4 LE01
LINE  RCID     I(6)        6      2
LINE  OBRP     A(2)        2 LE
ATID  MODN     A(4)        4 NP01
ATID  RCID     I(6)        6      2
SADR  !X       B(32)       4 Binary: ffe8d268 (hex)     -1519000 (decimal)
SADR  !Y       B(32)       4 Binary: 003720e4 (hex)      3612900 (decimal)
SADR  !X       B(32)       4 Binary: ffe8d588 (hex)     -1518200 (decimal)
SADR  !Y       B(32)       4 Binary: 0037233c (hex)      3613500 (decimal)
NAME  NAME     A           8 OLD ROAD
NAME  CLASS    A           5 TRAIL
##### End of Record ##################################
0001                       1 3
LINE  MODN     A(4)        4 LE01
LINE  RCID     I(6)        6      3
LINE  OBRP     A(2)        2 LE
ATID  MODN     A(4)        4 NP01
ATID  RCID     I(6)        6      3
SADR  !X       B(32)       4 Binary: ffe8d588 (hex)     -1518200 (decimal)
SADR  !Y       B(32)       4 Binary: 0037233c (hex)      3613500 (decimal)
SADR  !X       B(32)       4 Binary: ffe8da38 (hex)     -1517000 (decimal)
SADR  !Y       B(32)       4 Binary: 00372148 (hex)      3613000 (decimal)
SADR  !X       B(32)       4 Binary: ffe8dc2c (hex)     -1516500 (decimal)
SADR  !Y       B(32)       4 Binary: 00371d60 (hex)      3612000 (decimal)
NAME  NAME     A          11 NORTH DITCH
NAME  CLASS    A           5 CANAL
$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$

$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$

$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$
)";

TEST(Ddfmake, WritesAModuleThatBrowsesToItsEnd)
{
    // The example is looked for relative to the vantaro program, in the examples directory beside
    // it, so both come from the same build.
    const std::string bin = (fs::path(VANTARO_BIN).parent_path() / "examples" / "ddfmake").string();
    ASSERT_TRUE(fs::exists(bin)) << "ddfmake is not built: " << bin;
    ddfb::Scratch dir("ddfmake");
    runbin::Options opt;
    // Both programs run in the scratch directory and are given a bare file name, so the module and
    // the report LE01.txt land there and the report's heading shows no path that changes from run
    // to run.
    opt.cwd = dir.path();
    runbin::Result made = runbin::run({bin, "LE01.DDF"}, opt);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    runbin::Result browse = runbin::run({VANTARO_BIN, "LE01.DDF"}, opt);
    EXPECT_EQ(browse.status, 0) << browse.err;
    EXPECT_EQ(browse.err, "");
    EXPECT_EQ(ddfb::read_file(dir / "LE01.txt"), DDFMAKE_REPORT);

    // The values ddfmake adds, read back by subfield: the coordinates it
    // gives as numbers, the texts with the padding of their widths.
    std::vector<std::string> v = values_of(dir / "LE01.DDF");
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), "EOF");
    // The indexes follow the first record of the report above: 0 is the identifier, 1 to 3 are
    // LINE, 4 and 5 ATID, 6 to 11 the three coordinate pairs of SADR, and 12 the first NAME value.
    EXPECT_EQ(v[1], "LINE MODN A(4) LE01");
    EXPECT_EQ(v[2], "LINE RCID I(6)      1");
    // The four bytes hold -1520000, most significant byte first in two's complement, as the
    // report's decimal column shows.
    EXPECT_EQ(v[6], "SADR !X B(32) " + wrfx::show(bytes({0xff, 0xe8, 0xce, 0x80})));
    EXPECT_EQ(v[12], "NAME NAME A MILL CREEK");

    // The two ways to fail have different exit statuses: 2 when the file name is missing, 1 when
    // the work itself fails, here because the directory does not exist in the scratch directory.
    runbin::Result usage = runbin::run({bin}, opt);
    EXPECT_EQ(usage.status, 2);
    runbin::Result refused = runbin::run({bin, "no-such-dir/X.DDF"}, opt);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the file cannot be opened"), std::string::npos) << refused.err;
}

} // namespace
