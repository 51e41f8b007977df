// cli/names - report names, the files of the run that a report must never land on, and names made safe to show.
#ifndef CLI_NAMES_H
#define CLI_NAMES_H

#include <sys/types.h>

#include <string>

#include "base/path123.h"

// The base name (the part after the last '/') and the directory part (up to
// and including the last '/', empty when there is none) of a path.
// (base/path123, under the names the program's rooms know.)
inline std::string base_name(const std::string &path) { return path123base(path); }
inline std::string dir_part(const std::string &path) { return path123dir(path); }

// The report of `input`: its directory part, then its base name up to and
// including its first '.' and "txt" (".txt" appended when the base name has
// no '.'); with `json` "jsonl" for "txt"; in `out_dir` when it is not null.
// `k` picks the names a report takes when an earlier one of the run holds
// that name: 0 the usual name, 1 the input's whole base name and ".txt",
// k >= 2 the whole base name, "." k and ".txt".
std::string report_for(const std::string &input, bool json, const char *out_dir, int k);

// True when both names lead to the same file (also through links).
inline bool same_file(const std::string &a, const std::string &b) { return path123same(a, b); }

// What a name of a folder stands for: the folder (device and inode) and the
// name in it, and, when something is there, the file it leads to and the
// entry itself (a link's own inode).
struct FileKey {
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    std::string base;
    bool have_file = false, have_entry = false;
    dev_t dev = 0, entry_dev = 0;
    ino_t ino = 0, entry_ino = 0;

    // Made once (names.cpp): keys are copied into the run's lists.
    FileKey();
    FileKey(const FileKey &);
    FileKey(FileKey &&) noexcept;
    FileKey &operator=(const FileKey &);
    FileKey &operator=(FileKey &&) noexcept;
    ~FileKey();
};

// The key of the name `base` in the open folder `dirfd`; when `fd` is not
// -1 the file is the one it holds open. False when the folder cannot be
// asked.
bool key_at(int dirfd, const std::string &base, int fd, FileKey *k);
// The key of a path (its folder opened by name).
bool key_of_path(const std::string &path, FileKey *k);

// Two keys name the same thing: the same name in the same folder, or names
// that lead to one file or are one entry (hard links).
bool keys_same(const FileKey &a, const FileKey &b);

// The files of the run: every input and every report made so far.
void names_add_input(const FileKey &k);
void names_add_report(const FileKey &k);

// Whether the name `base` in the folder `dirfd` is the input `self` (by
// name or file), another input of the run, a report made in it, or free.
enum { NAME_FREE, NAME_SELF, NAME_INPUT, NAME_REPORT };
int name_taken(int dirfd, const std::string &base, const FileKey &self);

// The report of `input` (`self` its key; `input_dirfd`, when not -1, its
// folder, for a file a catalogue lists): -o's `path` when not null, else
// report_for(input, json, out_dir, k) with the first k whose name no input
// or report of the run holds (then `note` says so). Returns NAME_FREE with
// `dirfd` (the report's folder, open) and `base` set, and the report counted
// as the run's; NAME_SELF or NAME_INPUT when the name is an input; -1 with
// `why` when its folder cannot be opened. `name` is the name as shown.
struct ReportPick {
    std::string name, base, note;
    int dirfd = -1;
};
int pick_report(const std::string &input, const FileKey &self, const char *path, bool json, const char *out_dir,
                int input_dirfd, ReportPick *p, std::string *why);

// `s` as the console and standard error show it: control bytes as \n, \r,
// \t or \xHH, bytes that are not UTF-8 (and the C1 controls) as \xHH; other
// text as it stands.
std::string shown_name(const std::string &s);

#endif
