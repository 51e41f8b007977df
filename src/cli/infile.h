// cli/infile - inputs opened for the browse: regular files only, and a catalogue's files resolved inside its folder.
#ifndef CLI_INFILE_H
#define CLI_INFILE_H

#include <cstdio>
#include <string>

#include "cli/names.h"

// Opens the input `name` through the library (or, when `fd` is not -1, the
// file that descriptor holds open). Only a regular file is taken. `asked`
// tells whether the library was asked to open it (then its reason says why
// it failed); `why`, when not null, gets the system's reason otherwise.
bool open_input(const char *name, long *int_level, char *ice, char *ccs, FILE **fpin, bool *asked = nullptr,
                int fd = -1, std::string *why = nullptr);

// Closes the input through the library (a failed open leaves either no
// stream or one the library has listed).
void close_input(FILE **fpin);

// Resolves the relative path `rel` ('/' between its parts) inside the open
// folder `root`, part by part, never leaving it: a symbolic link on the way
// is followed only while it stays inside (a link that is absolute or climbs
// above `root` is refused). Returns the file opened for reading (a folder
// when `want_dir`; an empty path is `root` itself), or -1 with `errno` set;
// a path that leads outside sets `outside` to the link that leads there.
int open_beneath(int root, const std::string &rel, bool want_dir, std::string *outside);

// A file a catalogue lists, resolved inside the catalogue's folder: its
// path as shown (the catalogue's directory part and the listed path), the
// file and the folder it is listed in (both open), and its key.
struct Member {
    std::string path;
    int fd = -1, dirfd = -1;
    FileKey key;
};

// Opens the listed path `rel` inside the catalogue's folder `root` (whose
// directory part, as given, is `dir`). Returns 0, or the errno of the
// failure: EXDEV when a link leads outside (`outside` names it).
int open_member(int root, const std::string &dir, const std::string &rel, Member *m, std::string *outside);
void close_member(Member *m);

#endif
