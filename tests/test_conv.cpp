// Report texts of nine-character field controls: the character set named by
// the escape sequence, A values converted to UTF-8 (ISO 8859-1, UCS-2 with
// surrogates, NUL ends), the end of a value among two-byte terminators, and
// binary forms read from their format text and written as decimal, shortest
// floating point or hex. Every text is also written into buffers of every
// smaller size to show that the writes stay in them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conv123.h"
#include "ddfbuild.h"

namespace {

using ddfb::hx;


// Filler written into every byte of an output buffer before a call and compared afterwards, so
// that a byte written outside the allowed room shows up as a changed one. A stray write of this
// same value would go unseen.
const char GUARD = '\x5a';

// ---- Character sets ------------------------------------------------------

TEST(CharacterSet, EscapeSequencesOfTheFieldControls)
{
    struct Case {
        const char *esc;
        // The length is given apart from the text because the match depends on it: "-A " with 3
        // characters is Latin-1, while "-A" with 2 is unknown, and so is "%/A " with 4 although it
        // begins with a known sequence.
        size_t n;
        int set;
    } cases[] = {
        {"   ", 3, CS123_ASCII},    {"-A ", 3, CS123_LATIN1},  {"%/A", 3, CS123_UCS2},
        {"%/G", 3, CS123_UTF8},     {"%/B", 3, CS123_UNKNOWN}, {"-a ", 3, CS123_UNKNOWN},
        {"-A!", 3, CS123_UNKNOWN},  {" A-", 3, CS123_UNKNOWN}, {"(B ", 3, CS123_UNKNOWN},
        {"-A", 2, CS123_UNKNOWN},   {"", 0, CS123_UNKNOWN},    {"%/A ", 4, CS123_UNKNOWN},
    };
    for (const Case &c : cases) EXPECT_EQ(cs123class(c.esc, c.n), c.set) << "'" << c.esc << "' n=" << c.n;

    // As a caller takes them from whole field controls.
    const std::string natf = "2600;&%/A", rid = "0500;&   ", attf = "1600;&-A ";
    // The first six characters, "2600;&", are skipped, which leaves the three of the escape
    // sequence: 9 - 6 = 3.
    EXPECT_EQ(cs123class(natf.data() + 6, natf.size() - 6), CS123_UCS2);
    EXPECT_EQ(cs123class(rid.data() + 6, rid.size() - 6), CS123_ASCII);
    EXPECT_EQ(cs123class(attf.data() + 6, attf.size() - 6), CS123_LATIN1);
}

// One value and what its conversion must give. Both the full-size and the short-buffer test walk
// the same table, so a new row is checked at every buffer size without further code.
struct TextCase {
    const char *what;
    int set;
    // A std::string rather than a C string, since many values hold zero bytes that would otherwise
    // end them early.
    std::string in;
    std::string out;  // UTF-8 expected
    // The zero that ends a text is not counted: for 41 00 00 00 42 00 in UCS-2 the text is "A" and
    // this is 2, not 4 or 6.
    size_t used;      // bytes of the value the text covers
};

// The ATVL value of the first NATF field of s57/gdal-autotest/bug1526.000:
// 64 characters of Ukrainian text, the letters Cyrillic but for a Latin 'i'.
const char *const NATF_UCS2 =
    "1f 04 69 00 34 04 20 00 47 04 30 04 41 04 20 00 3f 04 69 00 32 04 34 04 35 04 3d 04 3d 04 38 04"
    "45 04 20 00 32 04 69 00 42 04 40 04 69 00 32 04 20 00 3d 04 30 04 20 00 53 00 20 00 32 04 69 00"
    "34 04 20 00 3c 04 30 04 4f 04 3a 04 30 04 20 00 3d 04 30 04 43 04 42 04 3e 04 44 04 3e 04 3d 04"
    "20 00 3d 04 35 04 20 00 37 04 30 04 32 04 36 04 34 04 38 04 20 00 47 04 43 04 42 04 3d 04 3e 04";
const char *const NATF_TEXT = "Пiд час пiвденних вiтрiв на S вiд маяка наутофон не завжди чутно";

// U+FFFD, the replacement character, as its three UTF-8 bytes. The UCS-2 cases expect one for each
// surrogate without its partner and one for a single byte left over at the end.
const std::string FFFD = "\xef\xbf\xbd";

std::vector<TextCase> text_cases()
{
    // UCS-2 units stand low byte first: 3d d8 00 de is the pair D83D DE00, so 0x10000 + (0x3d <<
    // 10) + 0x200 = 0x1F600, in UTF-8 f0 9f 98 80. A zero ends such a text only as a whole unit,
    // hence 00 41 is the letter U+4100. Literals such as "\xf1" "al" are split because a hex
    // escape would otherwise take the following 'a' as one more digit. Values with a NUL inside
    // are built with their length for the same reason of not losing their tail.
    return {
        {"NATF text", CS123_UCS2, hx(NATF_UCS2), NATF_TEXT, 128},
        {"one letter U+041F", CS123_UCS2, hx("1f 04"), "П", 2},
        {"code point boundaries", CS123_UCS2, hx("7f 00 80 00 ff 07 00 08 ff ff"),
         "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", 10},
        {"zero byte high half", CS123_UCS2, hx("00 41"), "\xe4\x84\x80", 2},
        {"surrogate pair", CS123_UCS2, hx("3d d8 00 de"), "\xf0\x9f\x98\x80", 4},
        {"pair between letters", CS123_UCS2, hx("41 00 3d d8 00 de 42 00"), "A\xf0\x9f\x98\x80" "B", 8},
        {"highest pair", CS123_UCS2, hx("ff db ff df"), "\xf4\x8f\xbf\xbf", 4},
        {"high surrogate last", CS123_UCS2, hx("41 00 3d d8"), "A" + FFFD, 4},
        {"high then letter", CS123_UCS2, hx("3d d8 41 00"), FFFD + "A", 4},
        {"high then high then low", CS123_UCS2, hx("3d d8 3d d8 00 de"), FFFD + "\xf0\x9f\x98\x80", 6},
        {"low surrogate alone", CS123_UCS2, hx("00 de 41 00"), FFFD + "A", 4},
        {"low then high", CS123_UCS2, hx("00 de 3d d8"), FFFD + FFFD, 4},
        {"high then half a unit", CS123_UCS2, hx("3d d8 00"), FFFD + FFFD, 3},
        {"odd last byte", CS123_UCS2, hx("41 00 42"), "A" + FFFD, 3},
        {"one byte", CS123_UCS2, hx("41"), FFFD, 1},
        {"lone zero byte", CS123_UCS2, hx("41 00 00"), "A" + FFFD, 3},
        {"U+0000 ends the text", CS123_UCS2, hx("41 00 00 00 42 00"), "A", 2},
        {"U+0000 first", CS123_UCS2, hx("00 00 42 00"), "", 0},
        {"UCS-2 empty", CS123_UCS2, "", "", 0},

        {"Latin-1 letters", CS123_LATIN1, "Se\xf1" "al \xc5" "land", "Señal Åland", 11},
        {"Latin-1 ends", CS123_LATIN1, "\x80\xa0\xff", "\xc2\x80\xc2\xa0\xc3\xbf", 3},
        {"Latin-1 long ASCII run", CS123_LATIN1, "0123456789abcdefghijklmnop", "0123456789abcdefghijklmnop", 26},
        {"Latin-1 high byte after a word", CS123_LATIN1, "abcdefgh\xe9" "abcdefg\xe8" "x",
         "abcdefghéabcdefgèx", 18},
        {"Latin-1 NUL ends", CS123_LATIN1, std::string("ab\0\xe9", 4), "ab", 2},
        {"Latin-1 NUL after a word", CS123_LATIN1, std::string("abcdefghij\0kl", 13), "abcdefghij", 10},
        {"Latin-1 empty", CS123_LATIN1, "", "", 0},

        {"ASCII as it stands", CS123_ASCII, "SDTS 7", "SDTS 7", 6},
        {"ASCII NUL ends", CS123_ASCII, std::string("ab\0cd", 5), "ab", 2},
        {"ASCII high bytes stand", CS123_ASCII, "\xe9\x80", "\xe9\x80", 2},
        {"UTF-8 as it stands", CS123_UTF8, "Пiд", "Пiд", 5},
        {"UTF-8 NUL ends", CS123_UTF8, std::string("\xd0\x9f\0x", 4), "\xd0\x9f", 2},
        {"unknown set as it stands", CS123_UNKNOWN, hx("1f 04 69 00"), hx("1f 04 69"), 3},
    };
}

TEST(CharacterSet, ValuesToUtf8)
{
    for (const TextCase &c : text_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<char> in(c.in.begin(), c.in.end()); // exact size: the sanitizer sees a read past it
        // The room is computed from the set and the input size alone, before the text is known,
        // and must be enough for the whole of it. That is why put has to equal len below.
        size_t room = cs123room(c.set, in.size());
        // One byte more than the call is told about. It must still hold the guard value
        // afterwards.
        std::vector<char> out(room + 1, GUARD);
        cs123text t = cs123utf8(c.set, in.data(), in.size(), out.data(), room);
        EXPECT_EQ(std::string(out.data(), t.put), c.out);
        EXPECT_EQ(t.len, c.out.size());
        EXPECT_EQ(t.put, t.len);
        EXPECT_EQ(t.used, c.used);
        EXPECT_EQ(out[room], GUARD);
    }
}

// Length of the UTF-8 character that starts at s[i].
size_t utf8_char_len(const std::string &s, size_t i)
{
    // Starts at 1 for the lead byte, then counts the bytes of the form 10xxxxxx behind it: 2 for
    // d0 9f, 3 for ef bf bd. The index must lie inside the string; the caller's does, since put <=
    // cap < size.
    size_t k = 1;
    while (i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80) ++k;
    return k;
}

TEST(CharacterSet, ShortBuffersGetTheWholeCharactersThatFit)
{
    for (const TextCase &c : text_cases()) {
        // Only these two sets are rewritten character by character, so only they must stop at a
        // character boundary. The other sets are copied as bytes and may be cut in the middle of a
        // character.
        const bool converted = c.set == CS123_LATIN1 || c.set == CS123_UCS2;
        // Stops one short of the full size, so the text never fits and each round exercises the
        // cut.
        for (size_t cap = 0; cap < c.out.size(); ++cap) {
            SCOPED_TRACE(std::string(c.what) + ", room " + std::to_string(cap));
            std::vector<char> out(cap + 8, GUARD);
            cs123text t = cs123utf8(c.set, c.in.data(), c.in.size(), out.data(), cap);
            // Both len and used describe the whole text whatever the room, so a caller can learn
            // from a short call how large a buffer it needs.
            EXPECT_EQ(t.len, c.out.size());
            EXPECT_EQ(t.used, c.used);
            // Fatal, because the next line builds a string of put bytes from the buffer and would
            // read past it if put were too large.
            ASSERT_LE(t.put, cap);
            EXPECT_EQ(std::string(out.data(), t.put), c.out.substr(0, t.put));
            // Begins at put and not at cap: the bytes left free because the next character did not
            // fit must be untouched too, as well as the eight beyond the room.
            for (size_t i = t.put; i < out.size(); ++i) ASSERT_EQ(out[i], GUARD) << "byte " << i;
            if (converted) {
                // For "A" and U+FFFD, four bytes in all, with room 3: put is 1, the next character
                // takes 3, and 1 + 3 > 3, so stopping there was right. Stopping earlier than
                // needed would fail here.
                EXPECT_GT(t.put + utf8_char_len(c.out, t.put), cap) << "a whole character more would fit";
            } else {
                EXPECT_EQ(t.put, cap);
            }
        }
    }
}

// True when s is well-formed UTF-8 of code points up to U+10FFFF, without
// surrogates or overlong forms.
bool valid_utf8(const std::string &s)
{
    // The index advances by whole characters at the end of the body, so each round starts on what
    // must be a lead byte. An empty string passes.
    for (size_t i = 0; i < s.size();) {
        unsigned c = static_cast<unsigned char>(s[i]);
        // The length follows from the leading bits: 110 gives 2, 1110 gives 3, 11110 gives 4. A
        // continuation byte (80 to BF) or anything from F8 up matches none, gets 0 and is refused.
        size_t k = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (k == 0 || i + k > s.size()) return false;
        // The shift leaves the payload bits of the lead byte: 0x1f for 2 bytes, 0x0f for 3, 0x07
        // for 4. A single byte is taken whole, since the shift would give 0x3f and lose a bit.
        unsigned cp = k == 1 ? c : c & (0x7f >> k);
        for (size_t j = 1; j < k; ++j) {
            unsigned d = static_cast<unsigned char>(s[i + j]);
            if ((d & 0xc0) != 0x80) return false;
            // Each further byte adds six bits: c3 a9 gives 3 << 6 | 0x29 = 0xe9.
            cp = cp << 6 | (d & 0x3f);
        }
        // The smallest code point that needs k bytes, indexed by k. A smaller one is an overlong
        // form: c0 80 decodes to 0, below 0x80, and is refused.
        static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[k] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += k;
    }
    return true;
}

TEST(CharacterSet, AnyBytesGiveValidUtf8WithinTheRoom)
{
    // Bytes drawn mostly from those that matter: surrogate halves, zero,
    // terminators, the Latin-1 upper half.
    const unsigned char pick[] = {0x00, 0x00, 0x1e, 0x1f, 0x41, 0x7f, 0x80, 0xc3, 0xd8, 0xdb, 0xdc, 0xdf, 0xe9, 0xff};
    // A fixed seed makes every run draw the same bytes, so a failure can be repeated.
    std::mt19937 rng(15);
    for (int round = 0; round < 4000; ++round) {
        size_t n = rng() % 24;
        std::vector<char> in(n);
        // About a third of the bytes are drawn from all 256 values and the rest from the list,
        // where repeating 0x00 makes zeros, and with them early ends, more frequent.
        for (char &b : in) b = static_cast<char>(rng() % 3 == 0 ? rng() & 0xff : pick[rng() % sizeof pick]);
        for (int set : {CS123_LATIN1, CS123_UCS2}) {
            size_t room = cs123room(set, n);
            // Exactly the room and no guard byte, so a write past it leaves the allocation, where
            // a sanitizer can see it.
            std::vector<char> out(room);
            cs123text t = cs123utf8(set, in.data(), n, out.data(), room);
            ASSERT_EQ(t.put, t.len) << "set " << set << ", " << n << " bytes";
            ASSERT_LE(t.used, n);
            std::string s(out.data(), t.put);
            ASSERT_TRUE(valid_utf8(s)) << "set " << set;
            // A zero in the input ends the text, so none may reach the output, where it would pass
            // as valid UTF-8.
            ASSERT_EQ(s.find('\0'), std::string::npos);
        }
    }
}

// ---- The end of a value at lexical level 2 ---------------------------------

TEST(Level2End, TerminatorPairsAtEvenOffsetsOnly)
{
    struct Case {
        const char *what;
        std::string field; // from the value's first byte to the field's last
        // The subfield delimiter as a character code, or -1 for none. It counts only as a whole
        // unit, low byte first with a zero behind it: with ',' the bytes 2c 00 end a value but 2c
        // 04 are a letter.
        int delim;
        int ok;
        // The bytes before the terminator and the bytes the terminator takes. That is 2 for a
        // pair, or 1 when no pair is found and the field's last byte is 1E: 41 00 42 1e gives 3
        // and 1. A last 1F alone does not count.
        size_t len, term;
    } cases[] = {
        {"NATF value", hx(NATF_UCS2) + hx("1f 00 1e 00"), -1, 1, 128, 2},
        {"1F 04 is a letter", hx("1f 04 1f 00 1e 00"), -1, 1, 2, 2},
        {"field terminator pair", hx("41 00 42 00 1e 00"), -1, 1, 4, 2},
        {"terminator pair first", hx("1e 00"), -1, 1, 0, 2},
        {"pair at an odd offset", hx("41 1f 00 00 1e 00"), -1, 1, 4, 2},
        {"1E 00 in the middle", hx("41 00 1e 00 42 00 1f 00 1e 00"), -1, 1, 2, 2},
        {"delimiter pair", hx("41 00 2c 00 42 00 1e 00"), ',', 1, 2, 2},
        {"no delimiter given", hx("41 00 2c 00 42 00 1e 00"), -1, 1, 6, 2},
        {"delimiter as a letter's low byte", hx("2c 04 1f 00"), ',', 1, 2, 2},
        {"delimiter at an odd offset", hx("41 2c 00 00 1e 00"), ',', 1, 4, 2},
        {"single 1E at the end", hx("41 00 42 1e"), -1, 1, 3, 1},
        {"single 1E after whole units", hx("41 00 42 00 1e"), -1, 1, 4, 1},
        {"pair at an odd offset, 1E last", hx("41 1f 00 1e"), -1, 1, 3, 1},
        {"only a 1E", hx("1e"), -1, 1, 0, 1},
        {"no terminator", hx("41 00 42 00"), -1, 0, 0, 0},
        {"1E 04 is a letter", hx("41 00 1e 04"), -1, 0, 0, 0},
        {"single 1F at the end", hx("41 00 1f"), -1, 0, 0, 0},
        {"nothing left", "", -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> f(c.field.begin(), c.field.end());
        // Set to a value no case expects, so the failing cases can show that the call left both
        // results alone.
        size_t len = 77, term = 77;
        ASSERT_EQ(cs123end2(f.data(), f.size(), c.delim, &len, &term), c.ok);
        if (c.ok) {
            EXPECT_EQ(len, c.len);
            EXPECT_EQ(term, c.term);
        } else {
            EXPECT_EQ(len, 77u);
            EXPECT_EQ(term, 77u);
        }
    }
}

// ---- Binary forms ----------------------------------------------------------

TEST(BinaryForm, FormatTexts)
{
    struct Case {
        std::string text;
        // A letter followed by digits alone is a form, or fails when its width is absent, zero or
        // longer than nine digits. Any other character, as in "b12(3)", makes it no such form,
        // which is a different answer from a failure.
        int status;
        int type;
        // All digits after the first one, read as a decimal number: "b104" is type 1 with width
        // 04, that is 4, while "b1000" has width 0 and fails.
        long width;
        int msb;
    } cases[] = {
        {"b11", BF123_FORM, 1, 1, 0},
        {"b12", BF123_FORM, 1, 2, 0},
        {"b14", BF123_FORM, 1, 4, 0},
        {"b18", BF123_FORM, 1, 8, 0},
        {"b24", BF123_FORM, 2, 4, 0},
        {"b48", BF123_FORM, 4, 8, 0},
        {"B14", BF123_FORM, 1, 4, 1},
        {"B44", BF123_FORM, 4, 4, 1},
        {"b31", BF123_FORM, 3, 1, 0},
        {"b02", BF123_FORM, 0, 2, 0},
        {"b104", BF123_FORM, 1, 4, 0},
        {"b116", BF123_FORM, 1, 16, 0},
        {"b1999999999", BF123_FORM, 1, 999999999, 0},
        {std::string("b14\0junk", 8), BF123_FORM, 1, 4, 0},
        {"b1", BF123_FAILS, 0, 0, 0},
        {"B2", BF123_FAILS, 0, 0, 0},
        {"b10", BF123_FAILS, 0, 0, 0},
        {"b1000", BF123_FAILS, 0, 0, 0},
        {"b11000000000", BF123_FAILS, 0, 0, 0},
        {"b199999999999999999999", BF123_FAILS, 0, 0, 0},
        {"b(", BF123_NOTFORM, 0, 0, 0},
        {"b(16)", BF123_NOTFORM, 0, 0, 0},
        {"B(16)", BF123_NOTFORM, 0, 0, 0},
        {"b12(3)", BF123_NOTFORM, 0, 0, 0},
        {"B1(8)", BF123_NOTFORM, 0, 0, 0},
        {"b12x", BF123_NOTFORM, 0, 0, 0},
        {"b", BF123_NOTFORM, 0, 0, 0},
        {"B", BF123_NOTFORM, 0, 0, 0},
        {"", BF123_NOTFORM, 0, 0, 0},
        {"A(5)", BF123_NOTFORM, 0, 0, 0},
        {"I", BF123_NOTFORM, 0, 0, 0},
        {"R(8)", BF123_NOTFORM, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        // Preset to -1, which no parsed form has, so that a refused text can be seen to leave it
        // unchanged.
        bf123form form = {-1, -1, -1};
        ASSERT_EQ(bf123parse(c.text.data(), c.text.size(), &form), c.status);
        if (c.status == BF123_FORM) {
            EXPECT_EQ(form.type, c.type);
            EXPECT_EQ(form.width, c.width);
            EXPECT_EQ(form.msb_first, c.msb);
        } else {
            EXPECT_EQ(form.type, -1) << "the form is left alone";
        }
    }
    // The length bounds the text: "b12" seen through n = 2 has width 0.
    bf123form form;
    EXPECT_EQ(bf123parse("b12", 2, &form), BF123_FAILS);
}

// A format, the bytes of one value and the report text expected. The bytes are a std::string
// because many hold zeros; the texts hold none.
struct BinCase {
    const char *format;
    std::string bytes;
    const char *text;
};

std::vector<BinCase> bin_cases()
{
    // The letter's case gives the byte order: 2c 01 under b12 and 01 2c under B12 are both 0x012c
    // = 300. A negative number is its distance from the full range: c0 1d fe ff is 0xfffe1dc0, and
    // 2^32 less that is 123456. The number of bytes must also match the width, so the same 2c 01
    // under b14 comes out as hex. Hex texts keep the bytes in the order they stand.
    return {
        // Unsigned, both byte orders; DSSI counts and a NATF attribute code.
        {"b11", hx("00"), "0"},
        {"b11", hx("ff"), "255"},
        {"b12", hx("2c 01"), "300"},
        {"B12", hx("01 2c"), "300"},
        {"b12", hx("ff ff"), "65535"},
        {"b14", hx("80 96 98 00"), "10000000"},
        {"b14", hx("00 00 00 80"), "2147483648"},
        {"b14", hx("ff ff ff ff"), "4294967295"},
        {"B14", hx("80 00 00 01"), "2147483649"},
        {"b18", hx("ff ff ff ff ff ff ff ff"), "18446744073709551615"},
        {"B18", hx("80 00 00 00 00 00 00 00"), "9223372036854775808"},
        {"b18", hx("01 02 03 04 05 06 07 08"), "578437695752307201"},
        // Signed, two's complement of the width.
        {"b21", hx("ff"), "-1"},
        {"b21", hx("80"), "-128"},
        {"b21", hx("7f"), "127"},
        {"b22", hx("00 80"), "-32768"},
        {"B22", hx("80 00"), "-32768"},
        {"b22", hx("ff 7f"), "32767"},
        {"b24", hx("c0 1d fe ff"), "-123456"},
        {"B24", hx("ff fe 1d c0"), "-123456"},
        {"b24", hx("00 00 00 80"), "-2147483648"},
        {"b24", hx("ff ff ff 7f"), "2147483647"},
        {"b24", hx("ff ff ff ff"), "-1"},
        {"b28", hx("08 5f cf 3b 24 fc ff ff"), "-4242424242424"},
        {"b28", hx("00 00 00 00 00 00 00 80"), "-9223372036854775808"},
        {"b28", hx("ff ff ff ff ff ff ff 7f"), "9223372036854775807"},
        // IEEE 754 single: shortest text that reads back to the same float.
        {"b44", hx("cd cc cc 3d"), "0.1"},
        {"B44", hx("3d cc cc cd"), "0.1"},
        {"b44", hx("00 00 80 3f"), "1"},
        {"b44", hx("00 00 c0 bf"), "-1.5"},
        {"b44", hx("ff ff 7f 7f"), "3.4028235e+38"},
        {"b44", hx("01 00 00 00"), "1e-45"},
        {"b44", hx("00 00 00 00"), "0"},
        {"b44", hx("00 00 00 80"), "-0"},
        {"b44", hx("00 00 80 7f"), "inf"},
        {"b44", hx("00 00 80 ff"), "-inf"},
        {"b44", hx("00 00 c0 7f"), "nan"},
        {"b44", hx("00 00 c0 ff"), "-nan"},
        // IEEE 754 double.
        {"b48", hx("9a 99 99 99 99 99 b9 3f"), "0.1"},
        {"B48", hx("3f b9 99 99 99 99 99 9a"), "0.1"},
        {"b48", hx("9c 75 00 88 3c e4 37 7e"), "1e+300"},
        {"b48", hx("b2 9c 9b 6e cd 8f 4d 40"), "59.123456789"},
        {"b48", hx("01 00 00 00 00 00 00 00"), "5e-324"},
        {"b48", hx("0d c6 40 2c 18 fa 11 80"), "-2.5e-308"},
        {"b48", hx("00 00 00 00 00 00 00 00"), "0"},
        {"b48", hx("00 00 00 00 00 00 00 80"), "-0"},
        {"b48", hx("00 00 00 00 00 00 f0 7f"), "inf"},
        {"B48", hx("ff f0 00 00 00 00 00 00"), "-inf"},
        {"b48", hx("01 00 00 00 00 00 f8 7f"), "nan"},
        {"b48", hx("00 00 00 00 00 00 f8 ff"), "-nan"},
        // Everything else in hex, as a bit string without its decimal.
        {"b31", hx("ab"), "Binary: ab (hex)"},
        {"b34", hx("0a 0b 0c 0d"), "Binary: 0a0b0c0d (hex)"},
        {"b58", hx("01 02 03 04 05 06 07 08"), "Binary: 0102030405060708 (hex)"},
        {"b13", hx("01 02 03"), "Binary: 010203 (hex)"},
        {"b23", hx("ff ff ff"), "Binary: ffffff (hex)"},
        {"b42", hx("00 3c"), "Binary: 003c (hex)"},
        {"b02", hx("12 34"), "Binary: 1234 (hex)"},
        {"b116", hx("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e ff"),
         "Binary: 000102030405060708090a0b0c0d0eff (hex)"},
        // A value cut short before the field terminator, and an empty one.
        {"b14", hx("2c 01"), "Binary: 2c01 (hex)"},
        {"b48", hx("9a 99 99 99"), "Binary: 9a999999 (hex)"},
        {"b12", "", "Binary:  (hex)"},
    };
}

TEST(BinaryForm, ValueTexts)
{
    for (const BinCase &c : bin_cases()) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        bf123form form;
        ASSERT_EQ(bf123parse(c.format, std::char_traits<char>::length(c.format), &form), BF123_FORM);
        std::vector<char> in(c.bytes.begin(), c.bytes.end());
        // Taken from the number of bytes and not from the form, so it must be enough for a
        // decimal, a floating point and a hex text alike.
        size_t room = bf123room(in.size());
        std::vector<char> out(room + 1, GUARD);
        size_t len = bf123text(&form, in.data(), in.size(), out.data(), room);
        // Fatal, since a longer length would make the next line read outside the buffer.
        ASSERT_LE(len, room);
        EXPECT_EQ(std::string(out.data(), len), c.text);
        EXPECT_EQ(out[room], GUARD);
    }
}

TEST(BinaryForm, ShortBuffersGetTheTextsStart)
{
    for (const BinCase &c : bin_cases()) {
        bf123form form;
        ASSERT_EQ(bf123parse(c.format, std::char_traits<char>::length(c.format), &form), BF123_FORM);
        const std::string want = c.text;
        for (size_t cap = 0; cap < want.size(); ++cap) {
            SCOPED_TRACE(std::string(c.format) + " " + c.text + ", room " + std::to_string(cap));
            std::vector<char> out(cap + 8, GUARD);
            // The return value is the length of the whole text even when less is written. Unlike
            // converted characters, these texts are cut at any byte: "-32768" with room 3 leaves
            // "-32".
            ASSERT_EQ(bf123text(&form, c.bytes.data(), c.bytes.size(), out.data(), cap), want.size());
            EXPECT_EQ(std::string(out.data(), cap), want.substr(0, cap));
            for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], GUARD) << "byte " << i;
        }
    }
}

TEST(BinaryForm, HexTextIsTheBitStringsOfTheReport)
{
    // The report writes a bit string as "Binary: <hex> (hex)" and, for four
    // bytes, its decimal after that: the hex text must be that line's Data
    // column up to the decimal.
    using namespace ddfb;
    // The lengths are needed because the first value begins with a zero byte, which would end a
    // plain literal at once.
    const std::string b24("\x00\x7f\xff", 3), b32("\xde\xad\xbe\xef", 4);
    std::string f = record(ddr_leader('2'), {ddr_0001(), {"BITS", desc("1600;&", "BITS", "X!Y", "(B(24),B(32))")}});
    // The two values stand back to back, 3 + 4 = 7 bytes, without a delimiter: their widths in
    // bits tell them apart.
    f += record(dr_leader(), {dr_0001(1), {"BITS", b24 + b32 + FT}});
    const std::string dir = scratch_dir("conv");
    write_file(dir + "/BITS.DDF", f);
    // The program runs inside the scratch directory, so its report and its console output both
    // land there and go away with it.
    const std::string cmd = "cd '" + dir + "' && '" VANTARO_BIN "' BITS.DDF > console.out 2>&1";
    const int st = std::system(cmd.c_str());
    const std::string report = read_file(dir + "/BITS.txt");
    // Removed before the first fatal check, so that a failed run leaves no directory behind. The
    // report is already in memory by then.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << report;

    // Both texts written out here from the bytes: DE AD BE EF is -559038737
    // as a signed number, most significant byte first.
    const struct {
        std::string bytes;
        // The line begins and ends with a newline, so the search finds it only as a whole line,
        // with nothing before the tag or after the last column.
        const char *hex, *line;
    } cases[] = {{b24, "Binary: 007fff (hex)", "\nBITS  X        B(24)       3 Binary: 007fff (hex)\n"},
                 {b32, "Binary: deadbeef (hex)",
                  "\nBITS  Y        B(32)       4 Binary: deadbeef (hex)   -559038737 (decimal)\n"}};
    char hex[64];
    for (const auto &c : cases) {
        const std::string &v = c.bytes;
        size_t n = bf123hex(v.data(), v.size(), hex, sizeof hex);
        const std::string data(hex, n);
        EXPECT_EQ(data, c.hex);
        EXPECT_NE(report.find(c.line), std::string::npos) << c.line << " in\n" << report;
        const size_t at = report.find(data);
        // Fatal, because the checks below use the position as an index into the report.
        ASSERT_NE(at, std::string::npos) << data << " in\n" << report;
        EXPECT_EQ(report[at - 1], ' ') << "the Data column starts with it";
        const char after = report[at + n];
        EXPECT_TRUE(v.size() == 4 ? after == ' ' : after == '\n') << "then the decimal or the line's end";
    }
}

} // namespace
