// End-to-end tests of the report: run the vantaro binary on fixtures built
// with the fixture builder and compare the report byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "runbin.h"
#include "sample.h"

using namespace ddfb;

namespace {

// What one run left behind. The defaults stand for a run that gave no exit status and wrote no
// report, so neither can pass for a good result.
struct Result {
    int rc = -1;
    std::string console;
    std::string report;
};

// Runs vantaro in `dir` on `name` (relative to dir), with `input` on stdin.
Result run_vantaro(const std::string &dir, const std::string &name, const std::string &opts = "",
                const std::string &input = "")
{
    // The path taken: build the argument list, run the binary in dir, then pick up the report by
    // the name the binary derives from its input. A missing report is not an error here; the
    // caller's comparison fails on the empty text.
    Result r;
    runbin::Options opt;
    opt.cwd = dir;
    opt.stdin_text = input;
    std::vector<std::string> argv = {VANTARO_BIN};
    std::istringstream words(opts);
    // Options are split at white space, so no single option can hold a blank; the file name is
    // appended last and may.
    for (std::string w; words >> w;) argv.push_back(w);
    argv.push_back(name);
    runbin::Result run = runbin::run(argv, opt);
    // A run ended by a signal becomes -1, which matches neither 0 nor 1, the statuses the tests
    // expect.
    r.rc = run.signal == 0 ? run.status : -1;
    r.console = run.out;
    // The name is cut at its first dot, not its last: TEST.DDF gives TEST.txt, and A.B.000 would
    // give A.txt. A name without a dot gets .txt added.
    std::string rep = name.substr(0, name.find('.')) + ".txt";
    if (name.find('.') != std::string::npos) rep = name.substr(0, name.find('.') + 1) + "txt";
    // Opened just to learn whether the report exists, so that read_file is called for a file that
    // is there.
    FILE *f = std::fopen((dir + "/" + rep).c_str(), "rb");
    if (f) {
        std::fclose(f);
        r.report = read_file(dir + "/" + rep);
    }
    return r;
}

std::string header(const std::string &name)
{
    // Ends in a newline, and each report line starts with one, so a blank line stands between the
    // column rule and the first line.
    return "\n\nSDTS Report\n\n\nInput DDF file:  " + name +
           "\n\n\nField Subfield Format Length Data\n----- -------- ------ ------ ----\n";
}

// A text line, formatted with the report's own printf formats.
std::string tline(const std::string &tag, const std::string &descr, const std::string &fmt, long len,
                  const std::string &val)
{
    // The 64 extra bytes cover what the arguments do not: at most 19 bytes of padding (5 + 8 + 6),
    // up to 20 for the length, four blanks, the newline and the final zero, 45 in all. Sizing by
    // the arguments lets a value of 20000 bytes through uncut.
    std::vector<char> b(tag.size() + descr.size() + fmt.size() + val.size() + 64);
    std::snprintf(b.data(), b.size(), "\n%-5s %-8s %-6s %6ld %s", tag.c_str(), descr.c_str(), fmt.c_str(), len,
                  val.c_str());
    // Made from a C string, so a value holding a zero byte would end there; other control bytes
    // such as 0x1E pass through.
    return b.data();
}

// A binary line: hex bytes, and for 4 bytes the signed decimal, most
// significant byte first.
std::string bline(const std::string &tag, const std::string &descr, const std::string &fmt, const std::string &bytes)
{
    // Holds the start of the line, then each small piece in turn. The bytes are added to s one by
    // one, so their number is not bound by this buffer, but tag, label and format are.
    char b[4096];
    std::snprintf(b, sizeof b, "\n%-5s %-8s %-6s %6ld Binary: ", tag.c_str(), descr.c_str(), fmt.c_str(),
                  (long)bytes.size());
    std::string s = b;
    // The loop variable is unsigned so that 0xff prints as ff; a sign-extended char would print as
    // ffffffff.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%2.2x", (unsigned)c);
        s += b;
    }
    s += " (hex)";
    if (bytes.size() == 4) {
        // Each byte is made unsigned before it is shifted, which keeps bytes of 0x80 and above
        // from spreading into the higher ones. The bytes ff ff ff fe join to 0xfffffffe, which as
        // a signed number is -2.
        std::int32_t v = (std::int32_t)(((std::uint32_t)(unsigned char)bytes[0] << 24) |
                                        ((std::uint32_t)(unsigned char)bytes[1] << 16) |
                                        ((std::uint32_t)(unsigned char)bytes[2] << 8) | (unsigned char)bytes[3]);
        std::snprintf(b, sizeof b, " %12ld (decimal)", (long)v);
        s += b;
    }
    return s;
}

// The banners begin with a newline because report lines do not end with one. This one stands
// between records; after the last record EOFB takes its place.
const std::string EOR = "\n##### End of Record ##################################";
const std::string DOLLARS = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const std::string EOFB = DOLLARS + "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n" + DOLLARS;

// The identifier line has neither label nor format, and its length is the number of digits: 7
// gives 1, 12 gives 2.
std::string id_line(long id) { return tline("0001", "", "", (long)std::to_string(id).size(), std::to_string(id)); }

// A level 2 DDR with the record identifier field and the given fields.
std::string ddr2(const std::vector<Field> &fields)
{
    // The identifier comes first because the data records built in these tests also start with
    // their 0001 field.
    std::vector<Field> all = {ddr_0001()};
    all.insert(all.end(), fields.begin(), fields.end());
    return record(ddr_leader('2'), all);
}

// Googletest makes a new fixture object for each test, so tests do not share a scratch directory.
// Inside one test, repeated calls of browse with the same name write over the same input file.
class Report : public ::testing::Test {
protected:
    // Must stay declared before dir, which is initialised from it; members are initialised in the
    // order of declaration.
    const Scratch scratch{"report"};
    const std::string dir = scratch.path();
    // The name is also what the report's header shows, so a test that leaves it out has to expect
    // header("TEST.DDF").
    Result browse(const std::string &bytes, const std::string &name = "TEST.DDF")
    {
        write_file(dir + "/" + name, bytes);
        return run_vantaro(dir, name);
    }
};

} // namespace

TEST_F(Report, TextLineMatchesTheDocumentedExample)
{
    std::string f = ddr2({{"LE01", desc("1600;&", "LINE", "MODN!RCID", "(A(4),I(6))")}});
    // Fixed widths cut the ten characters without any separator: four for MODN, then six for RCID,
    // whose leading blanks belong to the value and show in the report.
    f += record(dr_leader(), {dr_0001(1), {"LE01", "SDTS     7" + std::string(1, FT)}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    // The line is spelled out here rather than built by tline, so a mistake in tline's own format
    // would show.
    EXPECT_NE(r.report.find("\nLE01  MODN     A(4)        4 SDTS"), std::string::npos);
    EXPECT_EQ(r.report, header("TEST.DDF") + id_line(1) + "\nLE01  MODN     A(4)        4 SDTS" +
                            tline("LE01", "RCID", "I(6)", 6, "     7") + EOFB);
}

TEST_F(Report, BinarySubfieldsInHexAndFourByteOnesAsDecimal)
{
    std::string f = ddr2({{"BINS", desc("1600;&", "BINARIES", "W!X!Y", "(B(16),B(32),B(64))")}});
    // The lengths are given because a plain literal would end at its first zero byte. Widths in
    // the format are in bits: B(16), B(32) and B(64) take 2, 4 and 8 bytes, 14 in all before the
    // terminator.
    std::string w("\x00\x80", 2), x("\xff\xff\xff\xfe", 4), y("\x01\x02\x03\x04\x05\x06\x07\xff", 8);
    f += record(dr_leader(), {dr_0001(1), {"BINS", w + x + y + FT}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.report.find("\nBINS  X        B(32)       4 Binary: fffffffe (hex)           -2 (decimal)"),
              std::string::npos);
    EXPECT_EQ(r.report, header("TEST.DDF") + id_line(1) + bline("BINS", "W", "B(16)", w) +
                            bline("BINS", "X", "B(32)", x) + bline("BINS", "Y", "B(64)", y) + EOFB);
    // The newline right after (hex) is the start of the next line, which proves that nothing
    // follows the hex digits.
    EXPECT_NE(r.report.find("Binary: 0080 (hex)\n"), std::string::npos) << "no decimal for 2 bytes";
}

TEST_F(Report, FourByteDecimalIsMostSignificantByteFirst)
{
    std::string f = ddr2({{"SADR", desc("1600;&", "SPATIAL ADDRESS", "X", "(B(32))")}});
    // Read most significant byte first this is 1 * 256 + 2 = 258; the other way round it would be
    // 33619968.
    f += record(dr_leader(), {dr_0001(1), {"SADR", std::string("\x00\x00\x01\x02", 4) + FT}});
    Result r = browse(f);
    EXPECT_NE(r.report.find("(hex)          258 (decimal)"), std::string::npos) << r.report;
}

TEST_F(Report, ArrayFieldReportsItsDimensionsFirst)
{
    std::string f = ddr2({{"GRID", desc("2100;&", "GRID", "", "(I(2))")}});
    // The data carry the shape themselves: 2 dimensions, of lengths 2 and 3, each number ended by
    // a unit terminator. Then 2 * 3 = 6 values of two characters follow without separators.
    std::string data = "2" + std::string(1, UT) + "2" + std::string(1, UT) + "3" + std::string(1, UT) + "111213212223" + FT;
    f += record(dr_leader(), {dr_0001(1), {"GRID", data}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    // The dimension lines carry length 0 although their values have a character. Their labels are
    // longer than the eight-column label field, which pads short text but does not cut long text.
    std::string want = header("TEST.DDF") + id_line(1) + tline("GRID", "NUMBER OF DIMENSIONS", "I", 0, "2") +
                       tline("GRID", "DIMENSION LENGTH", "I", 0, "2") + tline("GRID", "DIMENSION LENGTH", "I", 0, "3");
    for (const char *v : {"11", "12", "13", "21", "22", "23"}) want += tline("GRID", "", "I(2)", 2, v);
    EXPECT_EQ(r.report, want + EOFB);
}

TEST_F(Report, CartesianLabelsAreJoinedByBang)
{
    std::string f = ddr2({{"CART", desc("2600;&", "CARTESIAN", "A!B*C!D", "(A(1))")}});
    // Four values for two labels times two. The labels before the star change fastest, so w, x, y,
    // z belong to A!C, B!C, A!D, B!D.
    f += record(dr_leader(), {dr_0001(1), {"CART", "wxyz" + std::string(1, FT)}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("TEST.DDF") + id_line(1) + tline("CART", "A!C", "A(1)", 1, "w") +
                            tline("CART", "B!C", "A(1)", 1, "x") + tline("CART", "A!D", "A(1)", 1, "y") +
                            tline("CART", "B!D", "A(1)", 1, "z") + EOFB);
}

TEST_F(Report, RecordsEndWithTheRecordBannerAndTheFileWithTheFileBanner)
{
    std::string f = ddr2({{"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A)")}});
    for (int i = 1; i <= 3; ++i) f += record(dr_leader(), {dr_0001(i), {"ATTR", fld({"v" + std::to_string(i)})}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    std::string want = header("TEST.DDF");
    for (int i = 1; i <= 3; ++i) {
        want += id_line(i) + tline("ATTR", "NAME", "A", 2, "v" + std::to_string(i));
        // The last record gets the file banner in place of the record banner, not after it.
        want += (i < 3) ? EOR : EOFB;
    }
    EXPECT_EQ(r.report, want);
}

TEST_F(Report, LeaderReuseAfterAnRRecord)
{
    std::string f = ddr2({{"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A(3))")}});
    f += record(dr_leader('R'), {dr_0001(1), {"ATTR", "abc" + std::string(1, FT)}});
    // Under ISO 8211 a leader identifier of R lets later records reuse that leader and directory,
    // so these two hold their field area alone. Their values keep the three-byte length of abc,
    // since the reused directory describes them too.
    f += area({dr_0001(2), {"ATTR", "def" + std::string(1, FT)}});
    f += area({dr_0001(3), {"ATTR", "ghi" + std::string(1, FT)}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report, header("TEST.DDF") + id_line(1) + tline("ATTR", "NAME", "A(3)", 3, "abc") + EOR + id_line(2) +
                            tline("ATTR", "NAME", "A(3)", 3, "def") + EOR + id_line(3) +
                            tline("ATTR", "NAME", "A(3)", 3, "ghi") + EOFB);
}

TEST_F(Report, EndOfFileMarksAndTrailingBytes)
{
    std::string base = ddr2({{"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A(3))")}});
    base += record(dr_leader(), {dr_0001(1), {"ATTR", "abc" + std::string(1, FT)}});
    // Stops short of any banner, because the tail decides which one follows the record.
    std::string body = header("TEST.DDF") + id_line(1) + tline("ATTR", "NAME", "A(3)", 3, "abc");
    // Each tail is put after the same good file. Where the tail counts as padding, the file banner
    // follows with status 0. Otherwise the tail is taken as the start of another record: record 1
    // gets its record banner, then comes the error line, with status 1.
    struct Case {
        const char *what;
        std::string tail;
        std::string end;
        int rc;
    } cases[] = {
        {"0x1A after the last record", "\x1a", EOFB, 0},
        {"'^' padding after the last record", std::string(100, '^'), EOFB, 0},
        {"other bytes after the last record", "xyz", EOR + "\nERROR READING DATA RECORD SUBFIELD", 1},
        {"one field terminator after the last record", std::string(1, FT), EOFB, 0},
        {"field terminators after the last record", std::string(5, FT), EOFB, 0},
        {"a field terminator and another byte", std::string(1, FT) + "x", EOR + "\nERROR READING DATA RECORD SUBFIELD",
         1},
    };
    for (const Case &c : cases) {
        Result r = browse(base + c.tail);
        EXPECT_EQ(r.report, body + c.end) << c.what;
        EXPECT_EQ(r.rc, c.rc) << c.what;
    }
}

TEST_F(Report, TerminatorBytesInsideAFieldAreData)
{
    // A pixel of value 0x1E is a value of length 1 holding that byte; only the
    // field's last byte is its terminator.
    std::string file = ddr2({{"PIXL", desc("1600;&", "IMAGE", "PIX", "(A(1))")}});
    // Four bytes, three values: a, 0x1E and b. A reader that stopped at the first 0x1E would
    // report a alone.
    file += record(dr_leader(), {dr_0001(1), {"PIXL", "a" + std::string(1, FT) + "b" + std::string(1, FT)}});
    Result r = browse(file);
    EXPECT_EQ(r.report, header("TEST.DDF") + id_line(1) + tline("PIXL", "PIX", "A(1)", 1, "a") +
                            tline("PIXL", "PIX", "A(1)", 1, std::string(1, FT)) + tline("PIXL", "PIX", "A(1)", 1, "b") +
                            EOFB);
    EXPECT_EQ(r.rc, 0);
}

TEST_F(Report, DdrWithoutDataRecordsAndDdrErrors)
{
    std::string ddr = ddr2({{"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A(3))")}});
    // A DDR followed by nothing is a file without data records, read to its
    // end.
    Result r = browse(ddr);
    // No record banner appears, as there was no record to end.
    EXPECT_EQ(r.report, header("TEST.DDF") + EOFB);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos);

    // The header is expected even for a DDR that cannot be read, with the error line in place of
    // any banner. The same line must reach the console as well.
    std::string bad = ddr;
    bad[6] = 'X'; // leader identifier must be L
    r = browse(bad);
    EXPECT_EQ(r.report, header("TEST.DDF") + "\n*** ERROR READING DDR ***");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.console.find("\n*** ERROR READING DDR ***"), std::string::npos);
}

TEST_F(Report, LongValuesAndLabelsAreReportedWhole)
{
    // Lengths well beyond the column widths, to show that neither label nor value is cut to a
    // fixed size.
    std::string label(300, 'L');
    std::string value(20000, 'v');
    std::string f = ddr2({{"LONG", desc("1600;&", "LONG", label, "(A)")}});
    f += record(dr_leader(), {dr_0001(1), {"LONG", value + FT}});
    Result r = browse(f);
    EXPECT_EQ(r.rc, 0);
    // Compared with == inside EXPECT_TRUE so that a failure prints the first 400 characters
    // instead of both texts of over 20000.
    EXPECT_TRUE(r.report == header("TEST.DDF") + id_line(1) + tline("LONG", label, "A", 20000, value) + EOFB)
        << r.report.substr(0, 400);
}

TEST_F(Report, BundledSampleBrowsesToTheEnd)
{
    Result r = browse(sample_tr01le01(), "TR01LE01.DDF");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.report.substr(r.report.size() - EOFB.size()), EOFB);
    EXPECT_NE(r.report.find("\nSADR  !X       B(32)       4 Binary: "), std::string::npos) << r.report;
}

TEST_F(Report, InteractiveModeCopiesLinesAndObeysCommands)
{
    std::string f = ddr2({{"ATTR", desc("1600;&", "ATTRIBUTES", "NAME", "(A(3))")}});
    for (int i = 1; i <= 3; ++i) f += record(dr_leader(), {dr_0001(i), {"ATTR", "ab" + std::to_string(i) + FT}});
    write_file(dir + "/I.DDF", f);
    // The exact prompt, starting with a newline like the report lines, so that it can be joined to
    // them in the expected console text.
    const std::string prompt = "\nCommands:      b       - switch to batch mode"
                               "\n               q       - quit program"
                               "\n               <enter> - display next record"
                               "\nEnter command: ";
    // Enter continues; q quits after the second record, with status 0.
    Result r = run_vantaro(dir, "I.DDF", "-i", "\nq\n");
    EXPECT_EQ(r.rc, 0);
    std::string rec1 = id_line(1) + tline("ATTR", "NAME", "A(3)", 3, "ab1") + EOR;
    std::string rec2 = id_line(2) + tline("ATTR", "NAME", "A(3)", 3, "ab2") + EOR;
    // No file banner: q ends the run before record 3 is read, so the report stops after the second
    // record's banner.
    EXPECT_EQ(r.report, header("I.DDF") + rec1 + rec2);
    // Records and prompts must follow one another with nothing between them.
    EXPECT_NE(r.console.find(rec1 + prompt + rec2 + prompt), std::string::npos) << r.console;

    // b switches to batch mode: no more copies or prompts, report complete.
    r = run_vantaro(dir, "I.DDF", "-i", "b\n");
    EXPECT_EQ(r.rc, 0);
    std::string rec3 = id_line(3) + tline("ATTR", "NAME", "A(3)", 3, "ab3");
    EXPECT_EQ(r.report, header("I.DDF") + rec1 + rec2 + rec3 + EOFB);
    // Record 1 was shown before the prompt that b answers; from record 2 on the console stays
    // silent, so that prompt is also its last text.
    EXPECT_EQ(r.console.find(rec2), std::string::npos);
    EXPECT_EQ(r.console.substr(r.console.size() - prompt.size()), prompt);
}

// Every real file beside the project is browsed by the binary to its
// end-of-file banner or to one of the report's error lines; under the
// sanitizer build the binary's own leak check makes any leak fail the run.
TEST(RealFiles, BrowseToTheEndOrANamedError)
{
    namespace fs = std::filesystem;
    const fs::path root = VANTARO_TESTDATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no real files at " << root;
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    // Directory iteration has no fixed order; sorting gives each file the same link name from run
    // to run.
    std::sort(files.begin(), files.end());
    // A folder that exists but holds no files is a failure, whereas a folder that is not there
    // skips the test.
    ASSERT_FALSE(files.empty());

    const Scratch scratch("real");
    const std::string &dir = scratch.path();
    // Each finished file raises one of the two, so their sum numbers the links: F0.DDF, F1.DDF and
    // so on.
    int complete = 0, ddr_refused = 0;
    for (const fs::path &f : files) {
        const std::string rel = fs::relative(f, root).string();
        SCOPED_TRACE(rel);
        std::string bytes = read_file(f.string());
        // 24 bytes is the length of an ISO 8211 leader; anything shorter cannot be such a file.
        ASSERT_GE(bytes.size(), 24u);
        // The report goes beside the name given, so the file is reached through
        // a link in the scratch directory.
        std::string name = "F" + std::to_string(complete + ddr_refused) + ".DDF";
        // The root has to be an absolute path: a relative link target would be looked up from the
        // scratch directory.
        fs::create_symlink(f, dir + "/" + name);
        Result r = run_vantaro(dir, name);
        // A file that is broken at the ISO 8211 level ends with the error
        // line of the record where it breaks; every other one is complete.
        const bool broken = rel == "s101/gdal-autotest/invalid/non_increasing_field_offset.000";
        if (broken) {
            // The error line is 34 characters and its newline, 35 in all; the report must hold
            // something before it.
            ASSERT_GE(r.report.size(), 36u);
            EXPECT_EQ(r.report.substr(r.report.size() - 35), "\nERROR READING DATA RECORD SUBFIELD");
            EXPECT_EQ(r.rc, 1);
            ++ddr_refused;
        } else {
            // Needed before the next line: for a shorter report the unsigned subtraction would
            // wrap round and substr would throw.
            ASSERT_GE(r.report.size(), EOFB.size());
            EXPECT_EQ(r.report.substr(r.report.size() - EOFB.size()), EOFB);
            EXPECT_EQ(r.rc, 0);
            ++complete;
        }
        // Removes the link itself, not the real file it points to.
        fs::remove(dir + "/" + name);
    }
    std::printf("real files: %d complete, %d ending at a broken record\n", complete, ddr_refused);
}

// A 64-bit FNV-1a hash of a text: the checksum kept for each real file's
// report and console text.
std::string fnv64(const std::string &s)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
        // The order matters: multiplying before the exclusive or is a different hash (FNV-1) and
        // would disagree with the kept list. The product is meant to wrap at 64 bits.
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // Sixteen hex digits, padded with zeros, and the final zero byte.
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

// The report and console text of every real file, as checksums kept in
// tests/corpus-reports.txt: a change to the reader shows every report it
// changes. Each file is browsed under its own name (the report's header
// shows it). With VANTARO_UPDATE_CORPUS_REPORTS=1 in the environment the
// test writes the list anew instead, for a change that means to alter
// reports; the difference of the list then names them.
TEST(RealFiles, ReportsAreAsRecorded)
{
    namespace fs = std::filesystem;
    const fs::path root = VANTARO_TESTDATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no real files at " << root;
    const std::string list = std::string(VANTARO_SOURCE_DIR) + "/tests/corpus-reports.txt";
    std::map<std::string, std::string> kept;
    {
        std::istringstream in(read_file(list));
        std::string line;
        // The key is the text before the first blank and the value the whole line. Since the
        // lookup below uses the full relative path, paths in the corpus must not contain blanks.
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') kept[line.substr(0, line.find(' '))] = line;
    }
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const Scratch scratch("sums");
    std::string now = "# file, exit status, report and console checksums (64-bit FNV-1a) of vantaro FILE\n";
    for (const fs::path &f : files) {
        const std::string rel = fs::relative(f, root).string();
        // Names can repeat between folders, and create_symlink throws if the link exists, so each
        // link needs a directory where its name is free. Reports could clash as well: X.000 and
        // X.001 both give X.txt.
        const std::string dir = scratch.subdir("f");
        fs::create_symlink(f, dir + "/" + f.filename().string());
        Result r = run_vantaro(dir, f.filename().string());
        const std::string line = rel + " " + std::to_string(r.rc) + " " + fnv64(r.report) + " " + fnv64(r.console);
        now += line + "\n";
        auto it = kept.find(rel);
        if (it == kept.end())
            ADD_FAILURE() << rel << ": not in the list";
        else
            EXPECT_EQ(it->second, line) << "the report of " << rel << " changed";
    }
    // Comes after the comparisons, so the run that renews the list still fails for each line that
    // changed; the next one passes. The list is replaced as a whole, which drops entries whose
    // files are gone.
    if (const char *u = std::getenv("VANTARO_UPDATE_CORPUS_REPORTS"); u != nullptr && std::string(u) == "1")
        write_file(list, now);
}

// The pixel field of an image file (ADRG, SRP) by the file's own directory:
// its length, and whether its last byte is a field terminator.
long pixel_bytes(const std::string &b)
{
    // Reads a decimal number from a fixed-width part of the file; std::stol throws if there are no
    // digits.
    auto num = [&](size_t at, size_t n) { return std::stol(b.substr(at, n)); };
    size_t pos = static_cast<size_t>(num(0, 5)); // past the DDR
    // Stays -1 when no SCN field turns up, which the caller's check for a positive count catches.
    long pixels = -1;
    while (pos + 24 <= b.size()) {
        long rl = num(pos, 5), da = num(pos + 12, 5);
        // The leader's entry map: how many digits a directory entry uses for length and position,
        // and how many characters for the tag.
        size_t ls = static_cast<size_t>(num(pos + 20, 1)), ps = static_cast<size_t>(num(pos + 21, 1)),
               ts = static_cast<size_t>(num(pos + 23, 1));
        // The byte before the field area is the directory's terminator, so an entry must end
        // before da. With entries of 11 bytes and da = 47, those at 24 and 35 end at 35 and 46 and
        // are read; one at 46 would end at 57 and stops the loop.
        for (size_t q = pos + 24; q + ls + ps + ts < pos + static_cast<size_t>(da); q += ls + ps + ts) {
            if (b.compare(q, ts, "SCN") != 0) continue;
            long len = num(q + ts, ls), at = num(q + ts + ls, ps);
            // Positions in the directory count from the start of the field area, hence da + at.
            size_t last = pos + static_cast<size_t>(da + at + len - 1);
            // One byte is one pixel, so a field of 101 bytes ending in a terminator has 100
            // pixels. With several SCN fields the last one counts.
            pixels = len - (b[last] == FT ? 1 : 0);
        }
        pos += static_cast<size_t>(rl);
    }
    return pixels;
}

// Every pixel of an image field is reported, terminator bytes among them:
// only the field's last byte can be its terminator.
TEST(RealFiles, ImageFieldsAreReadWhole)
{
    namespace fs = std::filesystem;
    const fs::path root = VANTARO_TESTDATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no real files at " << root;
    const Scratch scratch("image");
    const std::string &dir = scratch.path();
    int seen = 0;
    for (const char *set : {"adrg", "srp"}) {
        // Either image set may be absent; the check of seen at the end demands at least one image
        // between them.
        if (!fs::is_directory(root / set)) continue;
        for (const auto &e : fs::recursive_directory_iterator(root / set)) {
            if (!e.is_regular_file() || e.path().extension() != ".IMG") continue;
            SCOPED_TRACE(e.path().string());
            const std::string bytes = read_file(e.path().string());
            long want = pixel_bytes(bytes);
            ASSERT_GT(want, 0);
            const std::string name = "IMG" + std::to_string(seen++) + ".DDF";
            fs::create_symlink(e.path(), dir + "/" + name);
            Result r = run_vantaro(dir, name);
            EXPECT_EQ(r.rc, 0);
            ASSERT_GE(r.report.size(), EOFB.size());
            EXPECT_EQ(r.report.substr(r.report.size() - EOFB.size()), EOFB);
            long lines = 0;
            // The newline in the pattern ties each match to the start of a line, so one match is
            // one reported pixel.
            for (size_t at = r.report.find("\nSCN   !PIX "); at != std::string::npos;
                 at = r.report.find("\nSCN   !PIX ", at + 1))
                ++lines;
            EXPECT_EQ(lines, want);
            fs::remove(dir + "/" + name);
        }
    }
    EXPECT_GT(seen, 0);
}
