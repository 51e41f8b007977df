// cat123 - a message composed from its pieces in one string.
#include "base/cat123.h"

#include <cstdio>

// A number's digits go into the piece's own num, and p stays null to mark that; -42 gives n = 3,
// the terminator uncounted.
cat123piece::cat123piece(long v) : p(nullptr), n(static_cast<size_t>(std::snprintf(num, sizeof num, "%ld", v))) {}

cat123piece::cat123piece(unsigned long v)
    : p(nullptr), n(static_cast<size_t>(std::snprintf(num, sizeof num, "%lu", v)))
{
}

std::string cat123(std::initializer_list<cat123piece> parts)
{
    size_t n = 0;
    for (const cat123piece &q : parts) n += q.n;
    std::string t;
    t.reserve(n);
    // Appends exactly n bytes, so a terminator is never looked for.
    for (const cat123piece &q : parts) t.append(q.p != nullptr ? q.p : q.num, q.n);
    return t;
}
