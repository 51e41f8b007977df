// Tests of the files subsystem: the fixed-width readers, the end-of-file
// test, the tokeniser, the number and byte-order helpers, the release
// operations, and opening, selecting and closing files (the management
// record list seen through fm_hd and cur_fm), including every allocation
// failure of an open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

// The two terminator bytes as one-character strings, so that test data can be joined with +.
// Written inside a literal, a hex escape would swallow a following hex digit: "\x1eB" is read as
// one escape, not as 0x1E and B.
const std::string FTs(1, '\x1e');
const std::string UTs(1, '\x1f');

// A 24-byte DDR leader with the three probed positions given: interchange
// level (5), inline code extension indicator (7), character set (17-19).
std::string leader24(char level, char ice, const std::string &ccs)
{
    // The pieces add up to 5 + 1 + 1 + 1 + 4 + 5 + 3 + 4 = 24 bytes, which puts the level at 5,
    // the indicator at 7 and the character set at 17 to 19. ccs must be exactly three characters
    // long, or the total length shifts and the positions given in the tests no longer hold.
    std::string s = "00045";
    s += level;
    s += 'L';
    s += ice;
    s += "  06";
    s += "00030";
    s += ccs;
    s += "4404";
    return s;
}

// Every test starts and must end with no file open through the library and
// without a pending allocation failure.
class Files : public ::testing::Test {
protected:
    // Must stay declared before dir: members are initialised in the order of declaration, and dir
    // takes its value from scratch.path().
    const ddfb::Scratch scratch{"files"};
    const std::string dir = scratch.path();

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which would otherwise misread
        // a leftover record, since the tests look for the newest file directly behind fm_hd.
        ASSERT_EQ(fm_hd, nullptr) << "an earlier test left a file open";
        mem123_fail_at = 0;
        mem123_fail_sticky = 0;
    }
    void TearDown() override
    {
        // Disarmed here as well because a failed ASSERT leaves a test body early, and an armed
        // failure would then strike in the next test.
        mem123_fail_at = 0;
        mem123_fail_sticky = 0;
        EXPECT_EQ(fm_hd, nullptr) << "the test left a file open";
    }

    // Writes the bytes to a file in the scratch directory and returns its path. The leader probe
    // test passes the same name for all its cases, so it depends on write_file replacing the
    // previous content.
    std::string put(const std::string &name, const std::string &bytes)
    {
        std::string p = dir + "/" + name;
        ddfb::write_file(p, bytes);
        return p;
    }
    // A plain stream over the bytes (for the readers that need no record).
    FILE *stream(const std::string &bytes)
    {
        // The counter gives each call a file of its own (s0, s1, ...), so a second stream never
        // rewrites the file under one that is still open. The caller closes the stream.
        static int n = 0;
        FILE *fp = std::fopen(put("s" + std::to_string(n++), bytes).c_str(), "rb");
        // ASSERT_NE cannot be used in a function that returns a value, so the null stream is
        // passed on and the callers assert it themselves.
        EXPECT_NE(fp, nullptr);
        return fp;
    }
};

// Open file descriptors of this process (to see a stream left open).
int open_fds()
{
    // The directory stream opened here is itself among the descriptors counted. That adds the same
    // amount to both calls of a comparison, so equal results mean that no stream was gained or
    // lost in between.
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// ---- g123str ------------------------------------------------------------

TEST_F(Files, G123strTerminatorAndEndOfFileRules)
{
    struct Case {
        const char *what;
        std::string bytes;
        long count;
        int rc;
        std::string text; // checked when the text is terminated (rc 1, or a terminator met)
        bool terminated;
        long consumed;
    };
    // A terminator in the last of the count positions is dropped and the read succeeds: "AB" FT
    // with count 3 gives "AB" and 1. One that comes earlier ends the read with 0, although the
    // text before it is delivered: "A" FT "B" with count 3 consumes 2 bytes, gives "A" and leaves
    // "B" unread.
    const std::vector<Case> cases = {
        {"count 1 on a terminator: empty text", FTs, 1, 1, "", true, 1},
        {"terminator in the last position", "AB" + FTs, 3, 1, "AB", true, 3},
        {"terminator before the last position", "A" + FTs + "B", 3, 0, "A", true, 2},
        {"terminator first of 3", FTs + "AB", 3, 0, "", true, 1},
        {"full item, more follows", "ABCD", 3, 1, "ABC", true, 3},
        {"unit terminator is data", "A" + UTs + "B", 3, 1, "A" + UTs + "B", true, 3},
        {"count 0 reads nothing", FTs + "A", 0, 1, "", true, 0},
        {"end of file inside the item", "AB", 3, 0, "", false, 2},
        {"end of file at once", "", 1, 0, "", false, 0},
        {"negative count refused", "ABC", -1, 0, "", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = stream(c.bytes);
        ASSERT_NE(fp, nullptr);
        char buf[16];
        // The filler shows which bytes the reader wrote. For the rows without a terminated text
        // the start of the buffer is not compared, so its content after a failed read is not
        // something to build on.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(g123str(fp, buf, c.count), c.rc);
        if (c.terminated) {
            EXPECT_EQ(std::string(buf), c.text);
        }
        // Never a byte beyond count + 1.
        long limit = c.count < 0 ? 0 : c.count + 1;
        // With count 3 the reader may write bytes 0 to 3, three characters and the NUL, so 4 to 15
        // must still hold the filler. A negative count gives limit 0: the buffer must be
        // untouched.
        for (long i = limit; i < (long)sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
        EXPECT_EQ(std::ftell(fp), c.consumed);
        std::fclose(fp);
    }
}

TEST_F(Files, G123strKeepsNulBytesAsData)
{
    // The explicit length is needed because a string built from the bare literal would end at the
    // embedded NUL. The comparison below covers four bytes for the same reason: three of data and
    // the added terminator.
    FILE *fp = stream(std::string("A\0B", 3));
    ASSERT_NE(fp, nullptr);
    char buf[4];
    EXPECT_EQ(g123str(fp, buf, 3), 1);
    EXPECT_EQ(std::string(buf, 4), std::string("A\0B\0", 4));
    std::fclose(fp);
}

// ---- g123int ------------------------------------------------------------

TEST_F(Files, G123intConvertsFixedWidthItems)
{
    struct Case {
        const char *what;
        std::string bytes;
        long count;
        int rc;
        long value; // 777 = unchanged
        long consumed;
    };
    // Eleven characters is the longest item accepted, just enough for "-2147483648". A longer or
    // negative count is refused before anything is read. A text without leading digits, even an
    // empty one, succeeds with 0, so success alone does not prove that there was a number. When
    // the item ends early, the bytes up to that point are consumed but the value is left alone.
    const std::vector<Case> cases = {
        {"leading zeros", "00024", 5, 1, 24, 5},
        {"terminator in a count of 1", FTs, 1, 1, 0, 1},
        {"leading spaces and sign", "  -12", 5, 1, -12, 5},
        {"digits up to the first non-digit", "12AB", 4, 1, 12, 4},
        {"no digits", "ABCD", 4, 1, 0, 4},
        {"a single digit of a longer text", "345", 1, 1, 3, 1},
        {"11 characters", "00000000042", 11, 1, 42, 11},
        {"smallest 32-bit value", "-2147483648", 11, 1, INT32_MIN, 11},
        {"beyond 32 bits is clamped", "99999999999", 11, 1, INT32_MAX, 11},
        {"more than 11 refused, nothing read", "000000000001", 12, 0, 777, 0},
        {"negative count refused", "1", -1, 0, 777, 0},
        {"early terminator", "1" + FTs + "3", 3, 0, 777, 2},
        {"end of file", "12", 3, 0, 777, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *fp = stream(c.bytes);
        ASSERT_NE(fp, nullptr);
        long v = 777;
        EXPECT_EQ(g123int(fp, c.count, &v), c.rc);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(std::ftell(fp), c.consumed);
        std::fclose(fp);
    }
}

// ---- g123fstr -----------------------------------------------------------

// Bytes of every value, terminators and NULs included.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i / 256
    // shifts the next block by one. Byte 0 is 0, byte 256 is 1 (1793 & 0xff), and byte 114 is 0x1E
    // (798 & 0xff). A chunk stored at the wrong offset therefore does not compare equal by
    // accident.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return s;
}

TEST_F(Files, G123fstrReadsBlocksAcrossTheChunkSize)
{
    struct Case {
        const char *what;
        size_t file_len;
        long count;
        int rc;
        long got; // bytes delivered (and consumed)
    };
    // The lengths lie around a chunk of 32767 bytes: 40000 is one chunk and 7233 bytes, 65534 is
    // exactly two. Terminators in the pattern do not end the read; the count or the end of the
    // file does.
    const std::vector<Case> cases = {
        {"count 0", 100, 0, 1, 0},
        {"below one chunk", 100, 99, 1, 99},
        {"exactly one chunk", 32767, 32767, 1, 32767},
        {"one chunk and 7233", 40000, 40000, 1, 40000},
        {"two whole chunks", 65534, 65534, 1, 65534},
        {"more in the file than asked", 40010, 40000, 1, 40000},
        {"file ends inside the first chunk", 32000, 40000, 0, 32000},
        {"file ends inside the remainder", 40000 - 1, 40000, 0, 40000 - 1},
        {"empty file", 0, 5, 0, 0},
        {"negative count refused", 100, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = pattern(c.file_len);
        FILE *fp = stream(bytes);
        ASSERT_NE(fp, nullptr);
        // Larger than the biggest count, 65534, plus its terminator and the filler byte checked
        // behind it.
        const size_t cap = 70000;
        std::vector<char> buf(cap, '#');
        EXPECT_EQ(g123fstr(fp, buf.data(), c.count), c.rc);
        EXPECT_EQ(std::ftell(fp), c.got);
        EXPECT_EQ(std::string(buf.data(), c.got), bytes.substr(0, c.got));
        // This holds for failed reads too. A file of 32000 bytes read with count 40000 has its NUL
        // at 32000, and a negative count still puts one at byte 0, where g123str leaves the buffer
        // alone.
        EXPECT_EQ(buf[c.got], '\0'); // terminated right behind the bytes read
        EXPECT_EQ(buf[c.got + 1], '#');
        std::fclose(fp);
    }
}

// ---- set123stat ---------------------------------------------------------

TEST_F(Files, Set123statSeesTheEndWithoutConsuming)
{
    // Leader, then: 'X' at 24, 0x1A at 25, '^' at 26, NUL at 27, FT at 28,
    // 'Y' at 29, FT at 30 to 32, end at 33.
    std::string bytes = leader24('2', ' ', "   ") + "X\x1a^" + std::string(1, '\0') + FTs + "Y" + FTs + FTs + FTs;
    std::string path = put("stat.ddf", bytes);
    long lvl = 0;
    char ice[2], ccs[4];
    FILE *fp = nullptr;
    // Opened through the library, not with stream(), because set123stat returns 0 for a stream
    // that has no management record.
    ASSERT_EQ(beg123file(path.c_str(), 'r', &lvl, ice, ccs, &fp), 1);

    struct Case {
        const char *what;
        long pos;
        int status; // expected afterwards, starting from STAT_MID
        int next;   // the byte read next (EOF at the end)
    };
    // A field terminator alone does not decide the state; what follows it does. At 28 a 'Y' comes
    // next, so the data goes on; from 30 there are terminators up to the end, so the state is
    // STAT_EOF. The bytes 0x1A and '^' count as the end even with data behind them, while a NUL
    // does not.
    const std::vector<Case> cases = {
        {"another byte", 24, STAT_MID, 'X'},
        {"0x1A", 25, STAT_EOF, 0x1a},
        {"'^'", 26, STAT_EOF, '^'},
        {"a NUL byte", 27, STAT_MID, 0},
        {"a field terminator with another byte behind it", 28, STAT_MID, 0x1e},
        {"several field terminators up to the end", 30, STAT_EOF, 0x1e},
        {"one field terminator at the end", 32, STAT_EOF, 0x1e},
        {"the end of the file", 33, STAT_EOF, EOF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::clearerr(fp);
        ASSERT_EQ(std::fseek(fp, c.pos, SEEK_SET), 0);
        int status = STAT_MID;
        EXPECT_EQ(set123stat(fp, &status), 1);
        EXPECT_EQ(status, c.status);
        // The test has to look ahead, possibly over several terminators, so both the position and
        // the next byte are checked to prove that the stream was put back. A caller reads on as if
        // set123stat had not been called.
        EXPECT_EQ(std::ftell(fp), c.pos);
        EXPECT_EQ(std::getc(fp), c.next);
    }
    EXPECT_EQ(end123file(&fp), 1);
}

TEST_F(Files, Set123statWriteModeAndUnknownStream)
{
    std::string path = dir + "/w.ddf";
    long lvl = 2;
    char ice[2] = " ", ccs[4] = "   ";
    FILE *fp = nullptr;
    ASSERT_EQ(beg123file(path.c_str(), 'w', &lvl, ice, ccs, &fp), 1);
    // In write mode the stream stands at the end of what was written, and that must not be taken
    // for an end of file. A moved position would make the next write land in the wrong place.
    std::fputs("abc", fp);
    long pos = std::ftell(fp);
    int status = STAT_MID;
    EXPECT_EQ(set123stat(fp, &status), 1);
    EXPECT_EQ(status, STAT_MID);
    EXPECT_EQ(std::ftell(fp), pos);
    EXPECT_EQ(end123file(&fp), 1);

    // An empty file is already at its end, so a status that stays STAT_MID shows that the missing
    // record is noticed before the stream is judged.
    FILE *plain = stream("");
    ASSERT_NE(plain, nullptr);
    status = STAT_MID;
    EXPECT_EQ(set123stat(plain, &status), 0);
    EXPECT_EQ(status, STAT_MID);
    EXPECT_EQ(set123stat(nullptr, &status), 0);
    std::fclose(plain);
}

// ---- str123tok ----------------------------------------------------------

TEST_F(Files, Str123tokSkipsRunsOfDelimiters)
{
    // Runs of delimiters collapse, so an empty unit between two of them would vanish. The byte
    // 0xFF standing in the unit keeps it as a token of its own, as the last case shows.
    const std::string SEPs(1, '\xff');
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"A UT FT B", "A" + UTs + FTs + "B", {"A", "B"}},
        {"A and one UT", "A" + UTs, {"A"}},
        {"no delimiter", "ABC", {"ABC"}},
        {"empty text", "", {}},
        {"only delimiters", UTs + FTs + UTs, {}},
        {"leading and trailing runs", FTs + UTs + "A" + UTs + UTs + UTs + "BC" + FTs, {"A", "BC"}},
        {"marked empty units", "A" + UTs + SEPs + UTs + "B" + FTs, {"A", SEPs, "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tokeniser advances a char pointer through the text, so it is given a modifiable copy
        // with its own NUL, not the constant string of the case.
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        char *cur = buf.data();
        long len = 0;
        std::vector<std::string> got;
        while (char *t = str123tok(&cur, DEL_STR, &len)) {
            got.push_back(t);
            // Stops a tokeniser that never runs out. With two tokens expected, a third is let
            // through to show up in the comparison below, and a fourth ends the test.
            ASSERT_LE(got.size(), c.tokens.size() + 1) << "no end";
        }
        EXPECT_EQ(got, c.tokens);
        // Once exhausted it stays exhausted.
        EXPECT_EQ(str123tok(&cur, DEL_STR, &len), nullptr);
    }
}

TEST_F(Files, Str123tokLengthOnlyForTheLastToken)
{
    // The literal is split because C, D and E are hex digits and would otherwise become part of
    // the \x1f escape.
    char text[] = "AB\x1f" "CDE";
    char *cur = text;
    long len = 99;
    char *t = str123tok(&cur, DEL_STR, &len);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "AB");
    EXPECT_EQ(len, 99); // a token ended by a delimiter leaves the length alone
    t = str123tok(&cur, DEL_STR, &len);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "CDE");
    // The length arrives with the token that ends at the NUL. A caller that needs the length of an
    // earlier token has to measure it itself.
    EXPECT_EQ(len, 3);
    EXPECT_EQ(*cur, '\0');
}

// ---- numbers and byte order -----------------------------------------------

TEST_F(Files, I123toaWritesDecimalTextWithinTwelveBytes)
{
    struct Case {
        long num;
        const char *text;
    };
    const std::vector<Case> cases = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1000000, "1000000"},
        {-1000000, "-1000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
        // Beyond the 32-bit range the text is clamped, so that it still fits
        // the 12 bytes the callers provide.
        {LONG_MAX, "2147483647"},
        {LONG_MIN, "-2147483648"},
        {(long)INT32_MAX + 1, "2147483647"},
        {(long)INT32_MIN - 1, "-2147483648"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.num);
        // The longest result, "-2147483648", takes 11 characters and a NUL, which is exactly 12
        // bytes. The 8 bytes behind them hold filler to show an overrun.
        char buf[12 + 8];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(i123toa(c.num, buf), 1);
        EXPECT_STREQ(buf, c.text);
        for (size_t i = 12; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
    }
}

TEST_F(Files, Is123intgrClassifiesTags)
{
    struct Case {
        const char *text;
        int rc;
    };
    // Blanks or a tab, then a sign, may come first, but a digit must follow the sign directly, so
    // "- 7" is refused. Text behind the first digit does not matter: "12AB" counts as a number, as
    // g123int also converts its leading 12. "ABCD" is refused here, whereas g123int turns it into
    // 0.
    const std::vector<Case> cases = {
        {"-7", 1},   {"A12", 0}, {"", 0},    {"    ", 0}, {"0001", 1}, {"12AB", 1}, {"ABCD", 0},
        {" 42", 1},  {"+5", 1},  {"-", 0},   {"- 7", 0},  {"+", 0},    {"0", 1},    {"\t9", 1},
        {"\xff", 0}, {"LE01", 0}, {"0000", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(is123intgr(c.text), c.rc);
    }
    EXPECT_EQ(is123intgr(nullptr), 0);
}

TEST_F(Files, G123orderMatchesTheHost)
{
    // The lowest byte in memory of the value 1 is 1 on a host that stores the least significant
    // byte first, and 0 on the other kind. The first is order 0, the second order 1.
    std::uint32_t v = 1;
    unsigned char first;
    std::memcpy(&first, &v, 1);
    int order = -1;
    EXPECT_EQ(g123order(&order), 1);
    EXPECT_EQ(order, first == 1 ? 0 : 1);
}

TEST_F(Files, S123tolBothOrders)
{
    int order = 0;
    // The flag means "reverse the bytes", so its meaning depends on the host. With order 0, bytes
    // given most significant first need reversing (msb is 1) and the others do not (lsb is 0);
    // with order 1 it is the other way round.
    g123order(&order);
    // The flags that read the bytes most or least significant first here.
    const int msb = order == 0 ? 1 : 0;
    const int lsb = order == 0 ? 0 : 1;
    struct Case {
        const char *what;
        const char bytes[4];
        int reverse;
        long num;
    };
    // The four bytes form a signed 32-bit value that has to be sign-extended into the long: FF FF
    // FF FE is -2, not 4294967294.
    const std::vector<Case> cases = {
        {"258 most significant first", {0, 0, 1, 2}, msb, 258},
        {"258 least significant first", {2, 1, 0, 0}, lsb, 258},
        {"-2 most significant first", {'\xff', '\xff', '\xff', '\xfe'}, msb, -2},
        {"-2 least significant first", {'\xfe', '\xff', '\xff', '\xff'}, lsb, -2},
        {"smallest", {'\x80', 0, 0, 0}, msb, INT32_MIN},
        {"largest", {'\x7f', '\xff', '\xff', '\xff'}, msb, INT32_MAX},
        {"same bytes, one order", {1, 2, 3, 4}, msb, 0x01020304},
        {"same bytes, other order", {1, 2, 3, 4}, lsb, 0x04030201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long num = 777;
        EXPECT_EQ(s123tol(c.bytes, &num, c.reverse), 1);
        EXPECT_EQ(num, c.num);
    }
    // Any reverse flag other than 0 reverses.
    const char b[4] = {0, 0, 1, 2};
    long a = 0, z = 0;
    s123tol(b, &a, 1);
    s123tol(b, &z, 5);
    EXPECT_EQ(a, z);
}

// ---- release operations ---------------------------------------------------
// Structures are built through the library's allocator, so the sanitizer
// build sees every entry and text released exactly once.

template <class T> T *make() { return static_cast<T *>(mem123get(sizeof(T))); }

TEST_F(Files, ReleaseOperationsAcceptNull)
{
    // The release operations return a null pointer, so a caller can assign the result back to the
    // pointer it has just released.
    EXPECT_EQ(del123dim(nullptr), nullptr);
    EXPECT_EQ(del123drvals(nullptr), nullptr);
    EXPECT_EQ(del123labs(nullptr), nullptr);
    EXPECT_EQ(del123fmt(nullptr), nullptr);
}

TEST_F(Files, Del123dimReleasesTheWholeList)
{
    // Here and in the tests below, just the links and texts of interest are set. The others must
    // already be null when mem123get returns the entry, or the release would follow them.
    dm *head = make<dm>();
    dm *p = head;
    for (long len : {3, 4, 5}) {
        p->nxt = make<dm>();
        p = p->nxt;
        p->len = len;
    }
    EXPECT_EQ(del123dim(head), nullptr);
}

TEST_F(Files, Del123drvalsHeadOnlyAndRows)
{
    // A head without any rows must be released on its own.
    dv *head = make<dv>();
    EXPECT_EQ(del123drvals(head), nullptr);

    // Two rows of three values; one value empty (null text).
    head = make<dv>();
    dv *prev_row = head;
    for (int r = 0; r < 2; ++r) {
        dv *first = make<dv>();
        // Rows hang from each other through nxt_vset of their first value, and the values within a
        // row through nxt_val. The head carries no value; its nxt_vset leads to the first row.
        prev_row->nxt_vset = first;
        prev_row = first;
        dv *v = first;
        for (int i = 0; i < 3; ++i) {
            if (i) {
                v->nxt_val = make<dv>();
                v = v->nxt_val;
            }
            // The middle value of the second row keeps a null text, and the release has to go on
            // to the value behind it.
            if (!(r == 1 && i == 1)) v->value = mem123dup("val");
        }
    }
    EXPECT_EQ(del123drvals(head), nullptr);
}

TEST_F(Files, Del123labsThreeAndTwoLabelsWithEmptyOnes)
{
    // head -> set 1: "MODN", (empty), "OBRP"; set 2: (empty), "Y".
    sl *head = make<sl>();
    // Labels of one set are chained through nxt_lab, and the sets through nxt_lset of their first
    // label. An entry with a null label may stand first or in the middle without ending the chain.
    sl *s1 = make<sl>();
    s1->label = mem123dup("MODN");
    s1->nxt_lab = make<sl>();
    s1->nxt_lab->nxt_lab = make<sl>();
    s1->nxt_lab->nxt_lab->label = mem123dup("OBRP");
    sl *s2 = make<sl>();
    s2->nxt_lab = make<sl>();
    s2->nxt_lab->label = mem123dup("Y");
    head->nxt_lset = s1;
    s1->nxt_lset = s2;
    EXPECT_EQ(del123labs(head), nullptr);

    // A part of a structure: one set on its own.
    sl *lone = make<sl>();
    lone->label = mem123dup("X");
    lone->nxt_lab = make<sl>();
    EXPECT_EQ(del123labs(lone), nullptr);
}

TEST_F(Files, Del123fmtReleasesEachNodeOnceDespiteBackLinks)
{
    // (2(A,I),3(B)): root -> left group 2 -> left A -> right I; group 2 ->
    // right group 3 -> left B. Every node links back to its parent.
    fc *root = make<fc>();
    root->rep_no = 1;
    fc *g2 = make<fc>();
    g2->rep_no = 2;
    fc *a = make<fc>();
    a->d_type = 'A';
    fc *i = make<fc>();
    i->d_type = 'I';
    fc *g3 = make<fc>();
    g3->rep_no = 3;
    fc *b = make<fc>();
    b->d_type = 'B';
    root->left = g2;
    g2->back = root;
    g2->left = a;
    a->back = g2;
    a->right = i;
    i->back = a;
    g2->right = g3;
    g3->back = g2;
    g3->left = b;
    b->back = g3;
    EXPECT_EQ(del123fmt(root), nullptr);
}

TEST_F(Files, ReleaseOperationsSurviveLongChains)
{
    // Chains far longer than any stack would take as recursion depth.
    const int n = 200000;
    // Elements on one level hang on right and nested groups on left, so the two chains built here
    // make the release go deep along one link and then along the other. Neither may cost a stack
    // frame per node.
    fc *flat = make<fc>(); // a flat list of n elements
    fc *p = flat;
    for (int k = 0; k < n; ++k) {
        p->right = make<fc>();
        p->right->back = p;
        p = p->right;
    }
    EXPECT_EQ(del123fmt(flat), nullptr);
    fc *deep = make<fc>(); // n nested groups
    p = deep;
    for (int k = 0; k < n; ++k) {
        p->left = make<fc>();
        p->left->back = p;
        p = p->left;
    }
    EXPECT_EQ(del123fmt(deep), nullptr);

    // One set gets 200001 labels, and 200000 further sets of one label each then follow it. Both
    // long chains start at the same entry, so neither nxt_lab nor nxt_lset may be followed by
    // recursion.
    sl *labs = make<sl>();
    sl *set = make<sl>();
    labs->nxt_lset = set;
    sl *l = set;
    for (int k = 0; k < n; ++k) {
        l->nxt_lab = make<sl>();
        l = l->nxt_lab;
    }
    l = set;
    for (int k = 0; k < n; ++k) {
        l->nxt_lset = make<sl>();
        l = l->nxt_lset;
    }
    EXPECT_EQ(del123labs(labs), nullptr);
}

// ---- open, select, close -------------------------------------------------

struct Probe {
    // The starting values show what an open has filled in. The two arrays hold no NUL until
    // beg123file writes one, so they may be read as strings only after a successful open.
    long level = -1;
    char ice[2] = {'?', '?'};
    char ccs[4] = {'?', '?', '?', '?'};
    FILE *fp = nullptr;
};

// A return of 0 does not mean that there is nothing to close: when the file was opened but its
// leader was refused, p.fp holds the stream and the caller still has to release it.
int open_r(const std::string &path, Probe &p, char mode = 'r')
{
    return beg123file(path.c_str(), mode, &p.level, p.ice, p.ccs, &p.fp);
}

TEST_F(Files, Beg123fileModeLetters)
{
    std::string path = put("m.ddf", leader24('3', 'E', " ! "));
    for (char m : {'r', 'R'}) {
        SCOPED_TRACE(m);
        Probe p;
        ASSERT_EQ(open_r(path, p, m), 1);
        // A successful open leaves cur_fm on the list head, so the record must be selected by its
        // stream before open_mode is looked at. Capital letters are stored as small ones.
        ASSERT_TRUE(get123level(p.fp));
        EXPECT_EQ(cur_fm->open_mode, 'r');
        EXPECT_EQ(end123file(&p.fp), 1);
    }
    for (char m : {'w', 'W'}) {
        SCOPED_TRACE(m);
        Probe p;
        // In write mode the level, the indicator and the character set are input from the caller;
        // in read mode they are filled in from the leader.
        long lvl = 2;
        ASSERT_EQ(beg123file((dir + "/new.ddf").c_str(), m, &lvl, p.ice, p.ccs, &p.fp), 1);
        ASSERT_TRUE(get123level(p.fp));
        EXPECT_EQ(cur_fm->open_mode, 'w');
        EXPECT_EQ(end123file(&p.fp), 1);
    }
    // 'a' would be a valid mode for fopen but is not one here. The letter is refused before the
    // handle or the list is touched.
    for (char m : {'x', 'a', '\0'}) {
        SCOPED_TRACE((int)m);
        Probe p;
        p.fp = stdin; // the handle must stay as it was
        EXPECT_EQ(open_r(path, p, m), 0);
        EXPECT_EQ(p.fp, stdin);
        EXPECT_EQ(fm_hd, nullptr);
    }
}

TEST_F(Files, Beg123fileLeaderProbe)
{
    struct Case {
        const char *what;
        std::string bytes;
        int rc;
        long level;
        std::string ice, ccs;
    };
    const std::string T = FTs;
    // The probe ends at position 19, so 20 bytes are enough and 19 are not. The character set
    // follows the rule of g123str for a count of 3: a terminator at 19, the last position, gives
    // two characters and success, while one at 17 or 18 is a failure. A terminator at 7 fills the
    // only position of the indicator and leaves it empty.
    const std::vector<Case> cases = {
        {"level 1", leader24('1', ' ', "   "), 1, 1, " ", "   "},
        {"level 2", leader24('2', 'E', "ABC"), 1, 2, "E", "ABC"},
        {"level 3", leader24('3', 'E', " ! "), 1, 3, "E", " ! "},
        {"level 0", leader24('0', ' ', "   "), 0, -1, "", ""},
        {"level 4", leader24('4', ' ', "   "), 0, -1, "", ""},
        {"level space", leader24(' ', ' ', "   "), 0, -1, "", ""},
        {"level letter", leader24('A', ' ', "   "), 0, -1, "", ""},
        {"level terminator", leader24('\x1e', ' ', "   "), 0, -1, "", ""},
        {"terminator at 7: empty indicator", leader24('2', '\x1e', " ! "), 1, 2, "", " ! "},
        {"terminator at 17", leader24('2', 'E', T + "! "), 0, 2, "E", ""},
        {"terminator at 18", leader24('2', 'E', " " + T + " "), 0, 2, "E", ""},
        {"terminator at 19: two characters", leader24('2', 'E', " !" + T), 1, 2, "E", " !"},
        {"exactly 20 bytes", leader24('3', 'E', " ! ").substr(0, 20), 1, 3, "E", " ! "},
        {"19 bytes", leader24('3', 'E', " ! ").substr(0, 19), 0, 3, "E", ""},
        {"5 bytes", "00045", 0, -1, "", ""},
        {"4 bytes", "0004", 0, -1, "", ""},
        {"empty file", "", 0, -1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = put("probe.ddf", c.bytes);
        Probe p;
        int rc = open_r(path, p);
        EXPECT_EQ(rc, c.rc);
        ASSERT_NE(p.fp, nullptr); // opened: the stream is in the handle either way
        if (rc) {
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(std::string(p.ice), c.ice);
            EXPECT_EQ(std::string(p.ccs), c.ccs);
            // The probe has read into the leader; the stream must be back at the start so that the
            // leader can be read again in full.
            EXPECT_EQ(std::ftell(p.fp), 0);
            EXPECT_EQ(cur_fm, fm_hd); // a successful open leaves the head current
        } else {
            // The record stays linked and current, so the close releases it.
            ASSERT_NE(fm_hd, nullptr);
            // After a failed probe cur_fm stays on the new record directly behind the head,
            // whereas after a success it is the head itself.
            EXPECT_EQ(cur_fm, fm_hd->next);
            ASSERT_NE(cur_fm, nullptr);
            EXPECT_EQ(cur_fm->fp, p.fp);
        }
        EXPECT_EQ(end123file(&p.fp), 1);
        EXPECT_EQ(p.fp, nullptr);
    }
}

TEST_F(Files, Beg123fileMissingFile)
{
    Probe p;
    // Starting from a non-null handle shows that a failed open sets it to null. A refused mode
    // letter, in contrast, leaves the handle as it was.
    p.fp = stdin;
    EXPECT_EQ(open_r(dir + "/none.ddf", p), 0);
    EXPECT_EQ(p.fp, nullptr);
    EXPECT_EQ(fm_hd, nullptr);

    // With another file open, no record is added for the failed one.
    Probe a;
    ASSERT_EQ(open_r(put("a.ddf", leader24('2', ' ', "   ")), a), 1);
    EXPECT_EQ(open_r(dir + "/none.ddf", p), 0);
    ASSERT_NE(fm_hd, nullptr);
    ASSERT_NE(fm_hd->next, nullptr);
    EXPECT_EQ(fm_hd->next->fp, a.fp);
    EXPECT_EQ(fm_hd->next->next, nullptr);
    EXPECT_EQ(end123file(&a.fp), 1);
}

// The state of a freshly opened record.
void expect_new_record(const fm *r, FILE *fp, const std::string &name, char mode)
{
    // Shared by both modes. dl_hd is left to the callers because it differs: null after a read
    // open, the new leader after a write open. A failed ASSERT in here leaves this helper, not the
    // test that called it.
    EXPECT_EQ(r->fp, fp);
    ASSERT_NE(r->f_name, nullptr);
    EXPECT_EQ(std::string(r->f_name), name);
    EXPECT_EQ(r->open_mode, mode);
    EXPECT_EQ(r->cr_hd, nullptr);
    EXPECT_EQ(r->dd_hd, nullptr);
    EXPECT_EQ(r->dr_hd, nullptr);
    EXPECT_EQ(r->lp_hd, nullptr);
    EXPECT_EQ(r->rl_hd, nullptr);
    EXPECT_EQ(r->rs_hd, nullptr);
    // A new record already owns one entry for record positions, starting at 0, and cur_rp points
    // to it. nld_rp stays null.
    ASSERT_NE(r->rec_loc_hd, nullptr);
    EXPECT_EQ(r->rec_loc_hd->dr_start, 0);
    EXPECT_EQ(r->rec_loc_hd->next, nullptr);
    EXPECT_EQ(r->rec_loc_hd->back, nullptr);
    EXPECT_EQ(r->cur_rp, r->rec_loc_hd);
    EXPECT_EQ(r->nld_rp, nullptr);
    EXPECT_EQ(r->cur_dd, nullptr);
    EXPECT_EQ(r->cur_dr, nullptr);
    EXPECT_EQ(r->cur_dv, nullptr);
    EXPECT_EQ(r->cur_fc, nullptr);
    EXPECT_EQ(r->nld, 0);
    EXPECT_EQ(r->bit_cnt, 0);
    EXPECT_EQ(r->compress, 0);
    EXPECT_EQ(r->sf_state_dd, SDD_EMPTY);
    EXPECT_EQ(r->sf_state_dr, SDR_NONE);
}

void expect_head(const fm *h)
{
    // The head stands for no file: its stream is null and its name is an empty string, not a null
    // pointer. Open files begin at fm_hd->next.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->fp, nullptr);
    ASSERT_NE(h->f_name, nullptr);
    EXPECT_STREQ(h->f_name, "");
    EXPECT_EQ(h->open_mode, 0);
    EXPECT_EQ(h->back, nullptr);
    EXPECT_EQ(h->dl_hd, nullptr);
    EXPECT_EQ(h->rec_loc_hd, nullptr);
}

TEST_F(Files, Beg123fileRecordsOfBothModes)
{
    std::string rpath = put("r.ddf", leader24('3', 'E', " ! "));
    Probe r;
    ASSERT_EQ(open_r(rpath, r), 1);
    expect_head(fm_hd);
    ASSERT_NE(fm_hd->next, nullptr);
    expect_new_record(fm_hd->next, r.fp, rpath, 'r');
    EXPECT_EQ(fm_hd->next->dl_hd, nullptr);

    // Write mode creates only the DDR leader, from the caller's values.
    std::string wpath = dir + "/w.ddf";
    long lvl = 3;
    char ice[2] = "E";
    char ccs[4] = " ! ";
    FILE *w = nullptr;
    ASSERT_EQ(beg123file(wpath.c_str(), 'W', &lvl, ice, ccs, &w), 1);
    EXPECT_EQ(cur_fm, fm_hd);
    // New records are inserted directly behind the head, so the file opened last is always found
    // here and the one opened for reading has moved one place back.
    fm *wr = fm_hd->next;
    ASSERT_NE(wr, nullptr);
    expect_new_record(wr, w, wpath, 'w');
    ASSERT_NE(wr->dl_hd, nullptr);
    EXPECT_EQ(wr->dl_hd->ilevel, 3);
    EXPECT_EQ(wr->dl_hd->ice_ind, 'E');
    EXPECT_STREQ(wr->dl_hd->ccs_ind, " ! ");
    EXPECT_EQ(wr->dl_hd->s_tag, 0);
    // The file was created empty and is open for writing.
    struct stat st;
    // The leader exists in memory alone at this point; opening must not write any of it to the
    // file.
    ASSERT_EQ(stat(wpath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    EXPECT_EQ(end123file(&w), 1);
    EXPECT_EQ(end123file(&r.fp), 1);
}

TEST_F(Files, OpenOrderAndClosingInEitherOrder)
{
    std::string pa = put("a.ddf", leader24('1', ' ', "   "));
    std::string pb = put("b.ddf", leader24('2', ' ', "   "));
    for (bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "close A first" : "close B first");
        EXPECT_EQ(fm_hd, nullptr);
        Probe a, b;
        ASSERT_EQ(open_r(pa, a), 1);
        ASSERT_EQ(open_r(pb, b), 1);
        // head, B, A with back links.
        fm *h = fm_hd;
        expect_head(h);
        ASSERT_NE(h->next, nullptr);
        fm *rb = h->next;
        fm *ra = rb->next;
        ASSERT_NE(ra, nullptr);
        EXPECT_EQ(rb->fp, b.fp);
        EXPECT_EQ(ra->fp, a.fp);
        EXPECT_EQ(ra->next, nullptr);
        EXPECT_EQ(rb->back, h);
        EXPECT_EQ(ra->back, rb);

        // The result says whether the stream was found and is not the interchange level: B has a
        // leader of level 2 and also returns 1. What the call is needed for is its effect on
        // cur_fm.
        EXPECT_EQ(get123level(a.fp), 1);
        EXPECT_EQ(cur_fm, ra);
        EXPECT_EQ(get123level(b.fp), 1);
        EXPECT_EQ(cur_fm, rb);

        Probe &first = a_first ? a : b;
        Probe &second = a_first ? b : a;
        // The record that remains. Closing A takes away the last record of the list, closing B the
        // one between the head and A, so both ways of unlinking are run.
        fm *left = a_first ? rb : ra;
        EXPECT_EQ(end123file(&first.fp), 1);
        EXPECT_EQ(first.fp, nullptr);
        // A close leaves no record selected, even with another file still open. The next operation
        // on that file has to select it again with get123level.
        EXPECT_EQ(cur_fm, nullptr);
        // The head lives as long as some file is open and goes with the last one, which is why
        // fm_hd is null again after the second close.
        ASSERT_EQ(fm_hd, h);
        EXPECT_EQ(h->next, left);
        EXPECT_EQ(left->back, h);
        EXPECT_EQ(left->next, nullptr);
        EXPECT_EQ(get123level(second.fp), 1);

        EXPECT_EQ(end123file(&second.fp), 1);
        EXPECT_EQ(cur_fm, nullptr);
        EXPECT_EQ(fm_hd, nullptr);
    }

    // The next open makes a new head.
    Probe c;
    ASSERT_EQ(open_r(pa, c), 1);
    expect_head(fm_hd);
    ASSERT_NE(fm_hd->next, nullptr);
    EXPECT_EQ(fm_hd->next->fp, c.fp);
    EXPECT_EQ(fm_hd->next->back, fm_hd);
    EXPECT_EQ(end123file(&c.fp), 1);
}

TEST_F(Files, ClosingTheMiddleOfThree)
{
    std::string pa = put("a.ddf", leader24('1', ' ', "   "));
    Probe a, b, c;
    // The same path is opened three times, so the records can be told apart by their streams but
    // not by their names. The list is head, C, B, A, and closing B has to join C and A in both
    // directions.
    ASSERT_EQ(open_r(pa, a), 1);
    ASSERT_EQ(open_r(pa, b), 1);
    ASSERT_EQ(open_r(pa, c), 1);
    EXPECT_EQ(end123file(&b.fp), 1);
    fm *rc = fm_hd->next;
    ASSERT_NE(rc, nullptr);
    fm *ra = rc->next;
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(rc->fp, c.fp);
    EXPECT_EQ(ra->fp, a.fp);
    EXPECT_EQ(ra->back, rc);
    EXPECT_EQ(rc->back, fm_hd);
    EXPECT_EQ(ra->next, nullptr);
    EXPECT_EQ(end123file(&a.fp), 1);
    EXPECT_EQ(end123file(&c.fp), 1);
}

TEST_F(Files, SelectAndCloseUnknownStreams)
{
    FILE *plain = stream("x");
    ASSERT_NE(plain, nullptr);
    // No list at all.
    cur_fm = reinterpret_cast<fm *>(&plain); // anything non-null
    EXPECT_EQ(get123level(plain), 0);
    EXPECT_EQ(cur_fm, nullptr);
    EXPECT_EQ(get123level(nullptr), 0);
    EXPECT_EQ(cur_fm, nullptr);

    // With a file open: the head (whose stream is null) never matches.
    Probe a;
    ASSERT_EQ(open_r(put("a.ddf", leader24('2', ' ', "   ")), a), 1);
    EXPECT_EQ(get123level(plain), 0);
    EXPECT_EQ(cur_fm, nullptr);
    EXPECT_EQ(get123level(nullptr), 0);
    EXPECT_EQ(cur_fm, nullptr);

    // Closing what the library does not hold changes nothing.
    FILE *keep = plain;
    // For a stream without a record the close neither closes it nor clears the handle, so it stays
    // with the caller, who closes it below.
    EXPECT_EQ(end123file(&plain), 0);
    EXPECT_EQ(plain, keep);
    FILE *none = nullptr;
    EXPECT_EQ(end123file(&none), 0);
    EXPECT_EQ(end123file(nullptr), 0);
    ASSERT_NE(fm_hd, nullptr);
    EXPECT_EQ(fm_hd->next->fp, a.fp);

    EXPECT_EQ(end123file(&a.fp), 1);
    std::fclose(plain);
}

TEST_F(Files, CloseReleasesWhatARecordStillHolds)
{
    // State later operations leave behind (label pointers, a repetition
    // stack, a kept leader and fields, record positions, a file title) is
    // released by the close; the sanitizer build checks nothing is left.
    Probe a;
    ASSERT_EQ(open_r(put("a.ddf", leader24('2', ' ', "   ")), a), 1);
    ASSERT_EQ(get123level(a.fp), 1);
    fm *r = cur_fm;
    r->lp_hd = make<lp>();
    r->lp_hd->next = make<lp>();
    r->rs_hd = make<rs>();
    r->rs_hd->nxt = make<rs>();
    r->rl_hd = make<rl>();
    rp *p2 = make<rp>();
    r->rec_loc_hd->next = p2;
    p2->back = r->rec_loc_hd;
    // cur_rp and nld_rp point into the list that starts at rec_loc_hd, as cur_dr does into the one
    // at dr_hd. They own nothing: the close has to free each entry once, through its list, and not
    // again through these pointers.
    r->cur_rp = p2;
    r->nld_rp = p2;
    r->cr_hd = make<cr>();
    r->cr_hd->f_title = mem123dup("TITLE");
    r->cr_hd->tag_l = make<tl>();
    r->cr_hd->tag_l->next = make<tl>();
    r->dr_hd = make<dr>();
    r->dr_hd->next = make<dr>();
    r->cur_dr = r->dr_hd;
    r->nld = 1;
    EXPECT_EQ(end123file(&a.fp), 1);
    EXPECT_EQ(fm_hd, nullptr);
}

// ---- allocation failures of open and close -------------------------------

// Opens and closes a file the way the browse driver does, with the Nth
// allocation failing (and, sticky, every later one too), for N = 1, 2, ...
// until a run no longer reaches the failure. Every run must end with an
// empty list, no stream left open and nothing leaked (the sanitizer build
// checks the memory); another file open beforehand must stay as it was.
TEST_F(Files, AllocationFailureSweepOverOpenAndClose)
{
    std::string rpath = put("a.ddf", leader24('3', 'E', " ! "));
    std::string other = put("o.ddf", leader24('1', ' ', "   "));
    // Two modes, with and without another file, and single or lasting failure make eight sweeps,
    // each starting again at the first allocation.
    for (char mode : {'r', 'w'}) {
        for (bool with_other : {false, true}) {
            for (bool sticky : {false, true}) {
                std::string path = mode == 'r' ? rpath : dir + "/w.ddf";
                long n = 1;
                for (;; ++n) {
                    SCOPED_TRACE(std::string("mode ") + mode + (with_other ? ", another file open" : "") +
                                 (sticky ? ", every later allocation fails too" : "") + ", failing allocation " +
                                 std::to_string(n));
                    Probe keep;
                    if (with_other) {
                        // Opened before the failure is armed, so its own allocations succeed and
                        // are not part of the count.
                        ASSERT_EQ(open_r(other, keep), 1);
                    }
                    const int fds = open_fds();
                    // Taken after the other file is open, so that the difference counts the
                    // allocations of this run alone. The run has met the failure once that
                    // difference reaches n.
                    const long before = mem123_count;
                    mem123_fail_sticky = sticky ? 1 : 0;
                    mem123_fail_at = n;

                    Probe p;
                    long lvl = 2;
                    char ice[2] = "E", ccs[4] = " ! ";
                    int rc = mode == 'r' ? open_r(path, p) : beg123file(path.c_str(), mode, &lvl, ice, ccs, &p.fp);
                    // Measured before the close, because the failure may also strike there. An
                    // open that met it must return 0; a failure met later must still let
                    // end123file return 1.
                    const bool hit_open = mem123_count - before >= n;
                    int closed = -1;
                    if (p.fp != nullptr) {
                        // Asks whether the failed open got as far as linking a record. If it did,
                        // end123file has to release the record and the stream together; a plain
                        // fclose would leave the record in the list.
                        if (get123level(p.fp)) {
                            closed = end123file(&p.fp);
                        } else {
                            // Not taken into the list: the caller closes it.
                            EXPECT_EQ(rc, 0);
                            std::fclose(p.fp);
                            p.fp = nullptr;
                        }
                    }
                    const bool hit = mem123_count - before >= n;
                    // Disarmed before the checks, so that closing the other file below runs
                    // without an injected failure.
                    mem123_fail_at = 0;
                    mem123_fail_sticky = 0;

                    if (!hit) {
                        EXPECT_EQ(rc, 1);
                    }
                    if (hit_open) {
                        // The open met the failure: it must say so.
                        EXPECT_EQ(rc, 0);
                    }
                    // The value -1 means that end123file was not called, either because no stream
                    // was opened or because the stream was closed directly.
                    if (closed != -1) {
                        EXPECT_EQ(closed, 1);
                    }
                    EXPECT_EQ(p.fp, nullptr);
                    EXPECT_EQ(open_fds(), fds) << "a stream was left open";
                    if (with_other) {
                        ASSERT_NE(fm_hd, nullptr);
                        ASSERT_NE(fm_hd->next, nullptr);
                        EXPECT_EQ(fm_hd->next->fp, keep.fp);
                        EXPECT_EQ(fm_hd->next->next, nullptr);
                        EXPECT_EQ(end123file(&keep.fp), 1);
                    }
                    EXPECT_EQ(fm_hd, nullptr) << "the list is not empty after the close";
                    if (fm_hd != nullptr) return; // later runs would only repeat it
                    // The first run that does not reach its failure ends the sweep. If open and
                    // close made 5 allocations together, runs 1 to 5 would each fail at one of
                    // them and run 6 would pass untouched and stop here.
                    if (!hit) break;
                    ASSERT_LT(n, 100) << "the open never stops allocating";
                }
                // n is declared outside the loop for this check. A value of 1 would mean that the
                // first run met no failure at all, so the sweep would have tested nothing.
                EXPECT_GT(n, 1); // at least one failure was injected
            }
        }
    }
}

} // namespace
