/*
 * ddr123view.h - the DDR view shared by `vantaro --ddr`'s table and the JSON
 * report's ddr line: the leader's facts and every field description the
 * library loaded, with the texts of each (tag, field controls, name, labels,
 * formats) as the file holds them.
 */
#ifndef DDR123VIEW_H
#define DDR123VIEW_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "f123.h"

// One field description: its texts within the DDR's bytes.
struct ddr123field {
    const char *tag;
    size_t tag_len;
    const char *controls;
    size_t controls_len;
    const char *part[3]; // name, labels, formats: the units after the controls
    size_t part_len[3];
    bool control_field;  // field 0000 of a file with a title: its tag pairs stand where labels would
};

struct ddr123view {
    const dl *leader;
    const cr *title;
    std::vector<ddr123field> fields;
};

// The view of the DDR of fpin, which rd123ddrec has read into ddr[0..n):
// the descriptions as the library loaded them (so a directory the library
// reads lists its fields whatever bytes follow its positions), each field's
// bytes where the library took them, in directory order. False when the
// file has no DDR loaded.
bool ddr123make(FILE *fpin, const char *ddr, long n, ddr123view *v);

// Prints the view as a table on standard output: the leader's facts, the
// file title and tag pairs, then tag, field controls, name, labels and
// formats of every field description.
void ddr123table(const std::string &file, const ddr123view &v);

#endif
