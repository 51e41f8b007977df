// cli/infile - opens the browse's inputs: regular files only, catalogue members resolved without leaving its folder.
#include "cli/infile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/cat123.h"
#include "f123.h"
#include "input/input.h"

// The library reads by seeking, and a FIFO or a terminal would hold the run
// in its open or its first read. The name is therefore opened here first,
// without waiting (O_NONBLOCK: a FIFO without a writer opens at once), and
// checked; the library then opens the very file this descriptor holds, by
// the descriptor's own name where the system has one, so a name replaced
// between the check and the library's open is never read. Without /dev/fd
// the library opens the name and the file it got must be the one checked.
bool open_input(const char *name, long *int_level, char *ice, char *ccs, FILE **fpin, bool *asked, int given_fd,
                std::string *why)
{
    if (asked != nullptr) *asked = false;
    // Standard input, streams, gzip files and archive members.
    if (int got = given_fd >= 0 ? -1 : in_open(name, int_level, ice, ccs, fpin); got >= 0) {
        if (asked != nullptr) *asked = in_reason().empty();
        return got == 1;
    }
    int fd = given_fd >= 0 ? dup(given_fd) : open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why != nullptr) *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return false;
    }
    const std::string by_fd = cat123({"/dev/fd/", fd});
    struct stat via;
    const bool have_fd_name =
        stat(by_fd.c_str(), &via) == 0 && via.st_dev == st.st_dev && via.st_ino == st.st_ino;
    if (asked != nullptr) *asked = true;
    bool ok = beg123file(have_fd_name ? by_fd.c_str() : name, 'R', int_level, ice, ccs, fpin) != 0;
    close(fd);
    struct stat got;
    if (ok && (fstat(fileno(*fpin), &got) != 0 || got.st_dev != st.st_dev || got.st_ino != st.st_ino)) ok = false;
    return ok;
}

void close_input(FILE **fpin)
{
    if (*fpin == nullptr) return;
    end123file(fpin);
}

namespace {

// The parts of a path, last first (so that the next one is at the back).
void push_parts(std::vector<std::string> &todo, const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type at = 0;
    for (;;) {
        std::string::size_type e = path.find('/', at);
        parts.push_back(path.substr(at, e == std::string::npos ? std::string::npos : e - at));
        if (e == std::string::npos) break;
        at = e + 1;
    }
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) todo.push_back(*p);
}

bool only_here(const std::vector<std::string> &todo)
{
    for (const std::string &p : todo)
        if (!p.empty() && p != ".") return false;
    return true;
}

} // namespace

// Each part is looked at without following it (fstatat with
// AT_SYMLINK_NOFOLLOW) and opened with O_NOFOLLOW, so a part swapped for a
// link after the look is refused rather than followed. A link's text is put
// in the link's place and walked the same way; ".." leaves the folder
// reached, never `root`.
int open_beneath(int root, const std::string &rel, bool want_dir, std::string *outside)
{
    std::vector<std::string> todo;
    push_parts(todo, rel);
    std::vector<int> held; // the folders below root reached so far
    std::string walked;    // the path so far, as the links have made it
    int links = 0, result = -1, err = 0;
    auto here = [&]() { return held.empty() ? root : held.back(); };
    for (;;) {
        while (!todo.empty() && (todo.back().empty() || todo.back() == ".")) todo.pop_back();
        if (todo.empty()) {
            // The path names a folder reached on the way (or root).
            if (!want_dir) {
                err = EISDIR;
            } else if ((result = dup(here())) < 0) {
                err = errno;
            }
            break;
        }
        const std::string part = todo.back();
        todo.pop_back();
        if (part == "..") {
            if (held.empty()) {
                *outside = walked.empty() ? std::string("..") : walked;
                err = EXDEV;
                break;
            }
            close(held.back());
            held.pop_back();
            walked = walked.substr(0, walked.rfind('/', walked.size() - 2) + 1);
            continue;
        }
        struct stat st;
        if (fstatat(here(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            err = errno;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlinkat(here(), part.c_str(), target, sizeof target - 1);
            if (n < 0 || ++links > 40) {
                err = n < 0 ? errno : ELOOP;
                break;
            }
            if (n == 0 || target[0] == '/') {
                *outside = walked + part;
                err = EXDEV;
                break;
            }
            // A link that climbs out is caught at its ".." with the link named.
            const std::string t(target, static_cast<size_t>(n));
            const size_t depth = held.size();
            std::vector<std::string> parts;
            push_parts(parts, t);
            size_t level = depth;
            bool escapes = false;
            for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
                if (*p == "..") {
                    if (level == 0) escapes = true;
                    else --level;
                } else if (!p->empty() && *p != ".") {
                    ++level;
                }
            }
            if (escapes) {
                *outside = walked + part;
                err = EXDEV;
                break;
            }
            todo.insert(todo.end(), parts.begin(), parts.end());
            continue;
        }
        if (!only_here(todo)) {
            const int fd = openat(here(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                err = errno;
                break;
            }
            held.push_back(fd);
            walked += part;
            walked += '/';
            continue;
        }
        result = openat(here(), part.c_str(),
                        (want_dir ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY) | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (result < 0) err = errno;
        break;
    }
    for (int fd : held) close(fd);
    if (result < 0) errno = err;
    return result;
}

int open_member(int root, const std::string &dir, const std::string &rel, Member *m, std::string *outside)
{
    m->path = dir + rel;
    m->fd = open_beneath(root, rel, false, outside);
    if (m->fd < 0) return errno;
    m->dirfd = open_beneath(root, dir_part(rel), true, outside);
    if (m->dirfd < 0) {
        const int err = errno;
        close_member(m);
        return err;
    }
    key_at(m->dirfd, base_name(rel), m->fd, &m->key);
    return 0;
}

void close_member(Member *m)
{
    if (m->fd >= 0) close(m->fd);
    if (m->dirfd >= 0) close(m->dirfd);
    m->fd = m->dirfd = -1;
}
