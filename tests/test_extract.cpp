// Subfield value extraction: fixed-width and delimited text, packed and
// self-measuring bit strings, bounded by the field area and the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "f123.h"

namespace {

const std::string FTS(1, '\x1e');
const std::string UTS(1, '\x1f');

// A field area with a cursor into it and an output buffer.
class Extract : public ::testing::Test {
protected:
    fm rec{};
    fm *saved = nullptr;
    std::vector<char> area;
    char *cur = nullptr;
    char *end = nullptr;
    char out[64];

    void SetUp() override
    {
        saved = cur_fm;
        cur_fm = &rec;
    }
    void TearDown() override { cur_fm = saved; }

    // The area holds exactly the given bytes (no NUL behind them, so reading
    // past the end is caught by the sanitizer build).
    void set_area(const std::string &bytes)
    {
        area.assign(bytes.begin(), bytes.end());
        cur = area.data();
        end = area.data() + area.size();
        rec.bit_cnt = 0;
        rec.bit_bin = 0;
    }
    long pos() const { return static_cast<long>(cur - area.data()); }
    std::string text() const { return std::string(out); }
    std::string bytes(long n) const { return std::string(out, static_cast<size_t>(n)); }

    // Next fixed-width packed bit string; returns its bytes.
    std::string bits(long n)
    {
        long w = n;
        EXPECT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, sizeof out), 1);
        return bytes(w);
    }
};

TEST_F(Extract, DelimitedText)
{
    set_area("AB" + UTS + "CD" + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(text(), "AB");
    EXPECT_EQ(pos(), 3);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(text(), "CD" + FTS);
    EXPECT_EQ(pos(), 6);
    // Nothing left: neither delimiter nor terminator.
    EXPECT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 0);

    // The terminator as delimiter is consumed and not kept.
    set_area("AB" + FTS + "X");
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1e'), 1);
    EXPECT_EQ(text(), "AB");
    EXPECT_EQ(pos(), 3);

    // A delimiter behind the field's terminator does not count.
    set_area("AB" + FTS + "CD" + UTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(text(), "AB" + FTS);

    // Any delimiter character.
    set_area("1,22,333" + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, ','), 1);
    EXPECT_EQ(text(), "1");
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, ','), 1);
    EXPECT_EQ(text(), "22");
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, ','), 1);
    EXPECT_EQ(text(), "333" + FTS);

    // An empty value between two delimiters.
    set_area(UTS + "A" + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(pos(), 1);
}

TEST_F(Extract, DelimitedTextWithNulIsData)
{
    set_area(std::string("A\0B", 3) + UTS + "C" + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(bytes(4), std::string("A\0B\0", 4));
    EXPECT_EQ(pos(), 4);
    set_area(std::string("\0\0", 2) + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(bytes(3), std::string("\0\0", 2) + FTS);
    EXPECT_EQ(pos(), 3);
}

TEST_F(Extract, DelimitedTextBounds)
{
    // The area ends before the delimiter: fail, cursor unchanged.
    set_area("ABC" + UTS);
    end = area.data() + 3;
    EXPECT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 0);
    EXPECT_EQ(pos(), 0);
    // The value and its NUL must fit the buffer.
    set_area("ABC" + UTS);
    EXPECT_EQ(g123dstr(&cur, end, out, 3, '\x1f'), 0);
    EXPECT_EQ(pos(), 0);
    EXPECT_EQ(g123dstr(&cur, end, out, 4, '\x1f'), 1);
    EXPECT_EQ(text(), "ABC");
    set_area("AB" + FTS);
    EXPECT_EQ(g123dstr(&cur, end, out, 3, '\x1f'), 0);
    EXPECT_EQ(g123dstr(&cur, end, out, 4, '\x1f'), 1);
    // A delimiter of 0 names none: the value runs to the terminator.
    set_area(std::string("A\0B", 3) + FTS);
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\0'), 1);
    EXPECT_EQ(bytes(4), std::string("A\0B", 3) + FTS);
}

TEST_F(Extract, LongFieldCutValueByValue)
{
    // The cursor walks a long field of short values to its terminator.
    std::string f;
    for (int i = 0; i < 50000; ++i) f += "V" + UTS;
    f += FTS;
    set_area(f);
    for (int i = 0; i < 50000; ++i) {
        ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
        ASSERT_EQ(text(), "V");
    }
    ASSERT_EQ(g123dstr(&cur, end, out, sizeof out, '\x1f'), 1);
    EXPECT_EQ(text(), FTS);
    EXPECT_EQ(cur, end);
}

TEST_F(Extract, FixedWidthText)
{
    struct Case {
        std::string area;
        long width;
        int ok;
        std::string value;
        long moved;
    };
    const Case cases[] = {
        {"ABCDE", 3, 1, "ABC", 3},
        {"AB" + FTS, 3, 1, "AB", 3},
        {"AB" + FTS + "X", 3, 1, "AB" + FTS, 3},
        {FTS + "BC" + FTS, 3, 1, FTS + "BC", 3},
        {"AB" + FTS, 4, 0, "", 0},
        {"ABCD", 5, 0, "", 0},
        {"ABC" + FTS, 3, 1, "ABC", 3},
        {"ABC", 0, 1, "", 0},
        {"ABC", -1, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area + " width " + std::to_string(c.width));
        set_area(c.area);
        out[0] = 'x';
        EXPECT_EQ(g123sstr(&cur, end, out, sizeof out, c.width), c.ok);
        EXPECT_EQ(pos(), c.moved);
        if (c.ok) {
            EXPECT_EQ(text(), c.value);
        }
    }
}

TEST_F(Extract, FixedWidthTextWithNulIsData)
{
    // An A(11) value holding a NUL does not fail; the following text is not
    // taken as its end.
    set_area(std::string("ABC\0EFGHIJK", 11) + "L" + FTS);
    long w = 11;
    ASSERT_EQ(get123dval(&cur, end, 'A', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(bytes(12), std::string("ABC\0EFGHIJK\0", 12));
    EXPECT_EQ(w, 11);
    EXPECT_EQ(pos(), 11);
    w = 2;
    ASSERT_EQ(get123dval(&cur, end, 'A', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(text(), "L");
}

TEST_F(Extract, FixedWidthTextBounds)
{
    // The width runs past the end of the area (the bytes behind it are not
    // the area's).
    set_area("ABCDEF");
    end = area.data() + 4;
    EXPECT_EQ(g123sstr(&cur, end, out, sizeof out, 5), 0);
    EXPECT_EQ(pos(), 0);
    // The value and its NUL must fit the buffer.
    set_area("ABCDEFGHIJ");
    EXPECT_EQ(g123sstr(&cur, end, out, 10, 10), 0);
    EXPECT_EQ(pos(), 0);
    EXPECT_EQ(g123sstr(&cur, end, out, 11, 10), 1);
    // A width far beyond anything available.
    set_area("AB");
    EXPECT_EQ(g123sstr(&cur, end, out, sizeof out, 2147483647L), 0);
}

TEST_F(Extract, DvalChoosesTheMethod)
{
    // Delimiter 0 means the unit terminator.
    set_area("AB" + UTS + "CD,EF" + FTS);
    long w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'A', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(text(), "AB");
    ASSERT_EQ(get123dval(&cur, end, 'I', &w, ',', 1, out, sizeof out), 1);
    EXPECT_EQ(text(), "CD");
    EXPECT_EQ(w, 0);
    // A lower-case b is text, not a bit string.
    ASSERT_EQ(get123dval(&cur, end, 'b', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(text(), "EF" + FTS);
}

TEST_F(Extract, PackedBitStrings)
{
    set_area("\xAB\xCD");
    EXPECT_EQ(bits(4), "\xA0");
    EXPECT_EQ(bits(4), "\xB0");
    EXPECT_EQ(bits(8), "\xCD");
    EXPECT_EQ(cur, end);

    set_area("\xAB\xCD");
    EXPECT_EQ(bits(4), "\xA0");
    EXPECT_EQ(bits(8), "\xBC");
    EXPECT_EQ(rec.bit_cnt, 4);
    EXPECT_EQ(static_cast<unsigned char>(rec.bit_bin), 0xD0);

    set_area("\xAB\xCD\xEF");
    EXPECT_EQ(bits(4), "\xA0");
    EXPECT_EQ(bits(12), "\xBC\xD0");
    EXPECT_EQ(rec.bit_cnt, 0);
    EXPECT_EQ(bits(8), "\xEF");

    // Nine bits take two bytes; the second keeps only its top bit.
    set_area("\xFF\xFF");
    rec.bit_cnt = 0;
    EXPECT_EQ(bits(9), "\xFF\x80");
    EXPECT_EQ(rec.bit_cnt, 7);
    EXPECT_EQ(static_cast<unsigned char>(rec.bit_bin), 0xFE);

    // Single bits out of one byte, then a value spanning three bytes.
    set_area("\xA5\x0F\xF0\x3C");
    EXPECT_EQ(bits(1), "\x80");
    EXPECT_EQ(bits(1), std::string(1, '\0'));
    EXPECT_EQ(bits(3), "\x80");
    EXPECT_EQ(bits(19), std::string("\xA1\xFE\x00", 3));
    EXPECT_EQ(rec.bit_cnt, 0);
    EXPECT_EQ(bits(8), "\x3C");
}

// Values that take new bytes while bits of the last byte are left over,
// with a remainder other than 0 or 4 bits in the last byte taken: the bits
// carried into the next value must be the low ones of that byte. Expected
// values are the bit strings of the area cut by hand.
TEST_F(Extract, PackedBitsCarriedAcrossNewBytes)
{
    struct Case {
        const char *what;
        std::string area;
        std::vector<long> widths;
        std::vector<std::string> values;
    };
    const std::string Z(1, '\0');
    const std::string O = "\x80";
    const Case cases[] = {
        // 1010 | 1011 11 | 00 1101 | 1110 1111
        {"B(4),B(6),B(6) over AB CD EF", "\xAB\xCD\xEF", {4, 6, 6, 8}, {"\xA0", "\xBC", "\x34", "\xEF"}},
        // 101 | 10110 01 | 011010 | 00111100
        {"B(3),B(7) over B6 5A 3C", "\xB6\x5A\x3C", {3, 7, 6, 8}, {"\xA0", "\xB2", "\x68", "\x3C"}},
        // 1 | 0 | 1001010 | 0 0 0 1 1 1 1 1 1 1 1 0 0 0 0
        {"B(1),B(1),B(7) then single bits over A5 0F F0",
         "\xA5\x0F\xF0",
         {1, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {O, Z, "\x94", Z, Z, Z, O, O, O, O, O, O, O, O, Z, Z, Z, Z}},
        // 10100101 00001111 11110000, one bit at a time
        {"24 single bits over A5 0F F0",
         "\xA5\x0F\xF0",
         std::vector<long>(24, 1),
         {O, Z, O, Z, Z, O, Z, O, Z, Z, Z, Z, O, O, O, O, O, O, O, O, Z, Z, Z, Z}},
        // 11 | 111 0000 1 | 0101 1010 011
        {"B(2),B(8),B(11) over F0 A5 A6", "\xF0\xA5\xA6", {2, 8, 11, 3}, {"\xC0", "\xC2", "\x96\x80", "\xC0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.widths.size(), c.values.size());
        set_area(c.area);
        long total = 0;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            SCOPED_TRACE("value " + std::to_string(i + 1));
            EXPECT_EQ(bits(c.widths[i]), c.values[i]);
            total += c.widths[i];
            // The cursor stands behind every byte any bit was taken from,
            // and the bits not yet used are the ones carried over.
            EXPECT_EQ(pos(), (total + 7) / 8);
            EXPECT_EQ(rec.bit_cnt, (8 - total % 8) % 8);
        }
        EXPECT_EQ(cur, end);
    }
}

TEST_F(Extract, TextBetweenBitStringsDropsLeftOverBits)
{
    set_area("\xAB" "X" + UTS + "\xCD");
    EXPECT_EQ(bits(4), "\xA0");
    long w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'A', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(text(), "X");
    EXPECT_EQ(rec.bit_cnt, 0);
    EXPECT_EQ(bits(4), "\xC0");
}

TEST_F(Extract, UnpackedBitStringsStartOnBytes)
{
    set_area("\xAB\xCD");
    long w = 4;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 0, out, sizeof out), 1);
    EXPECT_EQ(bytes(w), "\xA0");
    w = 4;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 0, out, sizeof out), 1);
    EXPECT_EQ(bytes(w), "\xC0");
    EXPECT_EQ(rec.bit_cnt, 0);
}

TEST_F(Extract, SelfMeasuringBitStrings)
{
    // Prefix 2, 16: two data bytes; the value is prefix and data.
    set_area("216\xAB\xCD" + FTS);
    long w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(bytes(6), std::string("216\xAB\xCD\0", 6));
    EXPECT_EQ(pos(), 5);
    EXPECT_EQ(rec.bit_cnt, 0);

    // Twelve bits: the unused low bits of the last byte are cleared, and no
    // bits are carried over.
    set_area("212\xAB\xCD\xEF");
    w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(bytes(w), "212\xAB\xC0");
    EXPECT_EQ(rec.bit_cnt, 0);
    EXPECT_EQ(bits(8), "\xEF");

    // Bits left over before a self-measuring value are dropped.
    set_area("\xAB" "18\x5A");
    EXPECT_EQ(bits(4), "\xA0");
    w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(bytes(w), "18\x5A");

    // The same value read by g123bstr directly.
    set_area("216\xAB\xCD");
    w = 0;
    ASSERT_EQ(g123bstr(&cur, end, 1, out, sizeof out, &w), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(bytes(5), "216\xAB\xCD");
}

TEST_F(Extract, SelfMeasuringZeroBits)
{
    // A declared count of 0 bits is the prefix alone; the bytes after it
    // belong to the next value.
    set_area("10" + std::string("\xAB") + FTS);
    long w = 0;
    ASSERT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, sizeof out), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(bytes(3), std::string("10\0", 3));
    EXPECT_EQ(pos(), 2);
    set_area("10\xAB");
    w = 0;
    ASSERT_EQ(g123bstr(&cur, end, 1, out, sizeof out, &w), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(pos(), 2);
}

TEST_F(Extract, BitStringBounds)
{
    struct Case {
        const char *what;
        std::string area;
        long usable; // bytes of the area inside in_str_end
        long width;
        int left;    // bits left over before the call
        long buf;
    };
    const Case cases[] = {
        {"fixed past the area", "\xAB\xCD\xEF", 2, 24, 0, 64},
        {"left-over bits plus too few bytes", "\xAB\xCD", 1, 16, 4, 64},
        {"fixed past the buffer", "\xAB\xCD\xEF", 3, 24, 0, 3},
        {"huge width", "\xAB", 1, 2147483647L, 0, 64},
        {"self-measuring data past the area", "216\xAB\xCD", 4, 0, 0, 64},
        {"self-measuring digits past the area", "216\xAB\xCD", 2, 0, 0, 64},
        {"self-measuring nothing", "216", 0, 0, 0, 64},
        {"self-measuring count only", "216", 1, 0, 0, 64},
        {"self-measuring past the buffer", "216\xAB\xCD", 5, 0, 0, 5},
        {"self-measuring huge count", "9999999999", 10, 0, 0, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_area(c.area);
        end = area.data() + c.usable;
        rec.bit_cnt = c.left;
        rec.bit_bin = static_cast<char>(0x50);
        long w = c.width;
        EXPECT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, c.buf), 0);
        EXPECT_EQ(pos(), 0);
        if (c.width > 0) {
            // The packed state is untouched by the failure.
            EXPECT_EQ(rec.bit_cnt, c.left);
            EXPECT_EQ(static_cast<unsigned char>(rec.bit_bin), 0x50);
        }
    }
    // Exactly at the limits it succeeds.
    set_area("\xAB\xCD\xEF");
    long w = 24;
    EXPECT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, 4), 1);
    EXPECT_EQ(w, 3);
    set_area("216\xAB\xCD");
    w = 0;
    EXPECT_EQ(get123dval(&cur, end, 'B', &w, 0, 1, out, 6), 1);
    // Left-over bits alone need no bytes from the area.
    set_area("\xAB");
    EXPECT_EQ(bits(4), "\xA0");
    end = cur;
    EXPECT_EQ(bits(4), "\xB0");
}

TEST_F(Extract, BadArguments)
{
    set_area("AB" + FTS);
    long w = 0;
    EXPECT_EQ(get123dval(&cur, end, 'A', &w, 0, 1, out, 0), 0);
    EXPECT_EQ(get123dval(nullptr, end, 'A', &w, 0, 1, out, sizeof out), 0);
    EXPECT_EQ(g123dstr(&cur, end, nullptr, sizeof out, '\x1f'), 0);
    w = -3;
    EXPECT_EQ(g123bstr(&cur, end, 1, out, sizeof out, &w), 0);
    // Packed bits need a management record for their state.
    cur_fm = nullptr;
    w = 4;
    EXPECT_EQ(g123bstr(&cur, end, 1, out, sizeof out, &w), 0);
    w = 4;
    EXPECT_EQ(g123bstr(&cur, end, 0, out, sizeof out, &w), 1);
}

} // namespace
