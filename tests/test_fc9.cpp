// Files whose DDR says field control length 09 (the form of S-57, S-101 and
// re-encoded ADRG files): the descriptions, the values the library delivers
// and describes, and the report lines of binary forms, concatenated fields,
// repeating labels and converted text; from small fixtures and real files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"

using namespace ddfb;

namespace {

const std::string FTS(1, ddfb::FT);
const std::string UTS(1, ddfb::UT);

// A DDR of a file with nine-character field controls: the file control
// field, the record identifier field of S-57 (elementary, binary) and the
// fields given.
std::string ddr9(const std::vector<Field> &fields)
{
    std::vector<Field> all = {{"0000", "0000;&   TEST" + FTS}, {"0001", desc("0500;&   ", "DR ID", "", "(b12)")}};
    all.insert(all.end(), fields.begin(), fields.end());
    return record(ddr_leader9(), all);
}

Field id9(unsigned id) { return {"0001", bin(id, 2) + FTS}; }

std::string header(const std::string &name)
{
    return "\n\nSDTS Report\n\n\nInput DDF file:  " + name +
           "\n\n\nField Subfield Format Length Data\n----- -------- ------ ------ ----\n";
}

std::string line(const std::string &tag, const std::string &descr, const std::string &fmt, long len,
                 const std::string &data)
{
    std::vector<char> b(tag.size() + descr.size() + fmt.size() + data.size() + 64);
    std::snprintf(b.data(), b.size(), "\n%-5s %-8s %-6s %6ld %s", tag.c_str(), descr.c_str(), fmt.c_str(), len,
                  data.c_str());
    return b.data();
}

const std::string EOR = "\n##### End of Record ##################################";
const std::string DOLLARS = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const std::string EOFB = DOLLARS + "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n" + DOLLARS;

struct Browse {
    int rc = -1;
    std::string report;
};

// Browses `bytes` as T.000 with the vantaro binary in a scratch directory.
Browse browse(const std::string &bytes)
{
    Scratch dir("fc9");
    write_file(dir / "T.000", bytes);
    std::string cmd = "cd '" + dir.path() + "' && '" + VANTARO_BIN + "' T.000 > console.out 2>&1 < /dev/null";
    int st = std::system(cmd.c_str());
    Browse r;
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (std::filesystem::exists(dir / "T.txt")) r.report = read_file(dir / "T.txt");
    return r;
}

// The report body of one record of fields (after the 0001 line).
std::string body(unsigned id, const std::string &lines) { return line("0001", "", "b12", 2, std::to_string(id)) + lines; }

} // namespace

// ---- report lines ---------------------------------------------------------

TEST(Fc9Report, RecordIdentifierAndDatasetCountsInDecimalAndShortestFloat)
{
    // DSSI (3b48,10b14): three doubles, then ten unsigned counts, one above
    // 2 147 483 647.
    std::string dssi = dbl(0.1) + dbl(-2.5) + dbl(1e300);
    for (unsigned long long c : {3000000000ULL, 1ULL, 0ULL, 4294967295ULL, 7ULL, 0ULL, 0ULL, 0ULL, 0ULL, 2ULL})
        dssi += bin(c, 4);
    std::string f = ddr9({{"DSSI", desc("1600;&   ", "Data Set Structure Information",
                                        "DCOX!DCOY!DCOZ!CMFX!CMFY!CMFZ!NOIR!NOPN!NOMN!NOCN!NOXN!NOSN!NOFR",
                                        "(3b48,10b14)")}});
    f += record(dr_leader(), {id9(1), {"DSSI", dssi + FTS}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(1, line("DSSI", "DCOX", "b48", 8, "0.1") + line("DSSI", "DCOY", "b48", 8, "-2.5") +
                                        line("DSSI", "DCOZ", "b48", 8, "1e+300") +
                                        line("DSSI", "CMFX", "b14", 4, "3000000000") +
                                        line("DSSI", "CMFY", "b14", 4, "1") + line("DSSI", "CMFZ", "b14", 4, "0") +
                                        line("DSSI", "NOIR", "b14", 4, "4294967295") +
                                        line("DSSI", "NOPN", "b14", 4, "7") + line("DSSI", "NOMN", "b14", 4, "0") +
                                        line("DSSI", "NOCN", "b14", 4, "0") + line("DSSI", "NOXN", "b14", 4, "0") +
                                        line("DSSI", "NOSN", "b14", 4, "0") + line("DSSI", "NOFR", "b14", 4, "2")) +
                            EOFB);
}

TEST(Fc9Report, RepeatingLabelsAndSignedCoordinatesBelowZero)
{
    // S-57 SG2D: a leading '*' marks one set of repeating labels; ADRG's
    // single repeating label *TSI has rows of one value.
    std::string f = ddr9({{"SG2D", desc("2500;&   ", "2-D Coordinate", "*YCOO!XCOO", "(2b24)")},
                          {"TSIX", desc("2100;&   ", "Tiles", "*TSI", "(I(5))")}});
    f += record(dr_leader(), {id9(2),
                              {"SG2D", bin(static_cast<unsigned>(-473400000), 4) + bin(1223000000, 4) +
                                           bin(static_cast<unsigned>(-1), 4) + bin(5, 4) + FTS},
                              {"TSIX", "0000100002" + FTS}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(2, line("SG2D", "YCOO", "b24", 4, "-473400000") +
                                        line("SG2D", "XCOO", "b24", 4, "1223000000") +
                                        line("SG2D", "YCOO", "b24", 4, "-1") + line("SG2D", "XCOO", "b24", 4, "5") +
                                        line("TSIX", "TSI", "I(5)", 5, "00001") +
                                        line("TSIX", "TSI", "I(5)", 5, "00002")) +
                            EOFB);
}

TEST(Fc9Report, ConcatenatedFieldsReadTheSameInEveryFormatStyle)
{
    // S-101 INAS: five labels read once, then five that repeat; the formats
    // go on from the start, past one format per fixed label, whether the
    // repeating part is written plain, as a group or in braces.
    const std::string labels = "RRNM!RRID!NIAC!NARC!IUIN\\\\*NATC!ATIX!PAIX!ATIN!ATVL";
    std::string inas = bin(150, 1) + bin(7, 4) + bin(2, 2) + bin(1, 2) + bin(1, 1);
    inas += bin(5, 2) + bin(1, 2) + bin(0, 2) + bin(1, 1) + "abc" + UTS;
    inas += bin(6, 2) + bin(2, 2) + bin(1, 2) + bin(3, 1) + UTS;
    // C3IL: one fixed label, then coordinate triples.
    std::string c3il = bin(1, 1) + bin(static_cast<unsigned>(-10), 4) + bin(20, 4) + bin(static_cast<unsigned>(-30), 4) +
                       bin(40, 4) + bin(50, 4) + bin(60, 4);
    const std::string want =
        header("T.000") +
        body(3, line("INAS", "RRNM", "b11", 1, "150") + line("INAS", "RRID", "b14", 4, "7") +
                    line("INAS", "NIAC", "b12", 2, "2") + line("INAS", "NARC", "b12", 2, "1") +
                    line("INAS", "IUIN", "b11", 1, "1") + line("INAS", "NATC", "b12", 2, "5") +
                    line("INAS", "ATIX", "b12", 2, "1") + line("INAS", "PAIX", "b12", 2, "0") +
                    line("INAS", "ATIN", "b11", 1, "1") + line("INAS", "ATVL", "A", 3, "abc") +
                    line("INAS", "NATC", "b12", 2, "6") + line("INAS", "ATIX", "b12", 2, "2") +
                    line("INAS", "PAIX", "b12", 2, "1") + line("INAS", "ATIN", "b11", 1, "3") +
                    line("INAS", "ATVL", "A", 0, "") + line("C3IL", "VCID", "b11", 1, "1") +
                    line("C3IL", "YCOO", "b24", 4, "-10") + line("C3IL", "XCOO", "b24", 4, "20") +
                    line("C3IL", "ZCOO", "b24", 4, "-30") + line("C3IL", "YCOO", "b24", 4, "40") +
                    line("C3IL", "XCOO", "b24", 4, "50") + line("C3IL", "ZCOO", "b24", 4, "60")) +
        EOFB;
    const struct {
        const char *inas, *c3il;
    } styles[] = {
        {"(b11,b14,2b12,b11,3b12,b11,A)", "(b11,3b24)"},
        {"(b11,b14,2b12,b11,(3b12,b11,A))", "(b11,(3b24))"},
        {"(b11,b14,2b12,b11,{3b12,b11,A})", "(b11,{3b24})"},
    };
    for (const auto &st : styles) {
        SCOPED_TRACE(st.inas);
        std::string f = ddr9({{"INAS", desc("3600;&   ", "Information Association", labels, st.inas)},
                              {"C3IL", desc("3100;&   ", "3-D Integer Coordinate List", "VCID\\\\*YCOO!XCOO!ZCOO",
                                            st.c3il)}});
        f += record(dr_leader(), {id9(3), {"INAS", inas + FTS}, {"C3IL", c3il + FTS}});
        Browse r = browse(f);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.report, want);
    }
}

TEST(Fc9Report, ConcatenatedFieldsWithoutARepeatingPartOrLabels)
{
    // Past the fixed labels an empty label; no labels at all: one empty
    // label throughout.
    std::string f = ddr9({{"FIXD", desc("3600;&   ", "Fixed only", "AAAA!BBBB\\\\*", "(2b11,b12)")},
                          {"NONE", desc("3600;&   ", "No labels", "", "(b11)")}});
    f += record(dr_leader(), {id9(4), {"FIXD", bin(1, 1) + bin(2, 1) + bin(3, 2) + bin(4, 2) + FTS},
                              {"NONE", bin(8, 1) + bin(9, 1) + FTS}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(4, line("FIXD", "AAAA", "b11", 1, "1") + line("FIXD", "BBBB", "b11", 1, "2") +
                                        line("FIXD", "", "b12", 2, "3") + line("FIXD", "", "b12", 2, "4") +
                                        line("NONE", "", "b11", 1, "8") + line("NONE", "", "b11", 1, "9")) +
                            EOFB);
}

TEST(Fc9Report, TextOfEveryCharacterSetInUtf8)
{
    // "%/A": UCS-2 with two-byte terminators; 1F 04 is the letter U+041F,
    // not a terminator. "-A ": ISO 8859-1. "%/G" and ASCII as they stand.
    std::string u1 = ucs2({0x041F, 0x0069, 0x0434}); // "Пiд"
    std::string u2 = ucs2({0x0041, 0x0000, 0x0042}); // ends before U+0000
    std::string f = ddr9({{"NATF", desc("2600;&%/A", "National attribute", "*ATTL!ATVL", "(b12,A)")},
                          {"ATTF", desc("2600;&-A ", "Attribute", "*ATTL!ATVL", "(b12,A)")},
                          {"UTF8", desc("1600;&%/G", "UTF-8", "NAME", "(A)")},
                          {"CODU", desc("1600;&%/A", "UCS-2 code", "CODE", "(A(4))")}});
    f += record(dr_leader(), {id9(5),
                              {"NATF", bin(300, 2) + u1 + UTS + '\0' + bin(301, 2) + u2 + UTS + '\0' + FTS + '\0'},
                              {"ATTF", bin(116, 2) + "Caf\xe9" + UTS + FTS},
                              {"UTF8", "\xc3\xa9t\xc3\xa9" + UTS + FTS},
                              // 41 00 1E 00: a fixed width cut short by the two-byte terminator.
                              {"CODU", ucs2({0x0041}) + FTS + '\0'}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(5, line("NATF", "ATTL", "b12", 2, "300") +
                                        line("NATF", "ATVL", "A", 6, "\xd0\x9fi\xd0\xb4") +
                                        line("NATF", "ATTL", "b12", 2, "301") + line("NATF", "ATVL", "A", 6, "A") +
                                        line("ATTF", "ATTL", "b12", 2, "116") +
                                        line("ATTF", "ATVL", "A", 4, "Caf\xc3\xa9") +
                                        line("UTF8", "NAME", "A", 5, "\xc3\xa9t\xc3\xa9") +
                                        line("CODU", "CODE", "A(4)", 2, "A")) +
                            EOFB);
}

TEST(Fc9Report, FieldEndsAndEmptyFields)
{
    // A field of only its terminator is one empty value (hex text for a
    // binary form); a terminator byte inside a binary value is data; a
    // fixed width ending on the terminator is cut short before it. Six-digit
    // directory entries, and a record length of 00000 (taken from the
    // directory).
    std::string f = ddr9({{"FRID", desc("1600;&   ", "Feature", "RCNM!RCID!OBJL", "(b11,b14,b12)")},
                          {"LBLS", desc("1600;&   ", "Labels only", "NOTE", "")},
                          {"NAME", desc("1600;&   ", "Name", "CODE", "(A(4))")}});
    Leader l = dr_leader();
    l.len_size = 6; // entry map 6604
    l.pos_size = 6;
    l.rec_len = "00000";
    // LBLS: labels without formats, a padding 1E inside its directory length.
    f += record(l, {id9(6), {"FRID", bin(0x1e, 1) + bin(0x1e1e1e1e, 4) + bin(0x1e, 2) + FTS},
                    {"LBLS", "ab" + FTS + FTS}, {"NAME", "ABC" + FTS}});
    f += record(dr_leader(), {id9(7), {"FRID", FTS}, {"NAME", FTS}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(6, line("FRID", "RCNM", "b11", 1, "30") + line("FRID", "RCID", "b14", 4, "505290270") +
                                        line("FRID", "OBJL", "b12", 2, "30") + line("LBLS", "NOTE", "", 2, "ab") +
                                        line("NAME", "CODE", "A(4)", 3, "ABC")) +
                            EOR +
                            body(7, line("FRID", "RCNM", "b11", 0, "Binary:  (hex)") +
                                        line("NAME", "CODE", "A(4)", 0, "")) +
                            EOFB);
}

TEST(Fc9Report, OtherBinaryFormsInHexAndWidthZeroFails)
{
    std::string f = ddr9({{"MISC", desc("1600;&   ", "Misc", "FIXP!BIGE!CPLX!WIDE", "(b32,B14,b58,b13)")}});
    f += record(dr_leader(), {id9(8), {"MISC", bin(0x0102, 2) + bin(258, 4, true) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) +
                                                   std::string("\xff\x00\x10", 3) + FTS}});
    Browse r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(8, line("MISC", "FIXP", "b32", 2, "Binary: 0201 (hex)") +
                                        line("MISC", "BIGE", "B14", 4, "258") +
                                        line("MISC", "CPLX", "b58", 8, "Binary: 0102030405060708 (hex)") +
                                        line("MISC", "WIDE", "b13", 3, "Binary: ff0010 (hex)")) +
                            EOFB);
    // b1: a width of 0 fails the value, and the record.
    f = ddr9({{"ZERO", desc("1600;&   ", "Zero", "ZZZZ", "(b1)")}});
    f += record(dr_leader(), {id9(9), {"ZERO", "x" + FTS}});
    r = browse(f);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.report, header("T.000") + "\nERROR READING DATA RECORD SUBFIELD");
}

TEST(Fc9Report, Ucs2ValuesOfOddLengthOrWithoutTerminator)
{
    // No terminator pair: a lone final 1E ends the value, and an odd last
    // byte is one U+FFFD. Neither a pair nor a final 1E: the value fails.
    std::string f = ddr9({{"NATF", desc("2600;&%/A", "National attribute", "*ATTL!ATVL", "(b12,A)")}});
    std::string odd = f + record(dr_leader(), {id9(1), {"NATF", bin(300, 2) + ucs2({0x041f}) + "\x69" + FTS}});
    Browse r = browse(odd);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(1, line("NATF", "ATTL", "b12", 2, "300") +
                                        line("NATF", "ATVL", "A", 3, "\xd0\x9f\xef\xbf\xbd")) +
                            EOFB);
    std::string open_end = f + record(dr_leader(), {id9(1), {"NATF", bin(300, 2) + ucs2({0x041f, 0x0069})}});
    r = browse(open_end);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.report, header("T.000") + "\nERROR READING DATA RECORD SUBFIELD");
}

// ---- the library's view ---------------------------------------------------

TEST(Fc9Library, FormatAndCharacterSetOfTheSubfieldAndTheFileBytes)
{
    Scratch dir("fc9lib");
    std::string f = ddr9({{"NATF", desc("2600;&%/A", "National attribute", "*ATTL!ATVL", "(b12,A)")},
                          {"POSN", desc("1600;&   ", "Position", "LAT!LON", "(B24,b48)")}});
    std::string u = ucs2({0x041F, 0x0020});
    f += record(dr_leader(), {id9(1), {"NATF", bin(300, 2) + u + UTS + '\0' + FTS + '\0'},
                              {"POSN", bin(static_cast<unsigned>(-5), 4, true) + dbl(2.5) + FTS}});
    write_file(dir / "L.000", f);
    FILE *fp = nullptr;
    long lvl = 0;
    char ice[2] = "", ccs[4] = "";
    ASSERT_EQ(beg123file((dir / "L.000").c_str(), 'r', &lvl, ice, ccs, &fp), 1);
    long ddr_len = 0;
    int status = 0;
    ASSERT_EQ(get123ddlen(fp, &ddr_len), 1);
    std::vector<char> ddr(static_cast<size_t>(ddr_len) + 1);
    ASSERT_EQ(rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), &status), 1);
    struct Want {
        const char *tag, *label, *fmt;
        std::string bytes;
        char d_type;
        long width;
        int bf_type, bf_msb, lex_set;
    };
    const Want want[] = {
        {"0001", "", "b12", bin(1, 2), 'b', 2, 1, 0, F123_CS_ASCII},
        {"NATF", "ATTL", "b12", bin(300, 2), 'b', 2, 1, 0, F123_CS_UCS2},
        {"NATF", "ATVL", "A", u, 'A', 0, 0, 0, F123_CS_UCS2},
        {"POSN", "LAT", "B24", bin(static_cast<unsigned>(-5), 4, true), 'B', 4, 2, 1, F123_CS_ASCII},
        {"POSN", "LON", "b48", dbl(2.5), 'b', 8, 4, 0, F123_CS_ASCII},
    };
    char buf[256], tag[F123_TAGSZ], descr[256], frmt[F123_FMTSZ];
    char lead = 0;
    for (const Want &w : want) {
        SCOPED_TRACE(std::string(w.tag) + " " + w.label);
        long len = 0;
        ASSERT_EQ(rd123sfld(fp, tag, &lead, buf, sizeof buf, &len, &status), 1);
        EXPECT_STREQ(tag, w.tag);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), w.bytes);
        ASSERT_EQ(chk123sfld(fp, tag, descr, sizeof descr, frmt, sizeof frmt), 1);
        EXPECT_STREQ(descr, w.label);
        EXPECT_STREQ(frmt, w.fmt);
        f123sfmt q;
        ASSERT_EQ(get123sfmt(fp, &q), 1);
        EXPECT_EQ(q.d_type, w.d_type);
        EXPECT_EQ(q.width, w.width);
        EXPECT_EQ(q.bf_type, w.bf_type);
        EXPECT_EQ(q.bf_msb, w.bf_msb);
        EXPECT_EQ(q.lex_set, w.lex_set);
        EXPECT_EQ(q.fc9, 1);
    }
    EXPECT_EQ(status, STAT_EOF);
    EXPECT_EQ(end123file(&fp), 1);
}

TEST(Fc9Library, FieldsBuiltFromValues)
{
    // add123sfld writes a binary form's W bytes as given (b and B alike);
    // a UCS-2 field, whose terminators are two-byte units, is added whole
    // with add123fld and refused value by value.
    Scratch dir("fc9build");
    std::string ddr = ddr9({{"FRID", desc("1600;&   ", "Feature", "RCNM!RCID!OBJL", "(b11,B14,b12)")},
                            {"NATF", desc("2600;&%/A", "National attribute", "*ATTL!ATVL", "(b12,A)")}});
    FILE *fp = nullptr;
    long lvl = 3;
    char ice[2] = "E", ccs[4] = " ! ";
    ASSERT_EQ(beg123file((dir / "B.000").c_str(), 'w', &lvl, ice, ccs, &fp), 1);
    ASSERT_EQ(wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())), 1);
    const std::string id = bin(1, 2), rcnm = bin(100, 1), rcid = bin(7, 4, true), objl = bin(300, 2);
    EXPECT_EQ(add123sfld(fp, "0001", id.data(), 2), 1);
    EXPECT_EQ(add123sfld(fp, "FRID", rcnm.data(), 1), 1);
    EXPECT_EQ(add123sfld(fp, "FRID", "\x01\x02", 2), 0); // B14 takes four bytes
    EXPECT_EQ(err123code(fp), F123_E_WIDTH);
    EXPECT_EQ(add123sfld(fp, "FRID", rcid.data(), 4), 1);
    EXPECT_EQ(add123sfld(fp, "FRID", objl.data(), 2), 1);
    EXPECT_EQ(add123sfld(fp, "NATF", objl.data(), 2), 0);
    EXPECT_EQ(err123code(fp), F123_E_VALUE);
    ASSERT_EQ(end123rec(fp), 1);
    ASSERT_EQ(end123file(&fp), 1);
    Browse r = browse(read_file(dir / "B.000"));
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("T.000") +
                            body(1, line("FRID", "RCNM", "b11", 1, "100") + line("FRID", "RCID", "B14", 4, "7") +
                                        line("FRID", "OBJL", "b12", 2, "300")) +
                            EOFB);
}

// ---- real files -----------------------------------------------------------

namespace {

std::string real_report(const std::string &rel)
{
    const std::filesystem::path p = std::filesystem::path(VANTARO_TESTDATA) / rel;
    if (!std::filesystem::exists(p)) return "";
    return browse(read_file(p.string())).report;
}

} // namespace

TEST(Fc9RealFiles, WorkedExamples)
{
    // The national attribute of the page: UCS-2 Ukrainian text that begins
    // with U+041F, 128 bytes.
    std::string r = real_report("s57/gdal-autotest/bug1526.000");
    if (r.empty()) GTEST_SKIP() << "no real files";
    EXPECT_NE(r.find(line("NATF", "ATTL", "b12", 2, "300") + line("NATF", "ATVL", "A", 128, "\xd0\x9fi\xd0\xb4 ")),
              std::string::npos);
    EXPECT_EQ(r.substr(r.size() - EOFB.size()), EOFB);
    // An S-57 record identifier and a dataset's doubles and counts.
    r = real_report("s57/noaa-US5WA22M/US5WA22M.000");
    EXPECT_EQ(r.find(line("0001", "", "b12", 2, "1") + line("DSID", "RCNM", "b11", 1, "10")), header("T.000").size());
    r = real_report("s101/iho-test-datasets/S-101_1.2/101AA00DS0001.000");
    EXPECT_NE(r.find(line("DSSI", "DCOX", "b48", 8, "0") + line("DSSI", "DCOY", "b48", 8, "0") +
                     line("DSSI", "DCOZ", "b48", 8, "0") + line("DSSI", "CMFX", "b14", 4, "10000000")),
              std::string::npos);
    EXPECT_NE(r.find(line("SPAS", "SMIN", "b14", 4, "4294967295")), std::string::npos);
}
