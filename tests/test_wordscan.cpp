// Value cutters and tag comparison that look at eight bytes at a time: for
// every length, position and buffer size around the word boundaries they
// must give what a byte-by-byte reading of the rules gives, and read nothing
// beyond the field area (each area is a heap block of its exact size, so the
// sanitizer build catches a read past it).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/util123.h"
#include "f123.h"
#include "base/util123.h"

namespace {

const char FTC = '\x1e';
const char UTC = '\x1f';

struct Cut {
    int ok = 0;
    std::string value; // the buffer's text, up to the NUL written after it
    long moved = 0;    // cursor advance
};

// Delimited text as the rules read it: the first of delimiter (dropped) and
// terminator (kept) within the area and the buffer's capacity.
Cut ref_dstr(const std::string &area, long buf_size, char delim)
{
    Cut r;
    long limit = static_cast<long>(area.size());
    if (limit > buf_size) limit = buf_size;
    for (long i = 0; i < limit; ++i) {
        char c = area[static_cast<size_t>(i)];
        if (delim != '\0' && c == delim) {
            r.ok = 1;
            r.value = area.substr(0, static_cast<size_t>(i));
            r.moved = i + 1;
            return r;
        }
        if (c == FTC) {
            if (i + 1 >= buf_size) return r;
            r.ok = 1;
            r.value = area.substr(0, static_cast<size_t>(i + 1));
            r.moved = i + 1;
            return r;
        }
    }
    return r;
}

// Fixed-width text as the rules read it: the area is the field, and only its
// last byte can be its terminator; standing in the width's last position it
// ends the value and is consumed. Terminator bytes before it are data.
Cut ref_sstr(const std::string &area, long buf_size, long width)
{
    Cut r;
    long avail = static_cast<long>(area.size());
    if (avail < width) return r;
    long len = width;
    if (width > 0 && width == avail && area[static_cast<size_t>(width - 1)] == FTC) len = width - 1;
    if (len >= buf_size) return r;
    r.ok = 1;
    r.value = area.substr(0, static_cast<size_t>(len));
    r.moved = width;
    return r;
}

// Runs a cutter on an exact-size heap copy of the area.
template <class F> Cut run(const std::string &area, long buf_size, F cut)
{
    std::vector<char> block(area.begin(), area.end());
    static char empty = 0;
    char *base = block.empty() ? &empty : block.data(); // an empty area: cursor and end coincide
    char *cur = base;
    char *end = base + area.size();
    std::vector<char> buf(static_cast<size_t>(buf_size), '#');
    Cut r;
    r.ok = cut(&cur, end, buf.data(), buf_size);
    if (r.ok) {
        const char *nul = static_cast<const char *>(std::memchr(buf.data(), '\0', buf.size()));
        EXPECT_NE(nul, nullptr);
        if (nul != nullptr) r.value.assign(buf.data(), static_cast<size_t>(nul - buf.data()));
        r.moved = static_cast<long>(cur - base);
    } else {
        EXPECT_EQ(cur, base) << "a failed cut leaves the cursor";
    }
    return r;
}

// Areas of every length up to 40 with a special byte at every position, and
// random ones; their values hold no NUL, so the buffer's text is the value.
std::vector<std::string> areas()
{
    std::vector<std::string> out;
    for (size_t n = 0; n <= 40; ++n) {
        out.push_back(std::string(n, 'A'));
        for (size_t p = 0; p < n; ++p) {
            for (char c : {FTC, UTC, ','}) {
                std::string a(n, 'B');
                a[p] = c;
                out.push_back(a);
            }
        }
    }
    std::mt19937 rng(12345);
    const char alphabet[] = {'A', '7', ' ', ',', FTC, UTC};
    for (int k = 0; k < 3000; ++k) {
        size_t n = rng() % 41;
        std::string a;
        for (size_t i = 0; i < n; ++i) a += alphabet[rng() % (rng() % 4 == 0 ? 6 : 3)];
        out.push_back(a);
    }
    return out;
}

TEST(WordScan, DelimitedTextReadsAsTheRulesSay)
{
    const long sizes[] = {1, 2, 5, 7, 8, 9, 15, 16, 17, 24, 64};
    for (const std::string &a : areas()) {
        for (char delim : {UTC, FTC, ',', '\0'}) {
            for (long bs : sizes) {
                Cut want = ref_dstr(a, bs, delim);
                Cut got = run(a, bs, [&](char **c, char *e, char *b, long s) { return g123dstr(c, e, b, s, delim); });
                ASSERT_EQ(got.ok, want.ok) << "area of " << a.size() << " delim " << int(delim) << " size " << bs;
                if (want.ok) {
                    ASSERT_EQ(got.value, want.value) << "area of " << a.size() << " size " << bs;
                    ASSERT_EQ(got.moved, want.moved);
                }
            }
        }
    }
}

TEST(WordScan, FixedWidthTextReadsAsTheRulesSay)
{
    const long sizes[] = {1, 4, 8, 9, 16, 17, 64};
    for (const std::string &a : areas()) {
        for (long width = 0; width <= 20; ++width) {
            for (long bs : sizes) {
                Cut want = ref_sstr(a, bs, width);
                Cut got = run(a, bs, [&](char **c, char *e, char *b, long s) { return g123sstr(c, e, b, s, width); });
                ASSERT_EQ(got.ok, want.ok) << "area of " << a.size() << " width " << width << " size " << bs;
                if (want.ok) {
                    ASSERT_EQ(got.value, want.value) << "area of " << a.size() << " width " << width;
                    ASSERT_EQ(got.moved, want.moved);
                }
            }
        }
    }
}

TEST(WordScan, ShortCopiesMoveExactlyTheirBytes)
{
    for (long n = 0; n <= 40; ++n) {
        std::vector<char> src(static_cast<size_t>(n) + 1);
        for (long i = 0; i <= n; ++i) src[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
        std::vector<char> dst(static_cast<size_t>(n) + 2, '#');
        copy123n(dst.data(), src.data(), n);
        EXPECT_EQ(std::string(dst.data(), static_cast<size_t>(n)), std::string(src.data(), static_cast<size_t>(n)));
        EXPECT_EQ(dst[static_cast<size_t>(n)], '#') << "nothing written past " << n << " bytes";
    }
}

// Entry tags are compared as whole arrays; the bytes after the NUL are
// whatever was there before and must not count.
TEST(WordScan, EntryTagsCompareAsTexts)
{
    const char *tags[] = {"", "A", "LE01", "0001", "LE0", "LE011", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ"};
    for (const char *x : tags) {
        for (const char *y : tags) {
            for (char junk : {'\0', 'Z', '\x1e'}) {
                dr a{};
                dd b{};
                std::memset(a.tag, junk, sizeof a.tag);
                std::memset(b.tag, static_cast<char>(junk ^ 1), sizeof b.tag);
                std::memcpy(a.tag, x, std::strlen(x) + 1);
                std::memcpy(b.tag, y, std::strlen(y) + 1);
                EXPECT_EQ(tag123eq(a.tag, b.tag), std::strcmp(x, y) == 0) << '"' << x << "\" vs \"" << y << '"';
                EXPECT_EQ(tag123eq(b.tag, a.tag), std::strcmp(x, y) == 0);
            }
        }
    }
}

} // namespace
