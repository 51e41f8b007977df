// cli/outfile - reports written to a new file beside their name and renamed over it when whole; interrupts remove it.
#include "cli/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

// ---- What the signal handler may touch -----------------------------------
// The temporary file being written (its folder and name), and the input
// being browsed, as plain bytes set while the signals are blocked.
char sig_tmp[512];
volatile sig_atomic_t sig_dirfd = -1;
volatile sig_atomic_t sig_armed = 0;
char sig_label[512];
volatile sig_atomic_t sig_label_len = 0;
volatile sig_atomic_t sig_console = 0;

const int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void caught_set(sigset_t *s)
{
    sigemptyset(s);
    for (int sig : CAUGHT) sigaddset(s, sig);
}

// Blocks the caught signals while the handler's state changes; restores
// the mask that was.
void block(sigset_t *old)
{
    sigset_t s;
    caught_set(&s);
    sigprocmask(SIG_BLOCK, &s, old);
}

void unblock(const sigset_t *old) { sigprocmask(SIG_SETMASK, old, nullptr); }

// Appends the text s to b[*n..cap) (async-signal-safe).
void put(char *b, size_t *n, size_t cap, const char *s, size_t len)
{
    for (size_t i = 0; i < len && *n < cap; ++i) b[(*n)++] = s[i];
}

extern "C" void on_signal(int sig)
{
    if (sig_armed) unlinkat(sig_dirfd, sig_tmp, 0);
    const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGPIPE";
    char b[700];
    size_t n = 0;
    if (sig_console) put(b, &n, sizeof b, "\n", 1);
    put(b, &n, sizeof b, "vantaro: ", 9);
    if (sig_label_len > 0) {
        put(b, &n, sizeof b, sig_label, static_cast<size_t>(sig_label_len));
        put(b, &n, sizeof b, ": ", 2);
    }
    put(b, &n, sizeof b, "interrupted by ", 15);
    put(b, &n, sizeof b, name, std::strlen(name));
    if (sig_armed) put(b, &n, sizeof b, "; the report was not written", 28);
    put(b, &n, sizeof b, "\n", 1);
    ssize_t w = write(STDERR_FILENO, b, n);
    (void)w;
    // Ends by the signal itself, so that the caller sees which one.
    signal(sig, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// ---- The stream over the report's descriptor --------------------------------
// The report writers write through stdio; this stream keeps the errno of a
// write that fails, which stdio itself forgets.
ssize_t cookie_write(void *c, const char *buf, size_t n)
{
    OutFile *o = static_cast<OutFile *>(c);
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(o->fd, buf + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (o->err == 0) o->err = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

int cookie_close(void *c)
{
    OutFile *o = static_cast<OutFile *>(c);
    if (o->fd == STDOUT_FILENO && o->dirfd < 0) return 0; // standard output stays open
    if (close(o->fd) != 0 && o->err == 0) {
        o->err = errno;
        return -1;
    }
    return 0;
}

bool start_stream(OutFile *o, std::string *why)
{
    cookie_io_functions_t io{};
    io.write = cookie_write;
    io.close = cookie_close;
    o->fp = fopencookie(o, "w", io);
    if (o->fp != nullptr) return true;
    *why = std::strerror(errno);
    return false;
}

// A name for the report aside: hidden, after the report's own name (cut so
// that it fits any file system's names), six random letters, ".tmp".
std::string aside_name(const std::string &base)
{
    static unsigned long long x = 0;
    if (x == 0) {
        struct timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        x = (static_cast<unsigned long long>(getpid()) << 32) ^ static_cast<unsigned long long>(ts.tv_nsec) ^
            (static_cast<unsigned long long>(ts.tv_sec) << 20) ^ 0x9e3779b97f4a7c15ull;
    }
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".";
    name.append(base, 0, 100);
    name += '.';
    for (int i = 0; i < 6; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        name += LETTERS[x % 62];
    }
    name += ".tmp";
    return name;
}

bool refuse(OutFile *o, int err, std::string *why)
{
    *why = std::strerror(err);
    if (o->dirfd >= 0) close(o->dirfd);
    o->dirfd = -1;
    return false;
}

// Removes the file aside, if any, and lets the handler forget it.
void drop_aside(OutFile *o)
{
    if (o->tmp.empty()) return;
    sigset_t old;
    block(&old);
    unlinkat(o->dirfd, o->tmp.c_str(), 0);
    sig_armed = 0;
    unblock(&old);
    o->tmp.clear();
}

} // namespace

bool out_open(OutFile *o, int dirfd, const std::string &base, bool follow, std::string *why)
{
    o->dirfd = dirfd;
    o->base = base;
    struct stat st;
    const bool there = fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat to;
    if (there && follow && S_ISLNK(st.st_mode) && fstatat(dirfd, base.c_str(), &to, 0) == 0) {
        if (S_ISFIFO(to.st_mode) || S_ISCHR(to.st_mode)) st = to;
        // A name that leads to the program's own standard output or error
        // (/dev/stdout, /dev/fd/2) means that descriptor: written through
        // it, at its place and in its mode, never replaced.
        for (int sfd : {STDOUT_FILENO, STDERR_FILENO}) {
            struct stat ss;
            if (S_ISREG(to.st_mode) && fstat(sfd, &ss) == 0 && ss.st_dev == to.st_dev && ss.st_ino == to.st_ino) {
                std::fflush(nullptr);
                o->fd = fcntl(sfd, F_DUPFD_CLOEXEC, 0);
                if (o->fd < 0) return refuse(o, errno, why);
                o->straight = true;
                if (start_stream(o, why)) return true;
                close(o->fd);
                o->fd = -1;
                return refuse(o, errno, why);
            }
        }
    }
    if (there && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Nothing is stored there to be replaced. A FIFO without a reader
        // is refused at once instead of holding the run in its open.
        const int fd = openat(dirfd, base.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0) return refuse(o, errno, why);
        const int fl = fcntl(fd, F_GETFL);
        if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
            const int err = errno;
            close(fd);
            return refuse(o, err, why);
        }
        o->fd = fd;
        o->straight = true;
    } else if (there && S_ISDIR(st.st_mode)) {
        return refuse(o, EISDIR, why);
    } else if (there && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        *why = "not a regular file";
        close(dirfd);
        o->dirfd = -1;
        return false;
    } else {
        // A new file of its own beside the name, made with the mode a plain
        // open would give; the handler knows it from the moment it exists.
        sigset_t old;
        block(&old);
        int fd = -1, err = EEXIST;
        for (int tries = 0; fd < 0 && err == EEXIST && tries < 1000; ++tries) {
            o->tmp = aside_name(base);
            fd = openat(dirfd, o->tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
            err = fd < 0 ? errno : 0;
        }
        if (fd >= 0) {
            std::memcpy(sig_tmp, o->tmp.c_str(), o->tmp.size() + 1);
            sig_dirfd = dirfd;
            sig_armed = 1;
        } else {
            o->tmp.clear();
        }
        unblock(&old);
        if (fd < 0) return refuse(o, err, why);
        o->fd = fd;
    }
    if (start_stream(o, why)) return true;
    close(o->fd);
    o->fd = -1;
    drop_aside(o);
    close(o->dirfd);
    o->dirfd = -1;
    return false;
}

bool out_open_stdout(OutFile *o, std::string *why)
{
    o->fd = STDOUT_FILENO;
    o->dirfd = -1;
    o->straight = true;
    return start_stream(o, why);
}

bool out_commit(OutFile *o, std::string *why)
{
    bool ok = std::fflush(o->fp) == 0 && std::ferror(o->fp) == 0;
    if (std::fclose(o->fp) != 0) ok = false;
    o->fp = nullptr;
    o->fd = -1;
    if (ok && !o->tmp.empty()) {
        sigset_t old;
        block(&old);
        if (renameat(o->dirfd, o->tmp.c_str(), o->dirfd, o->base.c_str()) == 0) {
            o->tmp.clear();
            sig_armed = 0;
        } else {
            o->err = errno;
            ok = false;
        }
        unblock(&old);
    }
    if (!ok) {
        *why = o->err != 0 ? std::strerror(o->err) : std::string();
        drop_aside(o);
    }
    if (o->dirfd >= 0) close(o->dirfd);
    o->dirfd = -1;
    return ok;
}

void out_abandon(OutFile *o)
{
    if (o->fp != nullptr) std::fclose(o->fp);
    o->fp = nullptr;
    o->fd = -1;
    drop_aside(o);
    if (o->dirfd >= 0) close(o->dirfd);
    o->dirfd = -1;
}

bool out_write_named(const std::string &path,
                     const std::function<bool(const std::string &aside, std::string &why)> &fill, std::string *why)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // Something at the name that is neither a file nor a link (a FIFO, a
    // device, a directory) is left as it is.
    struct stat st;
    if (fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        close(dirfd);
        *why = "not a regular file";
        return false;
    }
    OutFile o;
    if (!out_open(&o, dirfd, base, false, why)) return false;
    if (o.straight) {
        out_abandon(&o);
        *why = "not a regular file";
        return false;
    }
    // The file aside exists (empty, in a new file's mode): filled by name,
    // then renamed over `path`.
    const std::string aside = (slash == std::string::npos ? std::string() : dir) + o.tmp;
    if (!fill(aside, *why)) {
        out_abandon(&o);
        return false;
    }
    return out_commit(&o, why);
}

void out_catch_signals(bool console)
{
    sig_console = console ? 1 : 0;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    caught_set(&sa.sa_mask);
    for (int sig : CAUGHT) {
        struct sigaction was{};
        if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void out_interrupt_label(const std::string &shown)
{
    sigset_t old;
    block(&old);
    const size_t n = shown.size() < sizeof sig_label ? shown.size() : sizeof sig_label;
    std::memcpy(sig_label, shown.data(), n);
    sig_label_len = static_cast<sig_atomic_t>(n);
    unblock(&old);
}
