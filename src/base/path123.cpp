// path123 - parts of a path and whether two names lead to one file.
#include "base/path123.h"

#include <sys/stat.h>

std::string path123base(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    // "a/b.txt" gives "b.txt"; a path ending in '/' gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string path123dir(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    // The slash is kept, so path123dir(p) + path123base(p) gives p again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool path123same(const std::string &a, const std::string &b)
{
    // Equal names match without a stat, even when nothing exists there.
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool path123isreg(const std::string &path)
{
    struct stat st;
    // st is read only once stat succeeds; a missing file gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path123isdir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
