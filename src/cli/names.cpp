// cli/names - report names, the inputs and reports of the run a report is kept off, and names escaped for the console.
#include "cli/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cat123.h"

// A '.' in a directory never shapes the name, so the report always lies
// beside its input (or in the folder given).
std::string report_for(const std::string &input, bool json, const char *out_dir, int k)
{
    const char *ext = json ? "jsonl" : "txt";
    std::string name;
    const std::string::size_type dot = k == 0 ? input.find('.', dir_part(input).size()) : std::string::npos;
    if (dot != std::string::npos) {
        name.assign(input, 0, dot + 1);
        name += ext;
    } else if (k == 0 || k == 1) {
        name = cat123({input, ".", ext});
    } else {
        name = cat123({input, ".", k, ".", ext});
    }
    if (out_dir == nullptr) return name;
    const size_t n = std::strlen(out_dir);
    return cat123({out_dir, n == 0 || out_dir[n - 1] != '/' ? "/" : "", base_name(name)});
}

FileKey::FileKey() = default;
FileKey::FileKey(const FileKey &) = default;
FileKey::FileKey(FileKey &&) noexcept = default;
FileKey &FileKey::operator=(const FileKey &) = default;
FileKey &FileKey::operator=(FileKey &&) noexcept = default;
FileKey::~FileKey() = default;

bool key_at(int dirfd, const std::string &base, int fd, FileKey *k)
{
    *k = FileKey{};
    struct stat st;
    if (fstat(dirfd, &st) != 0) return false;
    k->folder_dev = st.st_dev;
    k->folder_ino = st.st_ino;
    k->base = base;
    if (fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        k->have_entry = true;
        k->entry_dev = st.st_dev;
        k->entry_ino = st.st_ino;
    }
    if (fd >= 0 ? fstat(fd, &st) == 0 : fstatat(dirfd, base.c_str(), &st, 0) == 0) {
        k->have_file = true;
        k->dev = st.st_dev;
        k->ino = st.st_ino;
    }
    return true;
}

bool key_of_path(const std::string &path, FileKey *k)
{
    const std::string dir = dir_part(path);
    int dirfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        *k = FileKey{};
        k->base = path;
        return false;
    }
    const bool ok = key_at(dirfd, base_name(path), -1, k);
    close(dirfd);
    return ok;
}

namespace {

std::vector<FileKey> inputs, reports;

} // namespace

bool keys_same(const FileKey &a, const FileKey &b)
{
    if (a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && a.base == b.base) return true;
    if (a.have_file && b.have_file && a.dev == b.dev && a.ino == b.ino) return true;
    return a.have_entry && b.have_entry && a.entry_dev == b.entry_dev && a.entry_ino == b.entry_ino;
}

void names_add_input(const FileKey &k) { inputs.push_back(k); }
void names_add_report(const FileKey &k) { reports.push_back(k); }

int name_taken(int dirfd, const std::string &base, const FileKey &self)
{
    FileKey k;
    if (!key_at(dirfd, base, -1, &k)) return NAME_FREE; // the open of the report says why
    if (keys_same(k, self)) return NAME_SELF;
    for (const FileKey &i : inputs)
        if (keys_same(k, i)) return NAME_INPUT;
    for (const FileKey &r : reports)
        if (keys_same(k, r)) return NAME_REPORT;
    return NAME_FREE;
}

int pick_report(const std::string &input, const FileKey &self, const char *path, bool json, const char *out_dir,
                int input_dirfd, ReportPick *p, std::string *why)
{
    const std::string first = path != nullptr ? std::string(path) : report_for(input, json, out_dir, 0);
    p->name = first;
    std::string dir = dir_part(first);
    if (path == nullptr && out_dir == nullptr && input_dirfd >= 0) {
        p->dirfd = fcntl(input_dirfd, F_DUPFD_CLOEXEC, 0);
    } else {
        p->dirfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (p->dirfd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    int taken = name_taken(p->dirfd, base_name(first), self);
    // Only a derived name gives way to a report made earlier in the run;
    // the names it tries next skip every input and report of the run (there
    // are finitely many).
    if (taken == NAME_REPORT && path == nullptr) {
        for (int k = 1; taken != NAME_FREE; ++k) {
            p->name = report_for(input, json, out_dir, k);
            taken = name_taken(p->dirfd, base_name(p->name), self);
        }
    }
    if (p->name != first) p->note = cat123({"Report file ", first, " is another input's in this run: report file ", p->name});
    if (taken != NAME_FREE) {
        close(p->dirfd);
        p->dirfd = -1;
        return taken;
    }
    p->base = base_name(p->name);
    FileKey k;
    key_at(p->dirfd, p->base, -1, &k);
    k.have_file = k.have_entry = false; // the file there now is replaced by the report
    names_add_report(k);
    return NAME_FREE;
}

// Text that a terminal would act on is never shown raw: C0 and C1 controls
// and DEL, and bytes outside well-formed UTF-8 (a terminal of another
// character set may take them for controls).
std::string shown_name(const std::string &s)
{
    std::string out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence at i, or 0.
        size_t len = 0;
        if (c >= 0xc2 && c <= 0xdf) len = 2;
        else if (c >= 0xe0 && c <= 0xef) len = 3;
        else if (c >= 0xf0 && c <= 0xf4) len = 4;
        if (len != 0 && i + len <= n) {
            for (size_t j = 1; j < len; ++j)
                if ((static_cast<unsigned char>(s[i + j]) & 0xc0) != 0x80) len = 0;
        } else {
            len = 0;
        }
        if (len != 0) {
            const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
            const bool overlong_or_bad = (c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) ||
                                         (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90);
            const bool c1_control = c == 0xc2 && c1 < 0xa0;
            if (overlong_or_bad || c1_control) len = 0;
        }
        if (len != 0) {
            out.append(s, i, len);
            i += len;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
        ++i;
    }
    return out;
}
