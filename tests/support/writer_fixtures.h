// Fixtures of the record writer tests: scratch files, running a scenario in
// a child process (for write failures, after which a file cannot be closed
// cleanly), and opening files through the library. Header-only: the fixture
// library of tests/support is built without the library's include paths.
#ifndef WRITER_FIXTURES_H
#define WRITER_FIXTURES_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ddfbuild.h"
#include "f123.h"

namespace wrfx {

// Runs `body` in a child process and returns its result (false when the
// child died). A scenario that ends with a failed close leaves its
// management record behind on purpose; the child's exit discards it.
inline bool in_child(const std::function<bool()> &body)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(body() ? 0 : 1);
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return false;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Opens a file for writing through the library (level 2, blank indicators).
inline FILE *open_w(const std::string &path, long level = 2)
{
    FILE *fp = nullptr;
    char ice[2] = " ";
    char ccs[4] = "   ";
    if (!beg123file(path.c_str(), 'w', &level, ice, ccs, &fp)) return nullptr;
    return fp;
}

inline FILE *open_r(const std::string &path)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2];
    char ccs[4];
    if (!beg123file(path.c_str(), 'r', &level, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        return nullptr;
    }
    return fp;
}

// The bytes s as a readable string: printable characters as they are,
// others as \xHH (for failure messages).
inline std::string show(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            o += static_cast<char>(c);
        } else {
            o += "\\x";
            o += hex[c >> 4];
            o += hex[c & 15];
        }
    }
    return o;
}

} // namespace wrfx

#endif
