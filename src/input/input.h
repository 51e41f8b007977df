/*
 * input.h - the inputs of the browse driver that are not plain files read
 * by name: standard input and other streams (pipes, FIFOs), gzip files
 * (told by their first bytes, not their names) and the members of a zip
 * archive whose catalogue is browsed. Each is opened through the library's
 * stream reader (beg123strm).
 */
#ifndef VANTARO_INPUT_H
#define VANTARO_INPUT_H

#include <cstdio>
#include <string>

// Takes inputs given by name that are not regular files (a FIFO,
// /dev/stdin, a process substitution) as streams (--stdin); without it they
// are refused as before. "-" is standard input always.
void in_take_streams(bool take);

// Opens `name` for a browse when it is one of these inputs: 1 opened, 0 an
// open that failed (*fp as the library left it), -1 not one of them: the
// caller opens it as a file.
int in_open(const char *name, long *int_level, char *ice, char *ccs, FILE **fp);

// The reason of the last in_open that failed before the library was asked
// (an archive member that cannot be opened), else empty.
const std::string &in_reason();

// The name the report of `name` is named from: "stdin" for standard input,
// the archive's folder and the member's base name for an archive member,
// else `name`.
std::string in_report_base(const std::string &name);

// True when `name` names standard input.
bool in_is_stdin(const std::string &name);

// True when the member or file `path` exists (for the files a catalogue names).
bool in_exists(const std::string &path);

// --catalog of a zip archive: opens it and gives the name its catalogue
// member is browsed by ("set.zip/ENC_ROOT/CATALOG.031"): 1; 0 with *why
// when it is a zip archive that cannot be opened or holds no catalogue;
// -1 when `name` is no zip archive.
int in_zip_catalogue(const std::string &name, std::string *member, std::string *why);

// Closes the archive opened by in_zip_catalogue.
void in_zip_close();

#endif
