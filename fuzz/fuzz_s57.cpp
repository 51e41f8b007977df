// Fuzz target: the S-57 update applier (src/s57/) on arbitrary base and
// update bytes. Input: the first three bytes give the base's length (most
// significant first, cut to what follows), then the base cell's bytes, then
// the update file's. The base is taken as a cell, the update applied to a
// copy of it, and the merged cell written: it must never crash, and every
// cell written must read back with the library, subfield by subfield to its
// end, and be taken as a cell again with the same records. Every eighth
// input also goes through the run of `vantaro --updates` (the files named
// as a cell and its next update beside it), whose written cell must read
// back the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive123.h"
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
        if (s57::write_cell(cell, opath, why)) reads_back(opath, &cell, "s57/base");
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
