// Standard input, FIFOs and pipes, gzip files and zip archive members, each
// read through the library's stream reader: their bytes come in order from a
// reader function here (zlib's gzread, which reads bytes that are not gzip
// as they stand, or libzip's zip_fread), and are never sought.
#include "input/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "f123.h"

namespace {

long gz_read(void *ctx, char *buf, long n)
{
    gzFile gz = static_cast<gzFile>(ctx);
    if (n > INT_MAX / 2) n = INT_MAX / 2;
    int got = gzread(gz, buf, static_cast<unsigned>(n));
    if (got < 0) return -1;
    if (got == 0) {
        // A gzip stream cut short or damaged ends with an error, not an end.
        int code = Z_OK;
        (void)gzerror(gz, &code);
        if (code != Z_OK && code != Z_STREAM_END) return -1;
    }
    return got;
}

void gz_close(void *ctx) { gzclose(static_cast<gzFile>(ctx)); }

long zip_read(void *ctx, char *buf, long n)
{
    zip_int64_t got = zip_fread(static_cast<zip_file_t *>(ctx), buf, static_cast<zip_uint64_t>(n));
    return got < 0 ? -1 : static_cast<long>(got);
}

void zip_close_member(void *ctx) { zip_fclose(static_cast<zip_file_t *>(ctx)); }

// Opens a stream over descriptor fd (taken over, also when the open fails),
// gzip or not.
std::string g_why;
bool g_streams = false;

int open_fd(int fd, const char *name, long *int_level, char *ice, char *ccs, FILE **fp)
{
    gzFile gz = gzdopen(fd, "rb");
    if (gz == nullptr) {
        close(fd);
        g_why = "cannot read the stream";
        return 0;
    }
    (void)gzbuffer(gz, 128 * 1024);
    return beg123strm(name, gz_read, gz_close, gz, int_level, ice, ccs, fp) ? 1 : 0;
}

bool is_gzip(int fd)
{
    unsigned char m[2];
    return pread(fd, m, 2, 0) == 2 && m[0] == 0x1f && m[1] == 0x8b;
}

// The archive of this run's --catalog and the name its members go by.
zip_t *g_zip = nullptr;
std::string g_prefix; // the archive's name as given, and '/'

std::string base_of(const std::string &p)
{
    std::string::size_type s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// The member a name of this run's archive stands for, or empty.
bool member_of(const std::string &name, std::string *member)
{
    if (g_zip == nullptr || name.size() <= g_prefix.size() || name.compare(0, g_prefix.size(), g_prefix) != 0)
        return false;
    *member = name.substr(g_prefix.size());
    return true;
}

// A member path that is absolute or climbs out through ".." is no member
// of the set: it is never opened.
bool climbs_out(const std::string &m)
{
    if (m.empty() || m[0] == '/' || m[0] == '\\') return true;
    std::string::size_type at = 0;
    for (;;) {
        std::string::size_type e = m.find_first_of("/\\", at);
        if (m.compare(at, e == std::string::npos ? std::string::npos : e - at, "..") == 0) return true;
        if (e == std::string::npos) return false;
        at = e + 1;
    }
}

bool ends_with_nocase(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, tail, n) == 0;
}

std::string zip_reason(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string t = zip_error_strerror(&e);
    zip_error_fini(&e);
    return t;
}

} // namespace

bool in_is_stdin(const std::string &name) { return name == "-"; }


void in_take_streams(bool take) { g_streams = take; }

const std::string &in_reason() { return g_why; }

int in_open(const char *name, long *int_level, char *ice, char *ccs, FILE **fp)
{
    *fp = nullptr;
    g_why.clear();
    const bool streams = g_streams;
    std::string member;
    if (member_of(name, &member)) {
        zip_int64_t i = climbs_out(member) ? -1 : zip_name_locate(g_zip, member.c_str(), 0);
        if (i < 0) {
            g_why = climbs_out(member) ? "the member's path leaves the archive" : "no such member in the archive";
            return 0;
        }
        zip_file_t *zf = zip_fopen_index(g_zip, static_cast<zip_uint64_t>(i), 0);
        if (zf == nullptr) {
            g_why = zip_strerror(g_zip);
            return 0;
        }
        return beg123strm(name, zip_read, zip_close_member, zf, int_level, ice, ccs, fp) ? 1 : 0;
    }
    if (in_is_stdin(name)) {
        int fd = dup(STDIN_FILENO);
        if (fd < 0) {
            g_why = std::strerror(errno);
            return 0;
        }
        return open_fd(fd, name, int_level, ice, ccs, fp);
    }
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !streams) ||
        (S_ISREG(st.st_mode) && !is_gzip(fd))) {
        close(fd);
        return -1; // a file read as today, or refused as today
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO keeps the descriptor checked: it waits for its writer's
        // first bytes or close (a FIFO opened without waiting shows neither
        // before a writer has come), then reads blocking. Opening it again
        // instead would lose what a writer that has already gone left in it.
        struct pollfd p = {fd, POLLIN, 0};
        int r;
        do r = poll(&p, 1, -1);
        while (r < 0 && errno == EINTR);
        const int fl = fcntl(fd, F_GETFL);
        if (r < 0 || fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            g_why = std::strerror(errno);
            close(fd);
            return 0;
        }
    }
    return open_fd(fd, name, int_level, ice, ccs, fp);
}

std::string in_report_base(const std::string &name)
{
    if (in_is_stdin(name)) return "stdin";
    // The report of a compressed file is named as the file inside.
    if (ends_with_nocase(name, ".gz") && name.size() > 3 && name[name.size() - 4] != '/')
        return name.substr(0, name.size() - 3);
    std::string member;
    if (member_of(name, &member)) {
        std::string zipname = g_prefix.substr(0, g_prefix.size() - 1);
        std::string::size_type s = zipname.rfind('/');
        return (s == std::string::npos ? std::string() : zipname.substr(0, s + 1)) + base_of(member);
    }
    return name;
}

bool in_exists(const std::string &path)
{
    std::string member;
    if (member_of(path, &member)) return !climbs_out(member) && zip_name_locate(g_zip, member.c_str(), 0) >= 0;
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int in_zip_catalogue(const std::string &name, std::string *member, std::string *why)
{
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    unsigned char m[4];
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, m, 4, 0) != 4 || m[0] != 'P' || m[1] != 'K' ||
        !((m[2] == 3 && m[3] == 4) || (m[2] == 5 && m[3] == 6))) {
        close(fd);
        return -1;
    }
    int err = 0;
    zip_t *z = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (z == nullptr) {
        close(fd);
        *why = zip_reason(err);
        return 0;
    }
    // An S-57 catalogue before an SDTS one; ENC_ROOT's before any other.
    zip_int64_t n = zip_get_num_entries(z, 0);
    std::string best;
    int rank = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *e = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (e == nullptr || climbs_out(e)) continue;
        const std::string entry = e;
        const std::string base = base_of(entry);
        int r = 0;
        if (strcasecmp(base.c_str(), "CATALOG.031") == 0) r = ends_with_nocase(entry, "ENC_ROOT/CATALOG.031") ? 3 : 2;
        else if (ends_with_nocase(base, "CATD.DDF")) r = 1;
        if (r > rank) {
            rank = r;
            best = entry;
        }
    }
    if (rank == 0) {
        zip_discard(z);
        *why = "no catalogue in the archive (CATALOG.031 or a CATD module)";
        return 0;
    }
    g_zip = z;
    g_prefix = name + "/";
    *member = g_prefix + best;
    return 1;
}

void in_zip_close()
{
    if (g_zip != nullptr) zip_discard(g_zip);
    g_zip = nullptr;
    g_prefix.clear();
}
