// Tests of the write path: a DDR given as text, fields added in their file
// form, records written with their leader and directory (or, under leader
// reuse, as field areas alone), and write failures reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drive123.h"
#include "ddfbuild.h"
#include "f123.h"
#include "writer_fixtures.h"

namespace {

using ddfb::FT;
using ddfb::UT;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Strings rather than single characters, because a literal such as "12" plus a character value
// would be pointer arithmetic, not concatenation.
const std::string FTs(1, FT);
const std::string UTs(1, UT);

// The order of these descriptions matters: fields of a data record are accepted only in the order
// 0001, ABCD, BITS, BIGF. BITS holds 4 + 8 bits, which makes two bytes when packed.
std::string test_ddr()
{
    return ddfb::record(ddfb::ddr_leader('2'),
                        {
                            ddfb::ddr_0001(),
                            {"ABCD", ddfb::desc("1600;&", "TEXTS", "A!B", "(A,A)")},
                            {"BITS", ddfb::desc("1600;&", "BITS", "P!Q", "(B(4),B(8))")},
                            {"BIGF", ddfb::desc("1600;&", "BIG", "X!Y!Z", "(A,A,A)")},
                        });
}

// Owns the stream of one output file. The destructor covers tests that stop early at a failed
// assertion; after close() it relies on end123file having cleared fp, or the stream would be
// closed twice.
struct Writer {
    std::string path;
    FILE *fp = nullptr;
    explicit Writer(const std::string &name = "out.ddf") : path(ddfb::scratch_dir("wr") + "/" + name)
    {
        fp = wrfx::open_w(path);
    }
    ~Writer()
    {
        if (fp != nullptr) end123file(&fp);
    }
    bool ddr(const std::string &text) { return wr123ddrec(fp, text.data(), static_cast<long>(text.size())) == 1; }
    bool add(const std::string &tag, char id, const std::string &f)
    {
        return add123fld(fp, tag.c_str(), id, f.data(), static_cast<long>(f.size())) == 1;
    }
    // Stops at the first refused field without ending the record, so the fields accepted before it
    // stay pending and a later close may still write them.
    bool record(char id, const Fields &fields)
    {
        for (const auto &f : fields)
            if (!add(f.first, id, f.second)) return false;
        return end123rec(fp) == 1;
    }
    std::string close()
    {
        EXPECT_EQ(end123file(&fp), 1);
        // Read after the close, when buffered bytes and a still pending record have reached the
        // file.
        return ddfb::read_file(path);
    }
};

// Every field of a file as rd123fld delivers it: "tag leadid status bytes".
std::vector<std::string> fields_of(const std::string &path, long bufsize = 1 << 16, bool packed = false)
{
    std::vector<std::string> out;
    FILE *fp = wrfx::open_r(path);
    if (fp == nullptr) return {"OPEN FAILED"};
    // get123level makes this stream's record current, so the flag lands on the right file. It has
    // to be set before the fields are read.
    if (packed && get123level(fp)) cur_fm->compress = 1;
    long ddr_len = 0;
    int status = 0;
    if (!drive::read_ddr(fp, &ddr_len, &status)) {
        end123file(&fp);
        return {"DDR FAILED"};
    }
    std::vector<char> buf(static_cast<size_t>(bufsize));
    for (;;) {
        char tag[F123_TAGSZ];
        char id = 0;
        long len = 0;
        if (!rd123fld(fp, tag, &id, buf.data(), bufsize, &len, &status)) {
            // The last element tells how reading ended, so comparing the whole list also catches a
            // read that broke off early.
            out.push_back(status == STAT_EOF ? "EOF" : "FAIL");
            break;
        }
        std::string bytes;
        // A length of bufsize or more means the field did not fit. The reported length is still
        // the full one, so the same field is fetched again into a block of that size plus one
        // byte. A small bufsize therefore exercises this path on purpose.
        if (len >= bufsize) {
            std::vector<char> big(static_cast<size_t>(len) + 1);
            long again = 0;
            if (!get123fld(fp, big.data(), len + 1, &again) || again != len) {
                out.push_back("REFETCH FAILED");
                break;
            }
            bytes.assign(big.data(), static_cast<size_t>(len));
        } else {
            bytes.assign(buf.data(), static_cast<size_t>(len));
        }
        // In the expected lists the status is 2 while more fields of the record follow, 3 on a
        // record's last field when another record comes behind it, and 4 on the last field of the
        // file.
        out.push_back(std::string(tag) + " " + id + " " + std::to_string(status) + " " + wrfx::show(bytes));
    }
    end123file(&fp);
    return out;
}

TEST(WritePath, TwoFieldRecordByteForByte)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_NE(w.fp, nullptr);
    ASSERT_TRUE(w.ddr(ddr));
    ASSERT_TRUE(w.record('D', {{"0001", "12" + FTs}, {"ABCD", "xy" + UTs + "zw" + FTs}}));
    // The fields take 3 and 6 bytes, so the directory reads 0001 length 3 position 0, ABCD length
    // 6 position 3. In 1104 the first two digits are the sizes of length and position, the last is
    // the tag size.
    const std::string expect = ddr + "00046 D     00037   1104" + "000130ABCD63" + FTs + "12" + FTs + "xy" + UTs + "zw" + FTs;
    EXPECT_EQ(wrfx::show(w.close()), wrfx::show(expect));
}

// A field given with a unit terminator before its field terminator (as
// other writers end fields) reads back without an empty value after its
// last one: the writer, like the whole-field reader, writes it without that
// unit terminator.
TEST(WritePath, UnitTerminatorBeforeTheEndReadsBackWithoutAnExtraValue)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    ASSERT_TRUE(w.record('D', {{"0001", "1" + FTs}, {"ABCD", "xy" + UTs + "zw" + UTs + FTs}}));
    const std::string file = w.close();
    EXPECT_NE(file.find(FTs + "xy" + UTs + "zw" + FTs), std::string::npos);

    FILE *fp = wrfx::open_r(w.path);
    ASSERT_NE(fp, nullptr);
    long ddr_len = 0;
    int status = 0;
    // The length is asked for first so that the buffer can hold the whole descriptive record plus
    // one byte.
    ASSERT_TRUE(get123ddlen(fp, &ddr_len));
    std::vector<char> d(static_cast<size_t>(ddr_len) + 1);
    ASSERT_TRUE(rd123ddrec(fp, d.data(), static_cast<long>(d.size()), &status));
    std::vector<std::string> got;
    char tag[F123_TAGSZ], buf[64];
    char id = 0;
    long len = 0;
    while (rd123sfld(fp, tag, &id, buf, sizeof buf, &len, &status)) {
        got.push_back(std::string(tag) + "=" + std::string(buf, static_cast<size_t>(len)));
        // The last value arrives with a successful return and STAT_EOF together, so it is stored
        // before the loop is left.
        if (status == STAT_EOF) break;
    }
    EXPECT_EQ(status, STAT_EOF);
    // An empty value after "zw" would appear here as a fourth entry, "ABCD=".
    EXPECT_EQ(got, (std::vector<std::string>{"0001=1", "ABCD=xy", "ABCD=zw"}));
    end123file(&fp);
    EXPECT_EQ(fields_of(w.path), (std::vector<std::string>{"0001 D 2 1\\x1E", "ABCD D 4 xy\\x1Fzw\\x1E", "EOF"}));
}

TEST(WritePath, EntrySizesFollowTheLongestLength)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    // Lengths 9 and 10: two digits each, so 09 and 10.
    ASSERT_TRUE(w.record('D', {{"0001", "12345678" + FTs}, {"ABCD", "xxxx" + UTs + "yyyy" + FTs}}));
    const std::string file = w.close();
    // Leader 24, two entries of 4 + 2 + 1 and the terminator make 39 bytes; the fields add 9 + 10,
    // giving 58. The directory reads 0001 length 09 position 0, ABCD length 10 position 9.
    EXPECT_EQ(wrfx::show(file.substr(ddr.size(), 39)),
              wrfx::show("00058 D     00039   2104" + std::string("0001090ABCD109") + FTs));
}

TEST(WritePath, ClosingWritesThePendingRecordAndAnEmptyRecordWritesNothing)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    // Beginning and ending a record without a field succeeds but adds no byte, as the exact
    // comparison at the end shows.
    ASSERT_EQ(beg123rec(w.fp), 1);
    ASSERT_EQ(end123rec(w.fp), 1);
    // No end123rec follows, so it is the close that has to write this record: 24 + 6 + 1 + 2 = 33
    // bytes.
    ASSERT_TRUE(w.add("0001", 'D', "7" + FTs));
    const std::string file = w.close();
    EXPECT_EQ(wrfx::show(file), wrfx::show(ddr + "00033 D     00031   1104" + "000120" + FTs + "7" + FTs));
}

TEST(WritePath, BitStringsAreWrittenPacked)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    // The field in its file form: 1010 and 0xC3 packed into 0xAC 0x30.
    const std::string bits = std::string("\xAC\x30", 2) + FTs;
    ASSERT_TRUE(w.record('D', {{"0001", "1" + FTs}, {"BITS", bits}}));
    const std::string file = w.close();
    // Packed, the 12 bits run on across the byte border and four zero bits fill the second byte.
    // The last five bytes are thus the 0001 field's two and the three of BITS.
    EXPECT_EQ(wrfx::show(file.substr(file.size() - 5)), wrfx::show("1" + FTs + bits));
    // Read back with compress clear, each bit string has bytes of its own;
    // with it set (as the writer reads), the file form comes back.
    std::vector<std::string> back = fields_of(w.path);
    ASSERT_EQ(back.size(), 3u);
    // Unpacked, 1010 fills a byte of its own as 0xA0 and the eight bits that follow become 0xC3.
    EXPECT_EQ(back[1], "BITS D 4 " + wrfx::show(std::string("\xA0\xC3", 2) + FTs));
    back = fields_of(w.path, 1 << 16, true);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1], "BITS D 4 " + wrfx::show(bits));
}

TEST(WritePath, LongRecordGetsZeroLengthAndIsWrittenWhole)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    // 150003 bytes: larger than the 128000-byte work areas.
    const std::string big = std::string(50000, 'a') + UTs + std::string(50000, 'b') + UTs + std::string(50000, 'c') + FTs;
    ASSERT_TRUE(w.record('D', {{"0001", "1" + FTs}, {"BIGF", big}}));
    // A second record shows that the reader finds the next leader although the one before it
    // states no length.
    ASSERT_TRUE(w.record('D', {{"0001", "2" + FTs}}));
    const std::string file = w.close();
    const std::string rec = file.substr(ddr.size());
    // The length 150003 has six digits, so an entry takes 4 + 6 + 1 bytes and the base is 24 + 22
    // + 1 = 47. The whole record has 150052 bytes, more than five digits can state.
    EXPECT_EQ(rec.substr(0, 24), "00000 D     00047   6104");
    EXPECT_EQ(wrfx::show(rec.substr(24, 23)), wrfx::show("00010000020BIGF1500032" + FTs));
    EXPECT_EQ(rec.substr(47, 2 + big.size()), "1" + FTs + big);
    // The small buffer forces the second fetch in fields_of for the long field.
    std::vector<std::string> back = fields_of(w.path, 1000);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0], "0001 D 2 1" + wrfx::show(FTs));
    EXPECT_EQ(back[1], "BIGF D 3 " + wrfx::show(big));
    EXPECT_EQ(back[2], "0001 D 4 2" + wrfx::show(FTs));
    EXPECT_EQ(back[3], "EOF");
}

// The record length has five digits: a record of 99 999 bytes states it,
// one of 100 000 bytes states 0 (the reader takes it from the directory).
TEST(WritePath, RecordLengthAtTheFiveDigitBoundary)
{
    const std::string ddr = test_ddr();
    struct Case {
        long total;        // bytes of the record
        const char *stated; // its leader's length
    };
    for (const Case &c : {Case{99999, "99999"}, Case{100000, "00000"}}) {
        SCOPED_TRACE(c.total);
        Writer w("len" + std::to_string(c.total) + ".ddf");
        ASSERT_TRUE(w.ddr(ddr));
        // Leader 24, two directory entries of 4 + 5 + 1 and the terminator
        // (45 bytes), the 0001 field of 2 bytes, then BIGF.
        const long big_len = c.total - 45 - 2;
        // This gives 99952 or 99953 bytes. Both lengths have five digits, so the directory keeps
        // its size and only the total crosses the boundary.
        const std::string big = std::string(static_cast<size_t>(big_len) - 1, 'x') + FTs;
        ASSERT_TRUE(w.record('D', {{"0001", "1" + FTs}, {"BIGF", big}}));
        ASSERT_TRUE(w.record('D', {{"0001", "2" + FTs}}));
        const std::string file = w.close();
        const std::string rec = file.substr(ddr.size());
        EXPECT_EQ(rec.substr(0, 24), std::string(c.stated) + " D     00045   5104");
        EXPECT_EQ(wrfx::show(rec.substr(24, 21)), wrfx::show("0001000020BIGF" + std::to_string(big_len) + "2" + FTs));
        ASSERT_GE(rec.size(), static_cast<size_t>(c.total));
        EXPECT_EQ(rec.substr(45, 2), "1" + FTs);
        EXPECT_TRUE(rec.compare(47, big.size(), big) == 0);
        // The next record starts right behind it.
        EXPECT_EQ(rec.substr(static_cast<size_t>(c.total), 5), "00033");
        std::vector<std::string> back = fields_of(w.path, 1000);
        ASSERT_EQ(back.size(), 4u);
        EXPECT_EQ(back[1], "BIGF D 3 " + wrfx::show(big));
        EXPECT_EQ(back[2], "0001 D 4 2" + wrfx::show(FTs));
        EXPECT_EQ(back[3], "EOF");
    }
}

TEST(WritePath, LeaderReuseWritesFieldAreasOnly)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    // The first R record is written in full, with leader and directory: 37 + 2 + 5 = 44 bytes.
    // Later ones reuse that directory.
    ASSERT_TRUE(w.record('R', {{"0001", "1" + FTs}, {"ABCD", "ab" + UTs + "c" + FTs}}));
    long after_r = std::ftell(w.fp);
    ASSERT_TRUE(w.record('R', {{"0001", "2" + FTs}, {"ABCD", "de" + UTs + "f" + FTs}}));
    // The field area is 2 bytes for 0001 and 5 for ABCD.
    EXPECT_EQ(std::ftell(w.fp) - after_r, 7) << "only the field area follows the R record";
    // Under reuse the fields must fit the reused directory: a longer field
    // is refused, a record with entries left empty is not written, and both
    // can be put right.
    ASSERT_TRUE(w.add("0001", 'R', "3" + FTs));
    // Seven bytes, where the reused directory gives ABCD five. The refusal leaves the 0001 field
    // added before it pending.
    EXPECT_FALSE(w.add("ABCD", 'R', "ghij" + UTs + "k" + FTs));
    long before = std::ftell(w.fp);
    // The ABCD entry is still empty, so ending fails, and the unchanged position shows that no
    // part of the record went out.
    EXPECT_EQ(end123rec(w.fp), 0);
    EXPECT_EQ(std::ftell(w.fp), before);
    // The pending record survives both failures; with the missing field supplied it can be ended
    // normally.
    ASSERT_TRUE(w.add("ABCD", 'R', "gh" + UTs + "k" + FTs));
    ASSERT_EQ(end123rec(w.fp), 1);
    const std::string file = w.close();
    EXPECT_EQ(wrfx::show(file.substr(ddr.size())),
              wrfx::show("00044 R     00037   1104" + std::string("000120ABCD52") + FTs + "1" + FTs + "ab" + UTs + "c" + FTs +
                         "2" + FTs + "de" + UTs + "f" + FTs + "3" + FTs + "gh" + UTs + "k" + FTs));
}

TEST(WritePath, LeaderReuseReadsBack)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    ASSERT_TRUE(w.record('R', {{"0001", "1" + FTs}, {"ABCD", "ab" + UTs + "c" + FTs}}));
    ASSERT_TRUE(w.record('R', {{"0001", "2" + FTs}, {"ABCD", "de" + UTs + "f" + FTs}}));
    // Fields must come in the reused directory's order.
    EXPECT_FALSE(w.add("ABCD", 'R', "de" + UTs + "f" + FTs));
    // After an R record the file stays under reuse, so a record marked D is refused. Neither
    // refused field leaves anything pending, and the close adds nothing to the two records.
    EXPECT_FALSE(w.add("0001", 'D', "3" + FTs));
    w.close();
    std::vector<std::string> back = fields_of(w.path);
    std::vector<std::string> expect = {
        "0001 R 2 1" + wrfx::show(FTs), "ABCD R 3 ab\\x1Fc\\x1E", "0001 R 2 2" + wrfx::show(FTs),
        "ABCD R 4 de\\x1Ff\\x1E", "EOF"};
    EXPECT_EQ(back, expect);
}

TEST(WritePath, RefusedFieldsLeaveThePendingRecordAsItWas)
{
    const std::string ddr = test_ddr();
    Writer w;
    // Tried before the DDR on purpose: without descriptions no tag is known.
    EXPECT_FALSE(w.add("0001", 'D', "1" + FTs)) << "no DDR given yet";
    ASSERT_TRUE(w.ddr(ddr));
    EXPECT_FALSE(w.add("ABCD", 'D', "xy" + UTs + "zw" + FTs)) << "a record begins with 0001 at level 2";
    ASSERT_TRUE(w.add("0001", 'D', "12" + FTs));
    struct Case {
        const char *why;
        std::string tag;
        char id;
        std::string field;
    } cases[] = {
        {"tag not described", "ZZZZ", 'D', "x" + FTs},
        {"no field terminator", "ABCD", 'D', "xy" + UTs + "zw"},
        {"empty field", "ABCD", 'D', ""},
        {"leader identifier not D or R", "ABCD", 'X', "xy" + UTs + "zw" + FTs},
        {"another identifier in the same record", "ABCD", 'R', "xy" + UTs + "zw" + FTs},
        {"tag too long", "ABCDEFGHIJ", 'D', "x" + FTs},
        {"empty tag", "", 'D', "x" + FTs},
    };
    // The cases run while 0001 is already pending under identifier D, so each refusal could damage
    // a half-built record; the byte comparison below would show it.
    for (const Case &c : cases) EXPECT_FALSE(w.add(c.tag, c.id, c.field)) << c.why;
    ASSERT_TRUE(w.add("ABCD", 'D', "xy" + UTs + "zw" + FTs));
    ASSERT_EQ(end123rec(w.fp), 1);
    const std::string expect = ddr + "00046 D     00037   1104" + "000130ABCD63" + FTs + "12" + FTs + "xy" + UTs + "zw" + FTs;
    EXPECT_EQ(wrfx::show(w.close()), wrfx::show(expect));
}

TEST(WritePath, FieldsFollowTheDescriptiveRecordsOrder)
{
    const std::string ddr = test_ddr();
    Writer w;
    ASSERT_TRUE(w.ddr(ddr));
    ASSERT_TRUE(w.add("0001", 'D', "1" + FTs));
    // Leaving out ABCD is allowed. Only going back to an earlier description is refused.
    ASSERT_TRUE(w.add("BITS", 'D', std::string("\xAC\x30", 2) + FTs));
    EXPECT_FALSE(w.add("ABCD", 'D', "x" + UTs + "y" + FTs)) << "described before BITS";
    ASSERT_TRUE(w.add("BITS", 'D', std::string("\xAC\x30", 2) + FTs)) << "a tag may follow itself";
    ASSERT_TRUE(w.add("BIGF", 'D', "x" + UTs + "y" + UTs + "z" + FTs));
    ASSERT_EQ(end123rec(w.fp), 1);
    w.close();
    std::vector<std::string> back = fields_of(w.path);
    // Four fields and the closing "EOF"; the refused ABCD does not appear.
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[3], "BIGF D 4 x\\x1Fy\\x1Fz\\x1E");
}

TEST(WritePath, DdrMustBeOneWholeDescriptiveRecord)
{
    const std::string ddr = test_ddr();
    {
        Writer w;
        EXPECT_FALSE(w.ddr(ddr + "00032 D")) << "bytes behind the DDR";
    }
    {
        Writer w;
        // Dropping the last byte makes the text shorter than the length its leader states.
        EXPECT_FALSE(w.ddr(ddr.substr(0, ddr.size() - 1))) << "cut short";
    }
    {
        Writer w;
        EXPECT_FALSE(w.ddr(std::string(40, 'x'))) << "not a DDR";
    }
    {
        // A refused DDR leaves no descriptions behind; another may follow.
        Writer w;
        EXPECT_FALSE(w.ddr(ddr + "00032 D"));
        EXPECT_FALSE(w.add("0001", 'D', "1" + FTs));
        ASSERT_TRUE(w.ddr(ddr));
        ASSERT_TRUE(w.record('D', {{"0001", "7" + FTs}}));
        EXPECT_EQ(wrfx::show(w.close()), wrfx::show(ddr + "00033 D     00031   1104" + "000120" + FTs + "7" + FTs));
    }
    {
        Writer w;
        ASSERT_TRUE(w.ddr(ddr));
        EXPECT_FALSE(w.ddr(ddr)) << "a second DDR";
        // The refused second DDR changes nothing: the file holds the first one alone.
        EXPECT_EQ(wrfx::show(w.close()), wrfx::show(ddr));
    }
    {
        // A file opened for reading is not given a DDR.
        Writer w;
        ASSERT_TRUE(w.ddr(ddr));
        w.close();
        FILE *fp = wrfx::open_r(w.path);
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())), 0);
        // Closing a stream opened for reading succeeds and must not trim the file, which the
        // comparison below confirms.
        EXPECT_EQ(end123file(&fp), 1);
        EXPECT_EQ(ddfb::read_file(w.path), ddr);
    }
}

// After the DDR, the file's descriptor is pointed at the full device: every
// later write is refused, as on a full disk.
bool fill_disk(FILE *fp)
{
    int full = open("/dev/full", O_WRONLY);
    // dup2 exchanges the file beneath the same descriptor number, so fp and its buffer stay as
    // they are. Bytes still in the buffer go to the full device too, at the next flush.
    return full >= 0 && dup2(full, fileno(fp)) >= 0;
}

TEST(WritePath, RefusedWritesAreReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string ddr = test_ddr();
    const std::string dir = ddfb::scratch_dir("full");
    // A record larger than the stream's buffer: its own end reports it.
    EXPECT_TRUE(wrfx::in_child([&] {
        FILE *fp = wrfx::open_w(dir + "/a.ddf");
        // A failed setup step returns false, so the expectation holds only when the refused write
        // itself was reported.
        if (fp == nullptr || !wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())) || !fill_disk(fp)) return false;
        std::string big = std::string(20000, 'a') + UTs + "b" + FTs;
        // The temporary string lives until this condition has been evaluated, so its pointer must
        // not be kept beyond the call.
        if (!add123fld(fp, "0001", 'D', ("1" + FTs).data(), 2)) return false;
        if (!add123fld(fp, "ABCD", 'D', big.data(), static_cast<long>(big.size()))) return false;
        return end123rec(fp) == 0;
    }));
    // A small record stays in the buffer; the close reports it.
    EXPECT_TRUE(wrfx::in_child([&] {
        FILE *fp = wrfx::open_w(dir + "/b.ddf");
        if (fp == nullptr || !wr123ddrec(fp, ddr.data(), static_cast<long>(ddr.size())) || !fill_disk(fp)) return false;
        if (!add123fld(fp, "0001", 'D', ("1" + FTs).data(), 2)) return false;
        // A record that ended with 1 may still sit in the buffer, so success there does not mean
        // it reached the file; the result of the close has to be checked as well.
        return end123rec(fp) == 1 && end123file(&fp) == 0;
    }));
}

} // namespace
