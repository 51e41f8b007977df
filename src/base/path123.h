/*
 * path123.h - parts of a path and whether two names lead to one file: the
 * small path helpers the program's rooms share (the browse's report names,
 * the check's catalogue, the update run's cells).
 */
#ifndef PATH123_H
#define PATH123_H

#include <string>

// The base name (the part after the last '/') and the directory part (up to
// and including the last '/', empty when there is none) of a path.
std::string path123base(const std::string &path);
std::string path123dir(const std::string &path);

// True when both names are the same, or lead to the same file (device and
// inode, also through links).
bool path123same(const std::string &a, const std::string &b);

// True when the name leads to a regular file, or to a directory.
bool path123isreg(const std::string &path);
bool path123isdir(const std::string &path);

#endif
