// jsonread - a strict reader of one JSON text (RFC 8259) into a tree, for
// the tests of the JSON Lines report: every line must parse whole, and the
// tests walk its members.
#ifndef JSONREAD_H
#define JSONREAD_H

#include <map>
#include <string>
#include <vector>

namespace jsonread {

struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    std::string text;                 // a string's UTF-8 bytes, or a number's text as written
    std::vector<Value> items;         // an array's items
    std::vector<std::string> keys;    // an object's member names, in order
    std::map<std::string, Value> members;

    bool has(const std::string &k) const { return members.count(k) != 0; }
    const Value &operator[](const std::string &k) const;
};

// Parses the whole of `s` as one JSON value; false with `error` set when it
// is not one (also for invalid UTF-8, a duplicate member name, or trailing
// bytes).
bool parse(const std::string &s, Value &out, std::string &error);

} // namespace jsonread

#endif
