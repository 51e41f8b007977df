// The progress line: the library calls back as each data record begins
// (set123prog); the clock is looked at every 256 records, or at every record
// once records are large, and the line is written at most four times a
// second, after the first second.
#include "progress/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "f123.h"

namespace {

struct Progress {
    std::string name;
    long total = -1; // bytes, or -1 when not known (a stream)
    double start = 0, last_shown = 0;
    long last_check_offset = 0;
    bool shown = false;
};

Progress g;

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void on_record(void *, long record, long offset)
{
    if ((record & 255) != 0 && offset - g.last_check_offset < (1L << 20)) return;
    g.last_check_offset = offset;
    const double t = now();
    if (t - g.start < 1.0 || t - g.last_shown < 0.25) return;
    g.last_shown = t;
    const double mb = static_cast<double>(offset) / 1e6;
    char line[256];
    if (g.total > 0) {
        std::snprintf(line, sizeof line, "\rvantaro: %s: %.1f of %.1f MB, %ld records, %.1f MB/s\033[K",
                      g.name.c_str(), mb, static_cast<double>(g.total) / 1e6, record, mb / (t - g.start));
    } else {
        std::snprintf(line, sizeof line, "\rvantaro: %s: %.1f MB, %ld records, %.1f MB/s\033[K", g.name.c_str(), mb,
                      record, mb / (t - g.start));
    }
    if (!g.shown) std::fflush(stdout); // console text before the line stays before it
    g.shown = true;
    std::fputs(line, stderr);
    std::fflush(stderr);
}

} // namespace

void prog_begin(const std::string &file, FILE *fpin, bool wanted)
{
    if (!wanted || !isatty(STDERR_FILENO)) return;
    g = Progress();
    g.name = file.size() > 60 ? "..." + file.substr(file.size() - 57) : file;
    struct stat st;
    int fd = fpin != nullptr ? fileno(fpin) : -1;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) g.total = static_cast<long>(st.st_size);
    g.start = now();
    set123prog(on_record, nullptr);
}

void prog_done()
{
    set123prog(nullptr, nullptr);
    if (g.shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    g.shown = false;
}
