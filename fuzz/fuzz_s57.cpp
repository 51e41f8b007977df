// Fuzz target: the S-57 update applier (src/s57/) on arbitrary base and
// update bytes. Input: the first three bytes give the base's length (most
// significant first, cut to what follows), then the base cell's bytes, then
// the update file's. The base is taken as a cell, the update applied to a
// copy of it, and the merged cell written: it must never crash, and every
// cell written must read back with the library, subfield by subfield to its
// end, and be taken as a cell again with the same records. Every eighth
// input also goes through the run of `vantaro --updates` (the files named
// as a cell and its next update beside it), whose written cell must read
// back the same way. Every fourth input also writes its base where the write
// fails: onto a disk that fills up, and with one of the library's allocations
// failing (the write, or the reading back of what it wrote).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mem123.h"
#include "drive123.h"
#include "f123.h"
#include "s57/s57cell.h"
#include "s57/s57run.h"

#include "fuzz_util.h"

namespace {

// A folder of this process for the run's cell and update files, removed
// with them when the process ends normally.
struct RunDir {
    std::string dir;
    long owner = static_cast<long>(getpid());
    std::string files[3];
    RunDir()
    {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantaro-fuzz-s57-" + std::to_string(owner);
        mkdir(dir.c_str(), 0700);
    }
    ~RunDir()
    {
        if (static_cast<long>(getpid()) != owner) return;
        for (const std::string &f : files)
            if (!f.empty()) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
};

void reads_back(const std::string &path, const s57::Cell *want, const char *where)
{
    drive::Run r = drive::browse_subfields(path.c_str(), false, 9);
    fz::check(r.fault, where);
    if (!r.complete) fz::check("a written cell does not read to its end (stage " + r.stage + ")", where);
    s57::File f;
    s57::Cell c;
    std::string why;
    if (!s57::read_file(path, f, why)) fz::check("a written cell does not read whole: " + why, where);
    if (!s57::take_base(f, c, why)) fz::check("a written cell is no cell: " + why, where);
    if (want != nullptr && c.records.size() != want->records.size())
        fz::check("a written cell reads back with " + std::to_string(c.records.size()) + " records of " +
                      std::to_string(want->records.size()),
                  where);
}

// The records of two reads of a file, field by field.
bool same_records(const s57::File &a, const s57::File &b)
{
    if (a.ddr != b.ddr || a.records.size() != b.records.size()) return false;
    for (size_t i = 0; i < a.records.size(); ++i) {
        const std::vector<s57::Field> &x = a.records[i].fields, &y = b.records[i].fields;
        if (x.size() != y.size()) return false;
        for (size_t j = 0; j < x.size(); ++j)
            if (x[j].tag != y[j].tag || x[j].bytes != y[j].bytes) return false;
    }
    return true;
}

// Whether a failure's text gives a reason.
bool has_reason(const std::string &why)
{
    return !why.empty() && why.find(err123text(F123_OK)) == std::string::npos;
}

// The library's allocations that `step` makes.
template <class F> long allocations(F step)
{
    const long before = mem123_count;
    step();
    return mem123_count - before;
}

// `step` with the library's allocation number k (from 1) failing.
template <class F> bool failing_at(long k, F step)
{
    mem123_fail_at = k;
    const bool ok = step();
    mem123_fail_at = 0;
    return ok;
}

// The coverage build's profile writer (no such functions elsewhere).
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));
extern "C" void __llvm_profile_set_filename(const char *) __attribute__((weak));

// The cell written at `path` by a child process whose files are limited to
// `bytes`, as on a disk that fills up there (a write beyond fails; the
// signal of it is ignored): the write must fail with a reason. The limit
// would hold for the log this process writes to as well, so the child says
// what it has to say (a sanitizer's report too) through a pipe; a child that
// ends in any other way than with its verdict is a finding here.
void on_a_filling_disk(const s57::Cell &cell, const std::string &path, rlim_t bytes)
{
    int out[2];
    if (pipe(out) != 0) std::abort();
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDERR_FILENO);
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(out[1])));
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        if (getrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
        lim.rlim_cur = bytes < lim.rlim_max ? bytes : lim.rlim_max;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
        std::string why;
        const bool written = s57::write_cell(cell, path, why);
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_FSIZE, &lim);
        if (__llvm_profile_write_file != nullptr && __llvm_profile_set_filename != nullptr) {
            // a profile of its own (the %p of its name was made of the
            // parent's id when the process began)
            const char *pattern = std::getenv("LLVM_PROFILE_FILE");
            std::string name = pattern != nullptr ? pattern : "default-%p.profraw";
            const size_t p = name.find("%p");
            name = p == std::string::npos ? name + "." + std::to_string(getpid())
                                          : name.replace(p, 2, std::to_string(getpid()));
            __llvm_profile_set_filename(name.c_str());
            __llvm_profile_write_file();
        }
        const std::string said = written ? "the cell was written" : why;
        if (write(out[1], said.data(), said.size()) < 0) _exit(3);
        _exit(written ? 1 : has_reason(why) ? 0 : 2);
    }
    close(out[1]);
    std::string said;
    char b[4096];
    ssize_t n;
    while ((n = read(out[0], b, sizeof b)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) said.append(b, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) std::abort();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) fz::check("a cell written onto a disk that filled up", "s57/full");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        fz::check("a write onto a disk that filled up failed with no reason: " + said, "s57/full");
    fz::check("the write onto a disk that filled up ended its process (status " + std::to_string(status) + "): " + said,
              "s57/full");
}

// The cell (written at opath and read back) written again where the write
// cannot be done. Onto a disk that fills up before the cell's end (at a
// place from `pick`): the write fails with a reason. With the library's
// allocation number k failing (k from `pick`, up to one past what the write
// takes): the write fails with a reason, or succeeds with a cell that reads
// back; a cell refused on its reading back is not left there. Reading the
// cell with an allocation failing either fails with a reason or gives the
// whole file. A write with nothing failing then succeeds again.
void faulted_writes(const s57::Cell &cell, const char *opath, unsigned pick)
{
    std::string why;
    struct stat st;
    if (stat(opath, &st) != 0 || st.st_size == 0) std::abort();
    const rlim_t size = static_cast<rlim_t>(st.st_size);
    std::remove(opath);
    on_a_filling_disk(cell, opath, pick % size);
    std::remove(opath);
    if (!s57::write_cell(cell, opath, why)) fz::check("a write after a failed one fails: " + why, "s57/full");
    s57::File good;
    const long reading = allocations([&] { return s57::read_file(opath, good, why); });
    s57::File part;
    why.clear();
    if (failing_at(1 + static_cast<long>(pick % static_cast<unsigned>(reading + 1)),
                   [&] { return s57::read_file(opath, part, why); })) {
        if (!same_records(part, good))
            fz::check("a read with an allocation failing gave a part of the file", "s57/nomem");
    } else if (!has_reason(why)) {
        fz::check("a read with an allocation failing failed with no reason: " + why, "s57/nomem");
    }
    std::remove(opath);
    const long writing = allocations([&] { return s57::write_cell(cell, opath, why); });
    std::remove(opath);
    why.clear();
    const long k = 1 + static_cast<long>((pick >> 8) % static_cast<unsigned>(writing + 1));
    if (failing_at(k, [&] { return s57::write_cell(cell, opath, why); })) {
        reads_back(opath, &cell, "s57/nomem");
    } else {
        if (!has_reason(why))
            fz::check("a write with an allocation failing failed with no reason: " + why, "s57/nomem");
        if (why.rfind("the cell as written ", 0) == 0 && stat(opath, &st) == 0)
            fz::check("a cell refused on its reading back is left there: " + why, "s57/nomem");
    }
    std::remove(opath);
    if (!s57::write_cell(cell, opath, why)) fz::check("a write after a failed one fails: " + why, "s57/nomem");
    reads_back(opath, &cell, "s57/nomem");
}

void through_the_run(const std::string &base, const std::string &upd, long updn)
{
    static RunDir rd;
    if (updn < 0 || updn >= 999) return;
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03ld", updn + 1);
    rd.files[0] = rd.dir + "/CELL.000";
    // the last run's update may have had another number
    if (!rd.files[1].empty()) std::remove(rd.files[1].c_str());
    rd.files[1] = rd.dir + "/CELL" + ext;
    rd.files[2] = rd.dir + "/merged.000";
    std::remove(rd.files[2].c_str());
    fz::put_file(rd.files[0].c_str(), base.data(), base.size());
    fz::put_file(rd.files[1].c_str(), upd.data(), upd.size());
    s57run_opts o;
    o.base = rd.files[0];
    o.write_cell = rd.files[2].c_str();
    o.console = nullptr;
    bool browsed = false;
    o.browse = [&](const std::string &, const std::string &open) {
        browsed = true;
        reads_back(open, nullptr, "s57/run");
        return 0;
    };
    int rc = s57run(o);
    struct stat st;
    if (rc == 0 && !browsed) fz::check("a run that succeeded reported no cell", "s57/run");
    if (stat(rd.files[2].c_str(), &st) == 0) reads_back(rd.files[2], nullptr, "s57/run");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    size_t blen = ((size_t)data[0] << 16) | ((size_t)data[1] << 8) | data[2];
    if (blen > size - 3) blen = size - 3;
    const std::string base(reinterpret_cast<const char *>(data) + 3, blen);
    const std::string upd(reinterpret_cast<const char *>(data) + 3 + blen, size - 3 - blen);
    const char *bpath = fz::scratch_path(".base000");
    const char *upath = fz::scratch_path(".upd001");
    const char *opath = fz::scratch_path(".merged000");
    fz::put_file(bpath, base.data(), base.size());
    fz::put_file(upath, upd.data(), upd.size());

    s57::File bf;
    s57::Cell cell;
    std::string why;
    if (!s57::read_file(bpath, bf, why) || !s57::take_base(bf, cell, why)) return 0;
    // the base alone, written as the merged cell of no updates
    if (size % 4 == 0) {
        std::remove(opath);
        if (s57::write_cell(cell, opath, why)) {
            reads_back(opath, &cell, "s57/base");
            faulted_writes(cell, opath, static_cast<unsigned>(size * 2654435761u) ^ data[size - 1]);
        }
    }
    s57::File uf;
    if (s57::read_file(upath, uf, why)) {
        s57::Cell merged = s57::clone(cell);
        s57::Outcome out;
        s57::apply(merged, uf, out);
        if (!out.failed) {
            s57::Dsid d;
            if (!uf.records.empty())
                for (const s57::Field &f : uf.records.front().fields)
                    if (f.tag == "DSID" && s57::parse_dsid(f.bytes, d)) s57::take_dsid(merged, d);
            std::remove(opath);
            if (s57::write_cell(merged, opath, why)) reads_back(opath, &merged, "s57/merged");
        }
    }
    if (size % 8 == 1) through_the_run(base, upd, s57::number_of(cell.dsid.updn));
    return 0;
}
