// Fuzz target: the stream reader (beg123strm) and the driver's stream inputs
// (src/input/: standard input as a pipe, gzip files, zip archive members)
// over arbitrary bytes. Checks:
//  - the report of the bytes read as a stream, in pieces of every size,
//    equals the report of the same bytes read as a file (text and JSON);
//  - a reader that fails on the way never gives a completed report;
//  - the bytes through a pipe given as standard input, through a FIFO named
//    as the input (its writer coming after the open), gzipped, and as the
//    catalogue member of a zip archive (stored or deflated) report as the
//    file does;
//  - the gzip file and the archive cut short or with a byte changed never
//    crash, and a report of them that completes is the undamaged one's
//    (both formats check their data's CRC at its end);
//  - the input itself, when it is a gzip stream or a zip archive, is opened
//    as the program opens it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ddfbuild.h"
#include "f123.h"
#include "fuzz_body.h"
#include "fuzz_util.h"
#include "input/input.h"
#include "report/browse123.h"
#include "sample.h"

namespace {

struct Report {
    bool opened = false, ok = false;
    std::string text;
};

// The report body of an open input (text, or JSON Lines), and its close.
Report report_of(FILE *fp, bool json, const char *name)
{
    Report r;
    if (fp == nullptr) return r;
    r.opened = true;
    r.text = fz::report_body(fp, name, json, 0, &r.ok);
    end123file(&fp);
    return r;
}

Report file_report(const char *path, bool json, const char *name)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    if (!beg123file(path, 'R', &level, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        fp = nullptr;
    }
    return report_of(fp, json, name);
}

// Bytes in pieces whose sizes follow a pattern; optionally a failure once
// `fail_at` bytes are given.
struct Pieces {
    const uint8_t *data;
    size_t size, at = 0;
    unsigned pattern;
    long fail_at = -1;
    int closed = 0;
};

long piece_read(void *ctx, char *buf, long n)
{
    Pieces *p = static_cast<Pieces *>(ctx);
    if (p->fail_at >= 0 && static_cast<long>(p->at) >= p->fail_at) return -1;
    static const long SIZES[] = {1, 2, 3, 7, 24, 64, 500, 4096};
    long want = SIZES[(p->pattern >> (3 * (p->at % 7))) & 7];
    if (want > n) want = n;
    if (p->fail_at >= 0 && static_cast<long>(p->at) + want > p->fail_at) want = p->fail_at - static_cast<long>(p->at);
    const size_t left = p->size - p->at;
    if (static_cast<size_t>(want) > left) want = static_cast<long>(left);
    std::memcpy(buf, p->data + p->at, static_cast<size_t>(want));
    p->at += static_cast<size_t>(want);
    return want;
}

void piece_close(void *ctx) { ++static_cast<Pieces *>(ctx)->closed; }

Report stream_report(Pieces *p, bool json, const char *name)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    const bool opened = beg123strm(name, piece_read, piece_close, p, &level, ice, ccs, &fp) != 0;
    if (!opened) {
        if (fp != nullptr) end123file(&fp);
        if (p->closed != 1) fz::check("a stream whose open failed was not closed once", "stream");
        return Report{};
    }
    Report r = report_of(fp, json, name);
    if (p->closed != 1) fz::check("a stream was not closed once by end123file", "stream");
    return r;
}

// The input opened as the program opens its inputs (src/input), reported.
Report driver_report(const char *name, bool json, const char *shown)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    const int got = in_open(name, &level, ice, ccs, &fp);
    if (got == -1 && std::strcmp(name, "-") == 0) fz::check("standard input not taken as a stream", "stream");
    if (got != 1) {
        if (fp != nullptr) end123file(&fp);
        return Report{};
    }
    return report_of(fp, json, shown);
}

// The bytes (at most a pipe's room) through a FIFO at `fifo`, opened as the
// program opens an input it is given with streams taken (--stdin): the
// writer opens its end when the reader has opened it, as a writer process
// would, writes the bytes and goes.
Report fifo_report(const std::string &fifo, const uint8_t *data, size_t size, bool json)
{
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; // a reader gone early
    unlink(fifo.c_str());
    if (!quiet || mkfifo(fifo.c_str(), 0600) != 0) std::abort();
    std::thread writer([&] {
        const int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (w < 0) return;
        for (size_t put = 0; put < size;) {
            const ssize_t n = write(w, data + put, size - put);
            if (n <= 0) break;
            put += static_cast<size_t>(n);
        }
        close(w);
    });
    in_take_streams(true);
    const Report r = driver_report(fifo.c_str(), json, "input");
    in_take_streams(false);
    // A writer still waiting for its reader (an open that failed first)
    // finds one, puts the bytes into the pipe and goes.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (unblock >= 0) close(unblock);
    unlink(fifo.c_str());
    return r;
}

void same(const Report &want, const Report &got, const char *what)
{
    if (want.opened == got.opened && want.ok == got.ok && want.text == got.text) return;
    std::fprintf(stderr, "\nfile: opened %d ok %d, %zu bytes\n%.1500s\n%s: opened %d ok %d, %zu bytes\n%.1500s\n",
                 want.opened, want.ok, want.text.size(), want.text.c_str(), what, got.opened, got.ok,
                 got.text.size(), got.text.c_str());
    // VANTARO_FUZZ_TRACE=1 keeps both reports whole (TMPDIR/stream-want, -got).
    if (std::getenv("VANTARO_FUZZ_TRACE") != nullptr) {
        const char *tmp = std::getenv("TMPDIR");
        const std::string dir = tmp != nullptr && *tmp ? tmp : "/tmp";
        fz::put_file((dir + "/stream-want").c_str(), want.text.data(), want.text.size());
        fz::put_file((dir + "/stream-got").c_str(), got.text.data(), got.text.size());
    }
    fz::check(std::string(what) + " reports otherwise than the file", "stream");
}

std::string gzip_of(const uint8_t *data, size_t size, int level)
{
    const char *gz = fz::scratch_path(".gz");
    gzFile g = gzopen(gz, (std::string("wb") + std::to_string(level)).c_str());
    if (g == nullptr) std::abort();
    if (size > 0 && gzwrite(g, data, static_cast<unsigned>(size)) != static_cast<int>(size)) std::abort();
    if (gzclose(g) != Z_OK) std::abort();
    return ddfb::read_file(gz);
}

// A zip archive at `path` holding the bytes as its member `member`.
bool zip_with(const char *path, const uint8_t *data, size_t size, bool deflate, const char *member)
{
    int err = 0;
    zip_t *z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (z == nullptr) return false;
    zip_source_t *src = zip_source_buffer(z, data, size, 0);
    zip_int64_t i = src == nullptr ? -1 : zip_file_add(z, member, src, ZIP_FL_OVERWRITE);
    if (i < 0) {
        if (src != nullptr) zip_source_free(src);
        zip_discard(z);
        return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    return zip_close(z) == 0;
}

// The catalogue member of the zip archive `path`, as --catalog reads it.
Report zip_report(const char *path, bool json)
{
    std::string member, why;
    Report r;
    const int got = in_zip_catalogue(path, &member, &why);
    if (got == 1) {
        r = driver_report(member.c_str(), json, "input");
        // The names members go by, and members that are not there or lie
        // outside the archive.
        const std::string prefix = std::string(path) + "/";
        if (!in_exists(member) || in_report_base(member).find('/') == std::string::npos)
            fz::check("an archive member not known by its name", "stream");
        for (const std::string &other : {prefix + "NO SUCH.DDF", prefix + "../ENC_ROOT/CATALOG.031"}) {
            if (in_exists(other)) fz::check("a member that is not there exists", "stream");
            if (driver_report(other.c_str(), json, "input").opened || in_reason().empty())
                fz::check("a member that is not there opened, or without a reason", "stream");
        }
        in_zip_close();
    } else if (got == 0 && why.empty()) {
        fz::check("an archive refused without a reason", "stream");
    }
    return r;
}

bool ends_gz(const std::string &p) { return p.size() > 3 && p.compare(p.size() - 3, 3, ".gz") == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    unsigned h = 2166136261u;
    for (size_t i = 0; i < size && i < 128; ++i) h = (h ^ data[i]) * 16777619u;
    const bool json = (h & 1) != 0;
    const Report file = file_report(path, json, "input");

    // The stream reader's refusals, each closing the reader once; seeks
    // past a stream's end or from it refused.
    for (int k = 0; k < 3; ++k) {
        Pieces q{data, size, 0, h};
        FILE *fp = nullptr;
        long level = 0;
        char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
        const int ok = beg123strm(k == 0 ? nullptr : "input", k == 1 ? nullptr : piece_read, piece_close, &q, &level,
                                  ice, ccs, k == 2 ? nullptr : &fp);
        if (ok || q.closed != 1) fz::check("a stream refused was not closed once", "stream");
    }
    {
        Pieces q{data, size, 0, h};
        FILE *fp = nullptr;
        long level = 0;
        char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
        if (beg123strm("input", piece_read, piece_close, &q, &level, ice, ccs, &fp)) {
            if (std::fseek(fp, static_cast<long>(size) + 100, SEEK_SET) == 0 || std::fseek(fp, 0, SEEK_END) == 0)
                fz::check("a stream sought past its end or from it", "stream");
        }
        if (fp != nullptr) end123file(&fp);
    }
    in_take_streams(false);
    if (!in_exists(path)) fz::check("the input file does not exist", "stream");

    // The stream reader itself, in pieces.
    Pieces p{data, size, 0, h >> 1};
    same(file, stream_report(&p, json, "input"), "the stream in pieces");
    if (size > 0) {
        Pieces f{data, size, 0, h >> 3};
        f.fail_at = static_cast<long>((h >> 7) % (size + 1));
        const Report failed = stream_report(&f, json, "input");
        if (failed.ok) fz::check("a stream whose reader failed gave a completed report", "stream");
    }

    // Standard input as a pipe holding the bytes.
    if (size <= 65536 && (h & 6) == 0) {
        int fds[2];
        if (pipe(fds) == 0) {
            (void)fcntl(fds[1], F_SETPIPE_SZ, 65536);
            size_t put = 0;
            bool whole = true;
            while (put < size) {
                const ssize_t w = write(fds[1], data + put, size - put);
                if (w <= 0) {
                    whole = false;
                    break;
                }
                put += static_cast<size_t>(w);
            }
            close(fds[1]);
            const int saved = dup(STDIN_FILENO);
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
            const Report piped = driver_report("-", json, "input");
            dup2(saved, STDIN_FILENO);
            close(saved);
            if (whole) same(file, piped, "standard input");
        }
    }

    // A FIFO named as the input.
    if (size <= 60000 && (h & 6) == 2) same(file, fifo_report(std::string(path) + ".fifo", data, size, json), "a FIFO");

    // Gzipped, whole, cut and with a byte changed.
    if (size <= 16384) {
        const std::string gz = gzip_of(data, size, 1 + static_cast<int>(h % 9));
        const char *gzpath = fz::scratch_path(".gz");
        same(file, driver_report(gzpath, json, "input"), "the gzip file");
        std::string bad = gz;
        const size_t at = (h >> 8) % bad.size();
        if ((h >> 4) & 1) bad.resize(at);
        else bad[at] = static_cast<char>(bad[at] ^ (1 + ((h >> 16) & 0x7f)));
        fz::put_file(gzpath, bad.data(), bad.size());
        const Report damaged = driver_report(gzpath, json, "input");
        if (damaged.ok) same(file, damaged, "a damaged gzip file that completes");
    }

    // The catalogue member of a zip archive, whole and damaged.
    if (size <= 16384 && (h & 24) == 0) {
        const char *zpath = fz::scratch_path(".zip");
        static const char *const MEMBERS[] = {"ENC_ROOT/CATALOG.031", "TR01CATD.DDF", "CATALOG.031", "README.TXT"};
        const char *member = MEMBERS[(h >> 10) & 3];
        if (zip_with(zpath, data, size, (h >> 5) & 1, member)) {
            const Report in_zip = zip_report(zpath, json);
            if (((h >> 10) & 3) == 3) {
                if (in_zip.opened) fz::check("an archive without a catalogue opened", "stream");
            } else {
                same(file, in_zip, "the archive member");
            }
            std::string z = ddfb::read_file(zpath);
            const size_t at = (h >> 9) % z.size();
            if ((h >> 6) & 1) z.resize(at);
            else z[at] = static_cast<char>(z[at] ^ (1 + ((h >> 17) & 0x7f)));
            fz::put_file(zpath, z.data(), z.size());
            if (std::getenv("VANTARO_FUZZ_TRACE") != nullptr) fz::put_file("stream-damaged.zip", z.data(), z.size());
            const Report damaged = zip_report(zpath, json);
            if (damaged.ok) same(file, damaged, "a damaged archive member that completes");
        }
    }

    // A long stream, where the reader keeps a window of it only: the
    // sample's records many times over, then the input.
    if ((h & 0xf00) == 0x100) {
        static const std::string many = ddfb::sample_repeated(1500);
        std::string big = many + std::string(reinterpret_cast<const char *>(data), size);
        const char *bpath = fz::scratch_path(".big");
        fz::put_file(bpath, big.data(), big.size());
        Pieces b{reinterpret_cast<const uint8_t *>(big.data()), big.size(), 0, h | 0x7000};
        same(file_report(bpath, json, "input"), stream_report(&b, json, "input"), "a long stream");
    }

    // The report's other views of the file: the interactive browse with its
    // commands from standard input, and the DDR view of --ddr.
    if ((h & 0x3000) == 0x1000 && size > 0) {
        int fds[2];
        if (pipe(fds) == 0) {
            const std::string cmds = size > 4 ? std::string(reinterpret_cast<const char *>(data) + size - 4, 4) : "\n";
            if (write(fds[1], cmds.data(), cmds.size()) < 0) std::abort();
            close(fds[1]);
            const int saved = dup(STDIN_FILENO);
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
            FILE *fp = nullptr;
            long level = 0;
            char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
            if (beg123file(path, 'R', &level, ice, ccs, &fp)) {
                fz::hush();
                fz::report_body(fp, "input", false, 1, nullptr);
                fz::unhush();
            }
            if (fp != nullptr) end123file(&fp);
            std::clearerr(stdin);
            dup2(saved, STDIN_FILENO);
            close(saved);
            std::clearerr(stdin);
        }
        for (bool js : {false, true}) {
            FILE *fp = nullptr;
            long level = 0;
            char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
            if (beg123file(path, 'R', &level, ice, ccs, &fp)) {
                br123error err;
                fz::hush();
                br123ddr(fp, "input", "input", js, &err);
                fz::unhush();
            }
            if (fp != nullptr) end123file(&fp);
        }
    }
    if (ends_gz(fz::scratch_path(".gz")) && in_report_base(fz::scratch_path(".gz")).size() + 3 !=
                                                 std::strlen(fz::scratch_path(".gz")))
        fz::check("a gzip file's report is not named without .gz", "stream");

    // The input as it stands, when it is a gzip stream or a zip archive.
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) driver_report(path, json, "input");
    if (size >= 4 && data[0] == 'P' && data[1] == 'K') zip_report(path, json);
    return 0;
}
