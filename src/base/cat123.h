/*
 * cat123.h - a message composed from its pieces in one string: texts, and
 * numbers in decimal. The rooms' messages are joined this way rather than
 * by chains of std::string +, each link of which makes (and destroys) a
 * string of its own at the place of the call.
 *
 *     cat123({"record ", rec, " of ", name, " is cut"})
 */
#ifndef CAT123_H
#define CAT123_H

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

// One piece: a text (not held: it must outlive the call), a number, whose
// digits the piece holds, or one character.
struct cat123piece {
    cat123piece(const char *s) : p(s), n(std::strlen(s)) {}
    cat123piece(const std::string &s) : p(s.data()), n(s.size()) {}
    cat123piece(long v);
    cat123piece(unsigned long v);
    cat123piece(int v) : cat123piece(static_cast<long>(v)) {}
    cat123piece(char c) : p(nullptr), n(1) { num[0] = c; }
    const char *p; // nullptr: the digits in num
    size_t n;
    char num[24];
};

// The pieces joined, in order.
std::string cat123(std::initializer_list<cat123piece> parts);

#endif
