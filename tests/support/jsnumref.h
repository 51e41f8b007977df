// jsnumref - the JSON number of a value's text as the report's first
// formatter made it (strtod, then printf's shortest "%g" that reads back),
// kept as the reference that js123number must match: in the unit test and
// the conversion fuzz target.
#ifndef JSNUMREF_H
#define JSNUMREF_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace jsnumref {

// Whether s is digits only (and not empty, unless may_be_empty).
inline bool all_digits(const std::string &s, bool may_be_empty = false)
{
    return (may_be_empty || !s.empty()) && s.find_first_not_of("0123456789") == std::string::npos;
}

// s without one leading sign.
inline std::string unsigned_part(const std::string &s)
{
    return !s.empty() && (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
}

// Whether s is a decimal text: digits with a point (a digit on one side at
// least), then an exponent if any.
inline bool decimal_text(const std::string &s)
{
    const std::string m = unsigned_part(s);
    const size_t e = m.find_first_of("eE");
    if (e != std::string::npos && !all_digits(unsigned_part(m.substr(e + 1)))) return false;
    const std::string mantissa = m.substr(0, e);
    const size_t dot = mantissa.find('.');
    const std::string whole = mantissa.substr(0, dot), frac = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
    return whole.size() + frac.size() > 0 && all_digits(whole, true) && all_digits(frac, true);
}

// The number of the text s of a value of format letter t ('I', 'R' or 'S';
// blanks around it only in a fixed width), "" for none: for I its digits
// without leading zeros, for R and S strtod and a whole number below 1e15
// by "%.0f", any other by the shortest "%.{1..17}g" that strtod reads back
// to the same double.
inline std::string reference(char t, bool fixed, const std::string &s)
{
    std::string text = s;
    if (fixed) {
        const size_t a = text.find_first_not_of(' ');
        text = a == std::string::npos ? "" : text.substr(a, text.find_last_not_of(' ') - a + 1);
    }
    if (t == 'I') {
        if (!all_digits(unsigned_part(text))) return "";
        const bool neg = text[0] == '-';
        const size_t d = text.find_first_of("0123456789");
        const size_t z = std::min(text.find_first_not_of('0', d), text.size() - 1);
        const std::string digits = text.substr(z);
        return (neg && digits != "0" ? "-" : "") + digits;
    }
    if (text.size() > 510 || !decimal_text(text)) return "";
    const double d = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(d)) return "";
    char out[32];
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        std::snprintf(out, sizeof out, "%.0f", d);
    } else {
        for (int prec = 1; prec <= 17; ++prec) {
            std::snprintf(out, sizeof out, "%.*g", prec, d);
            if (std::strtod(out, nullptr) == d) break;
        }
    }
    return out;
}

} // namespace jsnumref

#endif
