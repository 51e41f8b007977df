/*
 * s57cell.h - a chart cell held as records of field bytes, keyed by record
 * name, and the operations of applying S-57 update files to it (internal to
 * the s57 room). Fields are kept in the file form that rd123fld delivers and
 * add123fld takes, so nothing is decoded that the updates do not change.
 */
#ifndef S57CELL_H
#define S57CELL_H

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace s57 {

// Fields are copied and moved in many places: their copy, move and
// destruction are made once (s57field.cpp), not at every place.
struct Field {
    std::string tag;
    std::string bytes; // file form, terminator included

    Field(std::string t, std::string b);
    Field() = delete;
    Field(const Field &);
    Field(Field &&) noexcept;
    Field &operator=(const Field &) = delete;
    Field &operator=(Field &&) noexcept;
    ~Field();
};

struct Record {
    std::vector<Field> fields;
    long number = 0; // in the file it was read from, from 1
    long offset = 0; // byte offset of its leader in that file
};

// How field 0001 of the cell is written: a binary form of `width` bytes
// (least significant first unless msb), or text of `width` characters.
struct IdForm {
    bool binary = true;
    bool msb = false;
    long width = 2;
};

// One ISO 8211 file read whole.
struct File {
    std::string ddr;                // the descriptive record as read
    long level = 3;                 // its leader facts, for writing
    char ice[2] = {' ', 0};
    char ccs[4] = {' ', '!', ' ', 0};
    std::map<std::string, long> lex; // described tags and their character sets (F123_CS_*)
    IdForm id;
    std::vector<Record> records;
};

// Reads `path` whole; false with `why` (the library's reason, with the record
// and offset of a read failure) when it cannot.
bool read_file(const std::string &path, File &f, std::string &why);

// The texts of a DSID field that the sequence of files checks and the
// merged cell takes over, and where they lie in the field's bytes.
struct Dsid {
    std::string edtn, updn, uadt, isdt;
    size_t updn_at = 0, updn_len = 0; // UPDN's text, its unit terminator not counted
    size_t uadt_at = 0, isdt_at = 0;  // the two A(8) dates

    // Made once (s57field.cpp): the run moves and drops DSIDs in many places.
    Dsid();
    Dsid(Dsid &&) = delete;
    Dsid &operator=(Dsid &&) noexcept;
    ~Dsid();
    Dsid(const Dsid &) = default;
    Dsid &operator=(const Dsid &) = default;
};
bool parse_dsid(const std::string &bytes, Dsid &d);
// The numeric value of a text of digits (blanks around them allowed); -1
// when it is none.
long number_of(const std::string &text);

// A record name: RCNM and RCID.
using Name = std::uint64_t;
inline Name make_name(unsigned rcnm, std::uint32_t rcid) { return (static_cast<Name>(rcnm) << 32) | rcid; }
std::string name_text(Name n);

// The cell: the base's DDR and its records in file order, found by name.
struct Cell {
    std::string ddr;
    long level = 3;
    char ice[2] = {' ', 0};
    char ccs[4] = {' ', '!', ' ', 0};
    std::map<std::string, long> lex;
    IdForm id;
    std::list<Record> records;
    std::map<Name, std::list<Record>::iterator> names;
    Dsid dsid;                 // of the base, updated as files are applied
    long dsid_index = -1;      // field of the DSID record that holds DSID
};

// Takes a base file as the cell; false with `why` when it is no cell (no
// DSID record first, a record that names no record, a name twice).
bool take_base(File &base, Cell &cell, std::string &why);
// A copy of the cell with its own index.
Cell clone(const Cell &c);

// What applying one update file did, or why it failed.
struct Outcome {
    long inserted = 0, deleted = 0, modified = 0;
    std::vector<std::string> notes; // records not applied
    bool failed = false;
    long rec_number = 0, rec_offset = 0;
    std::string rec_name; // empty when the failure is not of a record
    std::string reason;
};

// Applies the records of `upd` (after its DSID record) to `cell` in file
// order. On failure the cell is left partly changed: callers apply to a
// clone.
void apply(Cell &cell, const File &upd, Outcome &out);

// The merged cell's DSID takes UPDN, ISDT and (when not blank) UADT of the
// update whose DSID is `d`.
void take_dsid(Cell &cell, const Dsid &d);

// Writes the cell as an ISO 8211 file with its DDR: field 0001 numbered by
// position, DSSI recounted. False with `why` when it cannot.
bool write_cell(const Cell &cell, const std::string &path, std::string &why);

} // namespace s57

#endif
