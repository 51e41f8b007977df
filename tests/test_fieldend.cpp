// Values at a field's end: a delimited value ended by its delimiter with only
// the field's terminator behind it (UT FT), read in files of both field
// control lengths; a trailing empty value written by the value builder and
// read back, in every position; a file of a DDR alone read to its end; and
// the JSON report of values that hold NUL bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "drive123.h"
#include "f123.h"
#include "jsonread.h"
#include "runbin.h"
#include "writer_fixtures.h"

using namespace ddfb;

namespace {

const std::string U(1, ddfb::UT);
const std::string F(1, ddfb::FT);

// Every subfield of the file at path as "TAG LABEL=value" (value shown with
// wrfx::show), then "EOF", or "FAILED" where the walk stopped.
std::vector<std::string> walk(const std::string &path)
{
    std::vector<std::string> out;
    FILE *fp = wrfx::open_r(path);
    if (fp == nullptr) return {"OPEN FAILED"};
    long len = 0;
    int status = 0;
    if (!drive::read_ddr(fp, &len, &status)) out.push_back("DDR FAILED");
    std::vector<char> buf(GLB_STR_SIZE + 1);
    char descr[4096], frmt[F123_FMTSZ], tag[F123_TAGSZ], id = 0;
    while (out.empty() || (out.back() != "DDR FAILED" && status != STAT_EOF)) {
        if (!rd123sfld(fp, tag, &id, buf.data(), static_cast<long>(buf.size()), &len, &status) ||
            !chk123sfld(fp, tag, descr, sizeof descr, frmt, sizeof frmt)) {
            out.push_back("FAILED");
            break;
        }
        out.push_back(std::string(tag) + " " + descr + "=" + wrfx::show(std::string(buf.data(), size_t(len))));
    }
    if (status == STAT_EOF) out.push_back("EOF");
    end123file(&fp);
    return out;
}

// The DDR of a file of field control length 09 (fc9) or 06: the record
// identifier field 0001 and a field TEST of the given description.
std::string ddr_of(bool fc9, const std::string &controls, const std::string &labels, const std::string &formats)
{
    const Field test{"TEST", desc(controls, "TEST", labels, formats)};
    if (!fc9) return record(ddr_leader(), {ddr_0001(), test});
    return record(ddr_leader9(),
                  {{"0000", "0000;&   TEST" + F}, {"0001", desc("0500;&   ", "DR ID", "", "(b12)")}, test});
}

// The record identifier of the one data record of these files.
std::string id_of(bool fc9) { return fc9 ? bin(1, 2) : "1"; }

// The walk of a file of one data record: its record identifier (0001 of
// value 1) and one field of the given description and bytes.
std::vector<std::string> walk_field(bool fc9, const std::string &controls, const std::string &labels,
                                    const std::string &formats, const std::string &data)
{
    Scratch dir("fieldend");
    const std::string file =
        ddr_of(fc9, controls, labels, formats) + record(dr_leader(), {{"0001", id_of(fc9) + F}, {"TEST", data}});
    write_file(dir / "T.DDF", file);
    std::vector<std::string> w = walk(dir / "T.DDF");
    // The record identifier is not what the cases are about.
    if (!w.empty() && w.front().compare(0, 5, "0001 ") == 0) w.erase(w.begin());
    return w;
}

// Values added to a field TEST of the given description, in a file of
// field control length 09 (fc9) or 06.
struct Built {
    const char *what;
    bool fc9;
    const char *controls, *labels, *formats;
    std::vector<std::string> values;
};

} // namespace

TEST(FieldEnd, UnitTerminatorThenFieldTerminatorReadsInBothFieldControlLengths)
{
    struct Case {
        const char *what;
        bool fc9;
        const char *controls, *labels, *formats;
        std::string data;
        std::vector<std::string> values; // "TEST LABEL=value", then EOF
    };
    const std::string b116 = wrfx::show(bin(116, 2)), b117 = wrfx::show(bin(117, 2));
    const std::vector<Case> cases = {
        // Six-character field controls.
        {"(A,A): UT FT in mid-row ends one more, empty, value", false, "1600;&", "NAME!CODE", "(A,A)",
         "MILL CREEK" + U + F, {"TEST NAME=MILL CREEK", "TEST CODE=", "EOF"}},
        {"(A,A): UT FT at a row's end ends the field", false, "1600;&", "NAME!CODE", "(A,A)",
         "MILL CREEK" + U + "12" + U + F, {"TEST NAME=MILL CREEK", "TEST CODE=12", "EOF"}},
        {"(A,A): the terminator alone ends the value and the field", false, "1600;&", "NAME!CODE", "(A,A)",
         "MILL CREEK" + F, {"TEST NAME=MILL CREEK", "EOF"}},
        {"(A,A,A): an empty value in mid-row, then UT FT", false, "1600;&", "P!Q!R", "(A,A,A)", "a" + U + U + F,
         {"TEST P=a", "TEST Q=", "TEST R=", "EOF"}},
        {"repeating (A,A): UT FT in mid-row", false, "2600;&", "*ATTL!ATVL", "(A,A)",
         "A" + U + "x" + U + "B" + U + F,
         {"TEST !ATTL=A", "TEST !ATVL=x", "TEST !ATTL=B", "TEST !ATVL=", "EOF"}},
        {"repeating (A,A): UT FT at a row's end", false, "2600;&", "*ATTL!ATVL", "(A,A)",
         "A" + U + "x" + U + "B" + U + "y" + U + F,
         {"TEST !ATTL=A", "TEST !ATVL=x", "TEST !ATTL=B", "TEST !ATVL=y", "EOF"}},
        {"repeating (I(3),A): an empty last value ended by its UT", false, "2600;&", "*ATTL!ATVL", "(I(3),A)",
         "116x" + U + "117" + U + F, {"TEST !ATTL=116", "TEST !ATVL=x", "TEST !ATTL=117", "TEST !ATVL=", "EOF"}},
        {"(A,I(3)): a fixed width is not tried after UT FT", false, "1600;&", "NAME!NUM", "(A,I(3))",
         "abc" + U + F, {"TEST NAME=abc", "EOF"}},
        {"(A,B(8)): nor is a bit string", false, "1600;&", "NAME!BITS", "(A,B(8))", "abc" + U + F,
         {"TEST NAME=abc", "EOF"}},
        {"(A(,),A): a delimiter of its own, then the terminator", false, "1600;&", "A!B", "(A(,),A)", "a," + F,
         {"TEST A=a", "TEST B=", "EOF"}},
        {"no labels: UT FT ends the field", false, "1600;&", "", "(A,A)", "x" + U + F, {"TEST =x", "EOF"}},
        // Nine-character field controls.
        {"fc 09 (A,A): UT FT in mid-row", true, "1600;&   ", "NAME!CODE", "(A,A)", "MILL CREEK" + U + F,
         {"TEST NAME=MILL CREEK", "TEST CODE=", "EOF"}},
        {"fc 09 (A,A): an empty last value with its UT", true, "1600;&   ", "NAME!CODE", "(A,A)",
         "MILL CREEK" + U + U + F, {"TEST NAME=MILL CREEK", "TEST CODE=", "EOF"}},
        {"fc 09 (A,A): the terminator alone", true, "1600;&   ", "NAME!CODE", "(A,A)", "MILL CREEK" + F,
         {"TEST NAME=MILL CREEK", "EOF"}},
        {"fc 09 repeating (b12,A): the terminator behind a binary value ends the field", true, "2600;&   ",
         "*ATTL!ATVL", "(b12,A)", bin(116, 2) + "x" + U + bin(117, 2) + F,
         {"TEST ATTL=" + b116, "TEST ATVL=x", "TEST ATTL=" + b117, "EOF"}},
        {"fc 09 repeating (b12,A): an empty last value with its UT", true, "2600;&   ", "*ATTL!ATVL", "(b12,A)",
         bin(116, 2) + "x" + U + bin(117, 2) + U + F,
         {"TEST ATTL=" + b116, "TEST ATVL=x", "TEST ATTL=" + b117, "TEST ATVL=", "EOF"}},
        {"fc 09 repeating (A,A): UT FT in mid-row", true, "2600;&   ", "*ATTL!ATVL", "(A,A)",
         "A" + U + "x" + U + "B" + U + F, {"TEST ATTL=A", "TEST ATVL=x", "TEST ATTL=B", "TEST ATVL=", "EOF"}},
        {"fc 09 (A,b12): a binary value is not tried after UT FT", true, "1600;&   ", "NAME!NUM", "(A,b12)",
         "abc" + U + F, {"TEST NAME=abc", "EOF"}},
        {"fc 09 concatenated: UT FT in a repeating row", true, "3600;&   ", "RRNM!RRID\\\\*NATC!ATVL", "(A,A,A,A)",
         "r" + U + "i" + U + "c" + U + F, {"TEST RRNM=r", "TEST RRID=i", "TEST NATC=c", "TEST ATVL=", "EOF"}},
        {"fc 09 concatenated: UT FT after the fixed labels", true, "3600;&   ", "RRNM!RRID\\\\*NATC!ATVL",
         "(A,A,A,A)", "r" + U + "i" + U + F, {"TEST RRNM=r", "TEST RRID=i", "EOF"}},
        {"fc 09 UCS-2 (A,A): UT FT in mid-row, two-byte terminators", true, "1600;&%/A", "NAME!CODE", "(A,A)",
         ucs2({'M', 'I'}) + hx("1f 00 1e 00"), {"TEST NAME=M\\x00I\\x00", "TEST CODE=", "EOF"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(walk_field(c.fc9, c.controls, c.labels, c.formats, c.data), c.values) << c.what;
}

namespace {

// A file written by the value builder: the DDR of walk_field's file, then
// one record of 0001 and the values added to TEST (or, when `field` is
// given, TEST added whole in its file form). Returns the file's bytes (empty
// when writing failed; *why gets the reason).
std::string build(const std::string &path, bool fc9, const std::string &controls, const std::string &labels,
                  const std::string &formats, const std::vector<std::string> &values, std::string *why,
                  const std::string *field = nullptr)
{
    const std::string ddr = ddr_of(fc9, controls, labels, formats);
    FILE *fp = wrfx::open_w(path, fc9 ? 3 : 2);
    if (fp == nullptr) return "";
    bool ok = wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())) == 1;
    const std::string id = id_of(fc9);
    ok = ok && add123sfld(fp, "0001", id.data(), static_cast<long>(id.size())) == 1;
    for (const std::string &v : values) ok = ok && add123sfld(fp, "TEST", v.data(), static_cast<long>(v.size())) == 1;
    ok = ok && end123fld(fp) == 1;
    if (field != nullptr) ok = ok && add123fld(fp, "TEST", 'D', field->data(), static_cast<long>(field->size())) == 1;
    if (!ok) *why = err123text(err123code(fp));
    ok = end123file(&fp) == 1 && ok;
    return ok ? read_file(path) : "";
}

} // namespace

TEST(FieldEnd, EveryValueAddedComesBackWithAnEmptyValueInEveryPosition)
{
    const std::string b5 = bin(5, 1), b116 = bin(116, 2), b117 = bin(117, 2);
    const char *cat = "RRNM!RRID\\\\*NATC!ATVL";
    const std::vector<Built> cases = {
        {"(A,A,A) first", false, "1600;&", "P!Q!R", "(A,A,A)", {"", "b", "c"}},
        {"(A,A,A) middle", false, "1600;&", "P!Q!R", "(A,A,A)", {"a", "", "c"}},
        {"(A,A,A) last", false, "1600;&", "P!Q!R", "(A,A,A)", {"a", "b", ""}},
        {"(A,A,A) all empty", false, "1600;&", "P!Q!R", "(A,A,A)", {"", "", ""}},
        {"(A,A) last, a row left open", false, "1600;&", "NAME!CODE", "(A,A)", {"MILL CREEK", ""}},
        {"repeating (A,A) first", false, "2600;&", "*K!V", "(A,A)", {"", "x", "y", "z"}},
        {"repeating (A,A) middle", false, "2600;&", "*K!V", "(A,A)", {"k", "", "y", "z"}},
        {"repeating (A,A) last", false, "2600;&", "*K!V", "(A,A)", {"k", "x", "y", ""}},
        {"repeating (I(3),A) middle", false, "2600;&", "*ATTL!ATVL", "(I(3),A)", {"116", "", "117", "x"}},
        {"repeating (I(3),A) last", false, "2600;&", "*ATTL!ATVL", "(I(3),A)", {"116", "x", "117", ""}},
        {"(A,I(3),A) first", false, "1600;&", "P!N!Q", "(A,I(3),A)", {"", "123", "c"}},
        {"(A,I(3),A) last", false, "1600;&", "P!N!Q", "(A,I(3),A)", {"a", "123", ""}},
        {"(A(,),A(,)) first", false, "1600;&", "P!Q", "(A(,),A(,))", {"", "b"}},
        {"(A(,),A(,)) last", false, "1600;&", "P!Q", "(A(,),A(,))", {"a", ""}},
        {"repeating (A) middle", false, "2600;&", "*NAME", "(A)", {"x", "", "y"}},
        {"repeating (A) last", false, "2600;&", "*NAME", "(A)", {"x", ""}},
        {"repeating (A) first", false, "2600;&", "*NAME", "(A)", {"", "y"}},
        {"(B(8),A) last, behind a bit string", false, "1600;&", "P!T", "(B(8),A)", {"\xf0", ""}},
        {"no labels (A,A) last", false, "1600;&", "", "(A,A)", {"x", ""}},
        {"no labels (A,A) first", false, "1600;&", "", "(A,A)", {"", "y"}},
        {"fc 09 (A,A,A) first", true, "1600;&   ", "P!Q!R", "(A,A,A)", {"", "b", "c"}},
        {"fc 09 (A,A,A) middle", true, "1600;&   ", "P!Q!R", "(A,A,A)", {"a", "", "c"}},
        {"fc 09 (A,A,A) last", true, "1600;&   ", "P!Q!R", "(A,A,A)", {"a", "b", ""}},
        {"fc 09 (A,A) last, a row left open", true, "1600;&   ", "NAME!CODE", "(A,A)", {"MILL CREEK", ""}},
        {"fc 09 repeating (b12,A) middle", true, "2600;&   ", "*ATTL!ATVL", "(b12,A)", {b116, "", b117, "x"}},
        {"fc 09 repeating (b12,A) last", true, "2600;&   ", "*ATTL!ATVL", "(b12,A)", {b116, "x", b117, ""}},
        {"fc 09 (b11,A,A) middle", true, "1600;&   ", "P!Q!R", "(b11,A,A)", {b5, "", "c"}},
        {"fc 09 (b11,A,A) last", true, "1600;&   ", "P!Q!R", "(b11,A,A)", {b5, "b", ""}},
        {"fc 09 (A(4),A) last, behind a fixed width", true, "1600;&   ", "P!Q", "(A(4),A)", {"abcd", ""}},
        {"fc 09 concatenated first", true, "3600;&   ", cat, "(A,A,A,A)", {"", "i", "c", "v"}},
        {"fc 09 concatenated middle", true, "3600;&   ", cat, "(A,A,A,A)", {"r", "i", "", "v"}},
        {"fc 09 concatenated last", true, "3600;&   ", cat, "(A,A,A,A)", {"r", "i", "c", ""}},
        {"fc 09 concatenated, the fixed part's last", true, "3600;&   ", cat, "(A,A,A,A)", {"r", ""}},
        {"fc 09 repeating (A) last", true, "2600;&   ", "*NAME", "(A)", {"x", ""}},
        {"fc 09 no labels (A,A) last", true, "1600;&   ", "", "(A,A)", {"x", ""}},
    };
    for (const Built &c : cases) {
        Scratch dir("build");
        std::string why;
        const std::string bytes = build(dir / "B.DDF", c.fc9, c.controls, c.labels, c.formats, c.values, &why);
        ASSERT_FALSE(bytes.empty()) << c.what << ": " << why;
        std::vector<std::string> want;
        for (const std::string &v : c.values) want.push_back(wrfx::show(v));
        want.push_back("EOF");
        std::vector<std::string> got = walk(dir / "B.DDF");
        // The values alone: record identifier and labels aside.
        if (!got.empty() && got.front().compare(0, 5, "0001 ") == 0) got.erase(got.begin());
        for (std::string &g : got)
            if (g != "EOF") g = g.substr(g.find('=') + 1);
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(FieldEnd, TrailingEmptyValuesAsWrittenAndWhatNoFormReadsBack)
{
    // The two fields of a delimited value and an empty one: UT FT in a file
    // of six-character field controls, UT before the FT in one of nine.
    Scratch dir("build");
    std::string why;
    const std::string six = build(dir / "S.DDF", false, "1600;&", "NAME!CODE", "(A,A)", {"MILL CREEK", ""}, &why);
    const std::string six_end = "MILL CREEK" + U + F;
    ASSERT_GE(six.size(), six_end.size()) << why;
    EXPECT_EQ(wrfx::show(six.substr(six.size() - six_end.size())), wrfx::show(six_end));
    const std::string nine = build(dir / "N.DDF", true, "2600;&   ", "*ATTL!ATVL", "(b12,A)",
                                   {bin(116, 2), "x", bin(117, 2), ""}, &why);
    const std::string nine_end = F + bin(116, 2) + "x" + U + bin(117, 2) + U + F;
    ASSERT_GE(nine.size(), nine_end.size()) << why;
    EXPECT_EQ(wrfx::show(nine.substr(nine.size() - nine_end.size())), wrfx::show(nine_end));
    // In rows of one value, the empty value behind a delimited one keeps
    // its own delimiter: the first UT FT would end the field.
    const std::string one = build(dir / "O.DDF", false, "2600;&", "*NAME", "(A)", {"x", ""}, &why);
    const std::string one_end = F + "x" + U + U + F;
    ASSERT_GE(one.size(), one_end.size()) << why;
    EXPECT_EQ(wrfx::show(one.substr(one.size() - one_end.size())), wrfx::show(one_end));

    // Fields added whole whose last value is empty are written in the same
    // form and read back with it.
    const struct {
        bool fc9;
        const char *controls, *labels, *formats;
        std::string field;
        std::vector<std::string> values;
    } whole[] = {
        {false, "1600;&", "NAME!CODE", "(A,A)", "MILL CREEK" + U + F, {"MILL CREEK", ""}},
        {false, "2600;&", "*NAME", "(A)", "x" + U + U + F, {"x", ""}},
        {true, "2600;&   ", "*ATTL!ATVL", "(b12,A)", bin(116, 2) + U + F, {wrfx::show(bin(116, 2)), ""}},
    };
    for (const auto &c : whole) {
        const std::string bytes = build(dir / "W.DDF", c.fc9, c.controls, c.labels, c.formats, {}, &why, &c.field);
        ASSERT_GE(bytes.size(), c.field.size()) << why;
        EXPECT_EQ(wrfx::show(bytes.substr(bytes.size() - c.field.size())), wrfx::show(c.field));
        std::vector<std::string> got = walk(dir / "W.DDF");
        ASSERT_EQ(got.size(), c.values.size() + 2) << wrfx::show(c.field);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(got[i + 1].substr(got[i + 1].find('=') + 1), c.values[i]) << wrfx::show(c.field);
    }

    // An empty last value that opens a row behind a delimited value, or (in
    // a file of nine-character field controls) leaves its row open behind a
    // binary value, has no form that reads back: the field is refused.
    const Built refused[] = {
        {"a row of two opened by an empty value", false, "2600;&", "*K!V", "(A,A)", {"a", "b", ""}},
        {"fc 09 a row left open behind a binary value", true, "1600;&   ", "P!Q!R", "(b11,A,A)", {bin(5, 1), ""}},
    };
    for (const Built &c : refused) {
        FILE *fp = wrfx::open_w(dir / "R.DDF", c.fc9 ? 3 : 2);
        ASSERT_NE(fp, nullptr);
        const std::string ddr = ddr_of(c.fc9, c.controls, c.labels, c.formats);
        ASSERT_EQ(wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())), 1);
        for (const std::string &v : c.values)
            EXPECT_EQ(add123sfld(fp, "TEST", v.data(), static_cast<long>(v.size())), 1) << c.what;
        EXPECT_EQ(end123fld(fp), 0) << c.what;
        EXPECT_EQ(err123code(fp), F123_E_VALUE) << c.what;
        end123file(&fp);
    }

    // A field without format controls passes over empty values when read:
    // an empty value is refused when added.
    FILE *fp = wrfx::open_w(dir / "U.DDF");
    ASSERT_NE(fp, nullptr);
    const std::string ddr = ddr_of(false, "1600;&", "P!Q", "");
    ASSERT_EQ(wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())), 1);
    EXPECT_EQ(add123sfld(fp, "0001", "1", 1), 1);
    EXPECT_EQ(add123sfld(fp, "TEST", "a", 1), 1);
    EXPECT_EQ(add123sfld(fp, "TEST", "", 0), 0);
    EXPECT_EQ(err123code(fp), F123_E_VALUE);
    EXPECT_EQ(add123sfld(fp, "TEST", "b", 1), 1);
    EXPECT_EQ(end123fld(fp), 1);
    end123file(&fp);
}

namespace {

runbin::Result vantaro(const std::vector<std::string> &args, const std::string &cwd)
{
    runbin::Options o;
    o.cwd = cwd;
    std::vector<std::string> argv = {VANTARO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return runbin::run(argv, o);
}

const std::string HEADER_END = "\nField Subfield Format Length Data\n----- -------- ------ ------ ----\n";
const std::string DOLLARS = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const std::string EOF_BANNER = DOLLARS + "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n" + DOLLARS;

} // namespace

TEST(FieldEnd, AFileOfADdrAloneIsReadToItsEnd)
{
    for (bool fc9 : {false, true}) {
        SCOPED_TRACE(fc9 ? "field control length 09" : "field control length 06");
        ScratchFiles dir("ddronly");
        const std::string ddr = ddr_of(fc9, fc9 ? "1600;&   " : "1600;&", "NAME!CODE", "(A,A)");
        dir.put("D.DDF", ddr);
        // The library: the DDR's status says that no data record follows.
        FILE *fp = wrfx::open_r(dir.dir + "/D.DDF");
        ASSERT_NE(fp, nullptr);
        std::vector<char> buf(ddr.size() + 1);
        int status = 0;
        EXPECT_EQ(rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status), 1);
        EXPECT_EQ(status, STAT_EOF);
        end123file(&fp);
        // The text report ends with the END OF FILE banner, the JSON report
        // with its end line; both complete.
        runbin::Result text = vantaro({"-q", "D.DDF"}, dir.dir);
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, "");
        const std::string report = dir.read("D.txt");
        ASSERT_GE(report.size(), HEADER_END.size() + EOF_BANNER.size());
        EXPECT_EQ(report.substr(report.size() - HEADER_END.size() - EOF_BANNER.size()), HEADER_END + EOF_BANNER);
        runbin::Result json = vantaro({"-q", "--json", "-o", "-", "D.DDF"}, dir.dir);
        EXPECT_EQ(json.status, 0);
        const std::string end = "{\"type\":\"end\",\"file\":\"D.DDF\",\"records\":0}\n";
        ASSERT_GE(json.out.size(), end.size());
        EXPECT_EQ(json.out.compare(0, 13, "{\"type\":\"ddr\""), 0);
        EXPECT_EQ(json.out.substr(json.out.size() - end.size()), end);
        EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2);
    }
}

TEST(FieldEnd, JsonValuesCarryTheirNulBytesAndNumbers)
{
    // A pixel 0x00, a fixed-width text whose last byte is a NUL, numbers of
    // fixed widths and delimited, and an ISO 8859-1 text holding a NUL in a
    // file of nine-character field controls.
    ScratchFiles dir("jsonnul");
    std::string six = record(ddr_leader(), {ddr_0001(),
                                            {"SCN ", desc("2000;&", "PIXELS", "*PIX", "(A(1))")},
                                            {"NUMS", desc("1600;&", "NUMBERS", "NEA!N!M!R!S!T!X",
                                                          "(A(10),I(5),I(3),R(6),S,R,I(2))")}});
    six += record(dr_leader(), {dr_0001(1),
                                {"SCN ", std::string("a\0b", 3) + F},
                                {"NUMS", std::string("+48000.50\0", 10) + "  -07-00" + "  1.50" + "-2.5E3" + U +
                                             "x" + U + "1 " + F}});
    dir.put("N.DDF", six);
    runbin::Result json = vantaro({"-q", "--json", "-o", "-", "N.DDF"}, dir.dir);
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<jsonread::Value> subs;
    std::string::size_type at = 0;
    for (std::string::size_type nl; (nl = json.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        jsonread::Value v;
        std::string err;
        ASSERT_TRUE(jsonread::parse(json.out.substr(at, nl - at), v, err)) << err;
        if (v["type"].text != "record") continue;
        for (const jsonread::Value &f : v["fields"].items)
            for (const jsonread::Value &s : f["subfields"].items) subs.push_back(s);
    }
    // "label length value hex number", each member that is there.
    std::vector<std::string> got;
    for (const jsonread::Value &s : subs) {
        std::string g = s["label"].text + " " + s["length"].text + " " + wrfx::show(s["value"].text);
        if (s.has("hex")) g += " hex " + s["hex"].text;
        if (s.has("number")) g += " number " + s["number"].text;
        got.push_back(g);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       " 1 1",
                       "!PIX 1 a",
                       "!PIX 1 \\x00 hex 00",
                       "!PIX 1 b",
                       "NEA 10 +48000.50\\x00 hex 2b34383030302e353000",
                       "N 5   -07 number -7",
                       "M 3 -00 number 0",
                       "R 6   1.50 number 1.5",
                       "S 6 -2.5E3 number -2500",
                       "T 1 x",
                       "X 2 1  number 1",
                   }));
    // The text report keeps its form: a text up to its NUL, counted so.
    vantaro({"-q", "N.DDF"}, dir.dir);
    const std::string report = dir.read("N.txt");
    EXPECT_NE(report.find("\nSCN   !PIX     A(1)        0 \n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nNUMS  NEA      A(10)       9 +48000.50\n"), std::string::npos) << report;

    std::string nine = ddr_of(true, "1600;&-A ", "NAME!CODE", "(A(4),A)");
    nine += record(dr_leader(), {{"0001", id_of(true) + F}, {"TEST", std::string("\xe9\0b ", 4) + "c" + U + F}});
    dir.put("L.000", nine);
    json = vantaro({"-q", "--json", "-o", "-", "L.000"}, dir.dir);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"label\":\"NAME\",\"format\":\"A(4)\",\"length\":4,\"value\":\"\xc3\xa9\\u0000b \",\"hex\":\"e9006220\"}"),
              std::string::npos)
        << json.out;
}
