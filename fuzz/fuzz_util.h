// fuzz_util - what every fuzz target shares: the input written to a file of
// its own (the library reads files by name) and the stop on a broken promise.
#ifndef FUZZ_UTIL_H
#define FUZZ_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace fz {

// The scratch files of this process: every name handed out is removed when
// the process ends normally (libFuzzer ends every run, a replay too, with
// exit). Only the process that made the names removes them.
struct ScratchFiles {
    std::string names[4];
    int next = 0;
    long owner = static_cast<long>(getpid());
    ~ScratchFiles()
    {
        if (static_cast<long>(getpid()) != owner) return;
        for (const std::string &n : names)
            if (!n.empty()) std::remove(n.c_str());
    }
};

// A file name private to this process, made once.
inline const char *scratch_path(const char *suffix)
{
    static std::string base;
    static ScratchFiles files;
    if (base.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantaro-fuzz-" + std::to_string((long)getpid());
    }
    std::string want = base + suffix;
    for (const std::string &n : files.names)
        if (n == want) return n.c_str();
    if (!files.names[files.next & 3].empty()) std::remove(files.names[files.next & 3].c_str());
    files.names[files.next & 3] = want;
    return files.names[files.next++ & 3].c_str();
}

inline void put_file(const char *path, const void *data, size_t size)
{
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline const char *input_file(const uint8_t *data, size_t size)
{
    const char *p = scratch_path(".ddf");
    put_file(p, data, size);
    return p;
}

// A broken promise of the library is a finding like a crash.
inline void check(const std::string &fault, const char *target)
{
    if (fault.empty()) return;
    std::fprintf(stderr, "\n%s: %s\n", target, fault.c_str());
    std::abort();
}

// The console and error lines of the code under test go nowhere between
// hush and unhush; the sanitizers keep reporting where standard error was.
inline int &saved_fd(int which)
{
    static int fds[2] = {-1, -1};
    return fds[which];
}

inline void hush()
{
    std::fflush(stdout);
    std::fflush(stderr);
    static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_fd(1) < 0) {
        saved_fd(0) = dup(STDOUT_FILENO);
        saved_fd(1) = dup(STDERR_FILENO);
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(saved_fd(1))));
    }
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
}

inline void unhush()
{
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_fd(0), STDOUT_FILENO);
    dup2(saved_fd(1), STDERR_FILENO);
}

} // namespace fz

#endif
