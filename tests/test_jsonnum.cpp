// The "number" member of the JSON Lines report (js123number): a table of
// value texts with their numbers written out by hand, and the formatter it
// replaced (tests/support/jsnumref.h: strtod, then printf's shortest "%g"
// that reads back) as the reference against every power of two, random doubles and random
// texts, and against every number of every real file's JSON report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jsnumref.h"
#include "jsonread.h"
#include "report/jsnum123.h"
#include "runbin.h"

namespace {

// What js123number gives for a text ("" for no number).
std::string now(char t, bool fixed, const std::string &v)
{
    std::vector<char> out(v.size() + JS123_NUMBER_EXTRA + 1, '#');
    const size_t n = js123number(out.data(), t, fixed, v.data(), v.size());
    EXPECT_LE(n, v.size() + JS123_NUMBER_EXTRA);
    for (size_t k = n; k < out.size(); ++k) EXPECT_EQ(out[k], '#') << "written past the number of '" << v << "'";
    return std::string(out.data(), n);
}

using jsnumref::reference;

struct Row {
    char t;
    bool fixed;
    const char *text;
    const char *number; // "" for none
};

// Checks one text against the reference; counts and shows the first faults.
struct Compare {
    long cases = 0, faults = 0;
    void operator()(char t, bool fixed, const std::string &text)
    {
        ++cases;
        const std::string want = reference(t, fixed, text), got = now(t, fixed, text);
        if (got != want && ++faults <= 20)
            ADD_FAILURE() << t << (fixed ? " fixed" : "") << " '" << text << "': " << got << ", was " << want;
    }
};

std::string printed(const char *form, int prec, double d)
{
    char b[400];
    std::snprintf(b, sizeof b, form, prec, d);
    return b;
}

} // namespace

TEST(JsonNumber, TableOfTexts)
{
    const Row rows[] = {
        // I: sign and digits, any length, no leading zeros, no '+', no "-0".
        {'I', true, "     2", "2"},
        {'I', false, "0", "0"},
        {'I', false, "-0", "0"},
        {'I', false, "-000", "0"},
        {'I', false, "+007", "7"},
        {'I', false, "-0042", "-42"},
        {'I', false, "123456789012345678901234567890", "123456789012345678901234567890"},
        {'I', false, "9007199254740993", "9007199254740993"},
        {'I', true, "  -17  ", "-17"},
        {'I', false, " 17", ""},          // blanks count only in a fixed width
        {'I', true, "1 7", ""},
        {'I', false, "1.0", ""},
        {'I', false, "1e3", ""},
        {'I', false, "+", ""},
        {'I', false, "-", ""},
        {'I', false, "", ""},
        {'I', true, "      ", ""},
        // R and S: zero and its sign.
        {'R', false, "0", "0"},
        {'R', false, "-0", "-0"},
        {'R', false, "+0.000", "0"},
        {'R', false, "-0.0e7", "-0"},
        {'R', false, "0e999999999999", "0"},
        {'R', false, "1e-400", "0"},      // below the smallest subnormal
        {'R', false, "-1e-400", "-0"},
        // Whole numbers below 1e15 as integers, others by %g.
        {'R', false, "-2.5E3", "-2500"},
        {'R', false, "684.0", "684"},
        {'R', false, "5.", "5"},
        {'R', true, " 0013341.500 ", "13341.5"},
        {'R', false, "999999999999999", "999999999999999"},
        {'R', false, "999999999999999.9", "999999999999999.9"},
        {'R', false, "1e15", "1e+15"},
        {'R', false, "1000000000000000", "1e+15"},
        {'R', false, "1.5e15", "1.5e+15"},
        {'R', false, "1e21", "1e+21"},
        {'R', false, "123456789012345678", "1.2345678901234568e+17"},
        {'R', false, "9007199254740993", "9007199254740992"}, // beyond 2^53: the nearest double
        {'R', false, "1234567890123456", "1234567890123456"},
        {'R', false, "1.7976931348623157e308", "1.7976931348623157e+308"},
        {'R', false, "1.7976931348623159e308", ""}, // rounds past the largest double
        {'R', false, "1e400", ""},
        // Fractions: fixed form from 1e-4, exponent form below.
        {'S', false, ".5", "0.5"},
        {'S', false, "-.25", "-0.25"},
        {'R', false, "0.0001", "0.0001"},
        {'R', false, "0.00001", "1e-05"},
        {'R', false, "-0.000012345", "-1.2345e-05"},
        {'R', false, "000123.4500", "123.45"},
        {'R', false, "+684.4", "684.4"},
        {'R', false, "1.5E-7", "1.5e-07"},
        {'R', false, "12.5e-1", "1.25"},
        {'R', false, "1.0000000000000000000000001", "1"},
        // Texts of 16 and 17 digits: the shortest that reads back.
        {'R', false, "0.1000000000000000055511151231257827", "0.1"},
        {'R', false, "0.30000000000000004", "0.30000000000000004"},
        {'R', false, "0.3000000000000000444", "0.30000000000000004"},
        {'R', false, "2.0000000000000004", "2.0000000000000004"},
        {'R', false, "562949953421312.25", "562949953421312.2"}, // a tie: to the even digit
        {'R', false, "562949953421312.75", "562949953421312.8"},
        // Subnormals and the ends of the normal range.
        {'R', false, "4.9406564584124654e-324", "5e-324"},
        {'R', false, "5e-324", "5e-324"},
        {'R', false, "2.2250738585072014e-308", "2.2250738585072014e-308"},
        {'R', false, "2.225073858507201e-308", "2.225073858507201e-308"},
        {'R', false, "1e-310", "1e-310"},
        {'R', false, "1e-300", "1e-300"},
        {'R', false, "1e300", "1e+300"},
        {'R', false, "1e-305", "1e-305"},
        // A power of two whose nearest 16-digit text does not read back.
        {'R', false, "7.120236347223045e-307", "7.1202363472230444e-307"},
        // Not numbers.
        {'R', false, "", ""},
        {'R', false, ".", ""},
        {'R', false, "-.", ""},
        {'R', false, "e5", ""},
        {'R', false, "1e", ""},
        {'R', false, "1e+", ""},
        {'R', false, "1.2.3", ""},
        {'R', false, "1,5", ""},
        {'R', false, "0x10", ""},
        {'R', false, "inf", ""},
        {'R', false, "nan", ""},
        {'R', false, " 1.5", ""},
        {'R', true, "1 .5", ""},
        {'R', true, "\t1.5", ""},
        {'R', false, "1.5d0", ""},
        {'R', false, "++1", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(1, r.t) + (r.fixed ? " fixed '" : " '") + r.text + "'");
        EXPECT_EQ(reference(r.t, r.fixed, r.text), r.number) << "the table itself";
        EXPECT_EQ(now(r.t, r.fixed, r.text), r.number);
    }
    // A text of more than 510 bytes has no number; one of 510 has.
    const std::string zeros(509, '0');
    EXPECT_EQ(now('R', false, zeros + "1"), "1");
    EXPECT_EQ(now('R', false, zeros + "01"), "");
    EXPECT_EQ(now('R', true, "  " + zeros + "1  "), "1");
    EXPECT_EQ(now('I', false, zeros + "01"), "1");
}

TEST(JsonNumber, AsTheFormerFormatterOverPowersOfTwoRandomDoublesAndTexts)
{
    Compare check;
    // Every power of two and its neighbours, both signs, as 15, 16 and 17
    // digits and in the fixed form where it is short.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double d : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p}) {
            for (int prec : {15, 16, 17}) check('R', false, printed("%.*g", prec, d));
            if (e > -60 && e < 60) check('S', false, printed("%.*f", 20, d));
        }
    }
    std::mt19937_64 rng(20261225);
    // Random finite doubles of every exponent, at every precision.
    for (int k = 0; k < 20000; ++k) {
        std::uint64_t bits = rng();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        const int prec = 1 + static_cast<int>(rng() % 17);
        check('R', false, printed("%.*g", prec, d));
        check('R', false, printed("%.*E", prec - 1, d));
    }
    // Doubles near the numbers of files: below 1e7, a few decimals.
    for (int k = 0; k < 20000; ++k) {
        const double d = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
        const int prec = static_cast<int>(rng() % 18);
        check('R', k % 2 == 0, printed("%.*f", prec, k % 3 ? d : -d));
    }
    // Random texts: signs, leading and trailing zeros, up to 24 digits on
    // either side of the point, exponents of up to four digits, padding.
    const char *signs[] = {"", "", "-", "+"};
    for (int k = 0; k < 40000; ++k) {
        std::string s = signs[rng() % 4];
        const int lead = static_cast<int>(rng() % 4), whole = static_cast<int>(rng() % 25);
        const int frac = static_cast<int>(rng() % 25);
        s.append(static_cast<size_t>(lead), '0');
        for (int j = 0; j < whole; ++j) s += static_cast<char>('0' + rng() % 10);
        if (frac > 0 || rng() % 4 == 0) s += '.';
        for (int j = 0; j < frac; ++j) s += static_cast<char>('0' + (rng() % 3 ? rng() % 10 : 0));
        if (rng() % 3 == 0) {
            s += rng() % 2 ? 'e' : 'E';
            s += signs[rng() % 4];
            const int width = 1 + static_cast<int>(rng() % 4);
            for (int j = 0; j < width; ++j) s += static_cast<char>('0' + rng() % 10);
        }
        const bool fixed = rng() % 4 == 0;
        if (fixed) s = std::string(rng() % 3, ' ') + s + std::string(rng() % 3, ' ');
        check(rng() % 5 == 0 ? 'I' : 'R', fixed, s);
    }
    EXPECT_EQ(check.faults, 0) << "of " << check.cases << " texts";
}

// Every number of every real file's JSON report is the former formatter's
// text of its value ("" where it gave none).
TEST(JsonNumber, EveryRealFileAsTheFormerFormatter)
{
    const std::vector<std::string> files = runbin::files_below(VANTARO_TESTDATA);
    if (files.empty()) GTEST_SKIP() << "no real files at " << VANTARO_TESTDATA;
    long numbers = 0;
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        const runbin::Result r = runbin::run({VANTARO_BIN, "-q", "--json", "-o", "-", f});
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            jsonread::Value v;
            std::string err;
            ASSERT_TRUE(jsonread::parse(line, v, err)) << err;
            if (v["type"].text != "record") continue;
            for (const jsonread::Value &field : v["fields"].items) {
                for (const jsonread::Value &s : field["subfields"].items) {
                    if (!s.has("value") || s["value"].kind != jsonread::Value::String) continue;
                    const std::string format = s["format"].text;
                    if (format.empty() || std::strchr("IRS", format[0]) == nullptr) continue;
                    const bool fixed = format.size() > 2 && format[1] == '(' && format[2] >= '1' && format[2] <= '9';
                    const std::string want = reference(format[0], fixed, s["value"].text);
                    const std::string got = s.has("number") ? s["number"].text : "";
                    if (!want.empty()) ++numbers;
                    ASSERT_EQ(got, want) << field["tag"].text << " " << s["label"].text << " '" << s["value"].text
                                         << "'";
                }
            }
        }
    }
    std::printf("numbers of real files compared: %ld\n", numbers);
}
