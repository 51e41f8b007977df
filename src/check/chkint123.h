// chkint123.h - what the parts of the conformance check hand each other:
// the walk over the file's bytes, the read through the library, and how
// the two are joined into one list of findings.
#ifndef CHKINT123_H
#define CHKINT123_H

#include <cstddef>
#include <string>
#include <vector>

#include "check/check123.h"

// A finding of the byte walk. `hard` marks a fault that can stop a reader
// (a leader, directory or record that does not hold together): it is an
// error past the record where the library stopped, and a warning where the
// library read past it.
struct chk123raw {
    chk123find f;
    bool hard;
};

// A finding of the library's read about a value: the record, the field's
// place in it (from 0), and the rest of the finding; the offset is the
// field's first byte, which the byte walk knows.
struct chk123val {
    long record;
    long field;
    chk123find f;
};

// What the byte walk found. `stopped` is the record at which it could not
// frame the next record (-1: it reached the end of the file).
struct chk123walk {
    std::vector<chk123raw> finds;
    long records = 0;
    long stopped = -1;
};

// Walks data[0..n): the descriptive record and every data record. `vals`
// (sorted by record) get the offsets of their fields. When `mapped`, data
// is a read-only mapping of the file whose pages behind the walk may be
// given back, so that a large file does not stay resident.
void chk123bytes(const unsigned char *data, size_t n, bool mapped, std::vector<chk123val> &vals, chk123walk &w);

// Gives back the pages of a read-only mapping p[0..n) that lie wholly
// before `upto` and after `from` (no-op for a range of less than a page).
void chk123release(const unsigned char *p, size_t from, size_t upto);

// What the library's read found: whether and where it stopped (record 0:
// the descriptive record; offset -1: not known), its reason code, and the
// findings about values.
struct chk123lib {
    bool failed = false;
    long record = 0;
    long offset = -1;
    int code = 0;
    bool opened = true;
    std::vector<chk123val> vals;
};

// Reads the file through the library as the browse does.
void chk123read(const std::string &file, chk123lib &r);

// The text of a value of the file for a finding: printable ASCII as it
// stands, other bytes as \xHH.
std::string chk123shown(const unsigned char *p, size_t n);

#endif
