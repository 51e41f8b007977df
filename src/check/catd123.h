/*
 * catd123.h - a catalogue's CATD entries (an SDTS CATD module, an S-57
 * CATALOG.031), read through the library's subfield view: the one reader of
 * the check's catalogue (its CRCS and the entries' places) and of the
 * browse's --catalog (cli/catalog); and the rule for a listed path.
 */
#ifndef CATD123_H
#define CATD123_H

#include <cstdio>
#include <string>
#include <vector>

// One CATD field: the data record it stands in (from 1) and that record's
// first byte, its FILE, IMPL and CRCS subfields (blanks around them cut).
struct catd123entry {
    long record = 0, offset = 0;
    std::string file, impl, crcs;
    bool have_impl = false;
};

// The CATD fields of the open file fp (its DDR not yet read), in file
// order. A catalogue that cannot be read to its end gives the entries
// before the failure (its own browse or check reports the failure).
std::vector<catd123entry> catd123read(FILE *fp);

// A listed path made relative to the catalogue's folder with '/' between its
// parts ('\' in S-57), or empty with `why` set when it is refused: "IS
// EMPTY", "IS ABSOLUTE" (also a drive letter) or "LEAVES THE CATALOGUE'S
// FOLDER" (a part "..").
std::string catd123path(const std::string &value, std::string *why);

#endif
