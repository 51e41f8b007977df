// The report line writer against a plain snprintf rendering of the same
// line: text and binary values, texts at and beyond their column widths,
// negative and large lengths, lines larger than the writer's buffer, the
// piece that the tag decides kept across lines, and the echo to the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "f123.h"
#include "report/report123.h"

namespace {

// A text in an array of at least 16 bytes, zero beyond it, as the driver's
// buffers hold it.
struct Text {
    std::vector<char> b;
    explicit Text(const std::string &s, size_t extra = 0) : b(s.size() + 17 + extra, '\0')
    {
        std::memcpy(b.data(), s.data(), s.size());
    }
    const char *p() const { return b.data(); }
};

// The line as the layout says it, by snprintf.
std::string reference(const std::string &tag, const std::string &descr, const std::string &frmts,
                      const std::string &val, long len, int reverse)
{
    std::vector<char> out(256 + 2 * val.size() + tag.size() + descr.size() + frmts.size());
    int n = std::snprintf(out.data(), out.size(), "\n%-5s %-8s %-6s %6ld", tag.c_str(), descr.c_str(), frmts.c_str(),
                          len);
    std::string line(out.data(), static_cast<size_t>(n));
    if (frmts.find('B') == std::string::npos) return line + " " + val.c_str();
    line += " Binary: ";
    for (long i = 0; i < len; ++i) {
        char hx[3];
        std::snprintf(hx, sizeof hx, "%02x", static_cast<unsigned char>(val[static_cast<size_t>(i)]));
        line += hx;
    }
    line += " (hex)";
    if (len == 4) {
        long v = 0;
        s123tol(val.data(), &v, reverse);
        char num[64];
        std::snprintf(num, sizeof num, " %12ld (decimal)", v);
        line += num;
    }
    return line;
}

struct Line {
    std::string tag, descr, frmts, val;
    long len;
    int reverse;
};

// Writes the lines through a writer with a buffer of `cap` bytes into a
// memory stream; returns what reached the stream (and the echo in *echoed).
std::string write_all(const std::vector<Line> &lines, size_t cap, std::string *echoed = nullptr)
{
    char *mem = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&mem, &size);
    char *emem = nullptr;
    size_t esize = 0;
    FILE *echo = echoed != nullptr ? open_memstream(&emem, &esize) : nullptr;
    std::vector<char> buf(cap);
    rep123out o;
    rep123start(&o, fp, buf.data(), cap);
    for (const Line &l : lines) {
        char tag[16] = {0};
        std::memcpy(tag, l.tag.data(), l.tag.size());
        Text d(l.descr), f(l.frmts), v(l.val);
        rep123line(&o, tag, d.p(), f.p(), v.p(), l.len, l.reverse, echo);
    }
    EXPECT_TRUE(rep123end(&o));
    std::fclose(fp);
    std::string got(mem, size);
    std::free(mem);
    if (echo != nullptr) {
        std::fclose(echo);
        echoed->assign(emem, esize);
        std::free(emem);
    }
    return got;
}

std::string expected(const std::vector<Line> &lines)
{
    std::string all;
    for (const Line &l : lines) all += reference(l.tag, l.descr, l.frmts, l.val, l.len, l.reverse);
    return all;
}

std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int c : v) s += static_cast<char>(c);
    return s;
}

const std::vector<Line> &cases()
{
    static const std::vector<Line> c = {
        {"0001", "MODN", "A", "LE01", 4, 0},
        {"", "", "", "", 0, 0},
        {"ABCDE", "ABCDEFGH", "ABCDEF", "x", 1, 0},               // every column exactly full
        {"ABCDEFGHI", "LONGER THAN EIGHT", "A(1234567)", "v", 1, 0}, // every column overflowing
        {"LINE", "X!Y", "R(10)", "  -12.5000", 10, 0},
        {"LINE", "NUMBER OF DIMENSIONS", "I", "2", 0, 0},
        {"LINE", "D", "I(6)", "123456", -7, 0},                   // a negative length
        {"LINE", "D", "I(6)", "123456", 123456789, 0},            // a length wider than its column
        {"LINE", std::string(40, 'L'), std::string(20, 'F'), std::string(300, 'v'), 300, 0},
        {"BITS", "X", "B(32)", bytes({0x00, 0x01, 0x02, 0x03}), 4, 0},
        {"BITS", "X", "B(32)", bytes({0xff, 0xff, 0xff, 0xfe}), 4, 1},
        {"BITS", "X", "B(32)", bytes({0x80, 0x00, 0x00, 0x00}), 4, 0},
        {"BITS", "X", "B(12)", bytes({0xab, 0xc0}), 2, 0},
        {"BITS", "X", "B", "", 0, 0},
        {"BITS", "X", "(B(8))", bytes({0x1e}), 1, 0},
        {"BITS", "X", "B(8000)", std::string(1000, '\xa5'), 1000, 0},
    };
    return c;
}

TEST(ReportLine, MatchesThePlainRendering)
{
    for (size_t i = 0; i < cases().size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<Line> one = {cases()[i]};
        EXPECT_EQ(write_all(one, 1 << 20), expected(one));
    }
}

TEST(ReportLine, TheTagPieceFollowsTheTag)
{
    // The same tag over several lines, a shorter tag that shares a prefix
    // with the one before, and back.
    std::vector<Line> lines = {{"ABCD", "A", "A", "1", 1, 0},  {"ABCD", "B", "A", "2", 1, 0},
                               {"AB", "C", "A", "3", 1, 0},    {"ABCD", "D", "A", "4", 1, 0},
                               {"ABCDEFG", "E", "A", "5", 1, 0}};
    EXPECT_EQ(write_all(lines, 1 << 20), expected(lines));
}

TEST(ReportLine, AnyBufferSizeGivesTheSameBytes)
{
    // Buffers smaller than one line, than a few, and large: lines are
    // flushed before they are composed, and a line larger than the whole
    // buffer is composed in place all the same.
    const std::string want = expected(cases());
    for (size_t cap : {256u, 300u, 1000u, 4096u, 1u << 20}) {
        SCOPED_TRACE("buffer of " + std::to_string(cap));
        EXPECT_EQ(write_all(cases(), cap), want);
    }
}

TEST(ReportLine, TheEchoGetsEveryLine)
{
    std::string echoed;
    std::string report = write_all(cases(), 256, &echoed);
    EXPECT_EQ(report, expected(cases()));
    EXPECT_EQ(echoed, report);
}

TEST(ReportLine, TextsGoAsTheyAreAndAWriteFailureIsKept)
{
    char *mem = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&mem, &size);
    std::vector<char> buf(256);
    rep123out o;
    rep123start(&o, fp, buf.data(), buf.size());
    const std::string big(1000, 'x'); // larger than the buffer
    rep123text(&o, "\nhead", 5);
    rep123text(&o, big.data(), big.size());
    rep123text(&o, "\n", 1);
    EXPECT_TRUE(rep123end(&o));
    std::fclose(fp);
    EXPECT_EQ(std::string(mem, size), "\nhead" + big + "\n");
    std::free(mem);

    // A stream that refuses writes: the failure is reported at the end.
    FILE *ro = std::fopen("/dev/null", "r");
    ASSERT_NE(ro, nullptr);
    rep123start(&o, ro, buf.data(), buf.size());
    rep123text(&o, big.data(), big.size());
    Text d("D"), f("A"), v("1");
    char tag[16] = "TAG";
    rep123line(&o, tag, d.p(), f.p(), v.p(), 1, 0, nullptr);
    EXPECT_FALSE(rep123end(&o));
    std::fclose(ro);
}

} // namespace
