/*
 * check123.h - the conformance check of `vantaro --check`: every fault of an
 * ISO 8211 file, each with its rule, record and byte offset.
 *
 * A file is checked twice over. The library reads it as the browse does
 * (descriptive record, then every subfield with its description); where
 * that read stops, the file has an error. Beside it the check walks the
 * file's own bytes (leaders, directories, field areas, the descriptive
 * record's field descriptions), every read bounded by the file, and names
 * what the library reads only by a tolerance (warnings) and what is legal
 * but known to trouble readers (notes). Past a record that the library
 * could not read, the walk goes on where the leader's record length puts
 * the next record, and names the faults of the records after it.
 */
#ifndef CHECK123_H
#define CHECK123_H

#include <cstdio>
#include <string>
#include <vector>

enum chk123sev { CHK_NOTE = 0, CHK_WARNING = 1, CHK_ERROR = 2 };

// One finding: `record` 0 is the descriptive record, `offset` the byte of
// the file where the fault lies; tag and label empty when not known.
// Findings are copied and moved in many places: their copy, move and
// destruction are made once (chk123find.cpp), not at every place.
struct chk123find {
    chk123sev sev = CHK_NOTE;
    const char *rule = nullptr;
    long record = 0;
    long offset = 0;
    std::string tag;
    std::string label;
    std::string text;

    chk123find();
    chk123find(const chk123find &);
    chk123find(chk123find &&) noexcept;
    chk123find &operator=(const chk123find &) = delete;
    chk123find &operator=(chk123find &&) = delete;
    ~chk123find();
};

// The findings of one file, in the order of their offsets, and the number
// of data records the walk framed.
struct chk123file {
    std::string file;
    std::vector<chk123find> finds;
    long records = 0;

    chk123file();
    chk123file(const chk123file &) = delete;
    chk123file(chk123file &&) noexcept;
    chk123file &operator=(const chk123file &) = delete;
    chk123file &operator=(chk123file &&) noexcept;
    ~chk123file();
};

// Checks one file (the name as given; it is opened read-only and never
// written).
chk123file chk123check(const std::string &file);

// Checks a catalogue and every file its CATD records list: first the
// catalogue, with its own findings and those about its entries (a listed
// file missing, a file of the folder that no entry lists), then each listed
// file in catalogue order, a CRC-32 that differs from its entry's CRCS
// first among its findings.
std::vector<chk123file> chk123catalog(const std::string &catalog);

// Writes the findings of one file to `out`, one line each (or, with json,
// one JSON object each and a summary object last). Returns false when the
// file has an error.
bool chk123print(FILE *out, const chk123file &f, bool json);

// The whole of `vantaro --check`: the files (or the catalogue and what it
// lists) checked in turn and printed on standard output. Returns the exit
// status: 0 when no file has an error, 1 when one has.
int chk123run(const std::vector<std::string> &files, const char *catalog, bool json);

#endif
