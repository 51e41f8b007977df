// Fuzz target: the run of `vantaro --updates` (s57run) over a base cell and a
// series of update files made from the input, in a folder of the process's
// own, with the run's outputs chosen by the input: the merged cell written to
// a folder, to a file, over an input; a report path that is an input; several
// cells; the console on or off; the update files named in the other case, or
// with a number missing. Checks:
//  - no input changes (the base and every update file the run takes keep
//    their bytes; an update file after a number missing is no input, and
//    the cell asked to be written over it is written there);
//  - nothing is left beside them but the merged cell asked for (no file
//    aside), and no scratch cell in the temporary folder;
//  - a merged cell written, and the cell the report is made from, read to
//    their end with the library;
//  - a run that reports the cell gives the browse a file that is there.
// Input: one byte of settings (bit 0 write the cell, 1 into a file rather
// than a folder, 2 several cells, 3 the report path is the base, 4 a
// console, 5 the update files in lower case, 6 the second update missing,
// 7 the cell written over the first update), then chunks of a three-byte
// length and bytes: the base, then the update files .001, .002, ... (an empty
// chunk: no such file).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "drive123.h"
#include "fuzz_util.h"
#include "s57/s57cell.h"
#include "s57/s57run.h"

namespace {

std::string read_all(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return s;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
    return s;
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

void clear(const std::string &dir)
{
    for (const std::string &n : names_in(dir)) {
        const std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            clear(p);
            rmdir(p.c_str());
        } else {
            std::remove(p.c_str());
        }
    }
}

// The folder of the process's own, emptied for each input and removed at
// the end.
struct Folder {
    std::string path, tmp;
    long owner = static_cast<long>(getpid());
    Folder()
    {
        const char *t = std::getenv("TMPDIR");
        const std::string root = std::string(t && *t ? t : "/tmp") + "/vantaro-fuzz-updates-" + std::to_string(owner);
        path = root + "/cells";
        tmp = root + "/tmp";
        mkdir(root.c_str(), 0755);
    }
    ~Folder()
    {
        if (static_cast<long>(getpid()) != owner) return;
        const std::string root = path.substr(0, path.rfind('/'));
        clear(root);
        rmdir(root.c_str());
    }
};

bool reads_to_its_end(const std::string &path)
{
    return drive::browse_subfields(path.c_str(), false, 64).complete;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Folder folder;
    if (size < 1) return 0;
    const unsigned set = data[0];
    std::vector<std::string> chunks;
    size_t at = 1;
    while (at + 3 <= size && chunks.size() < 7) {
        size_t n = (static_cast<size_t>(data[at]) << 16) | (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        chunks.emplace_back(reinterpret_cast<const char *>(data) + at, n);
        at += n;
    }
    if (chunks.empty()) return 0;

    clear(folder.path);
    mkdir(folder.path.c_str(), 0755);
    mkdir(folder.tmp.c_str(), 0755);
    const std::string dir = folder.path;
    std::map<std::string, std::string> inputs; // path, bytes
    const std::string base = dir + "/CELL.000";
    // an empty first chunk: no base cell
    if (!chunks[0].empty()) {
        fz::put_file(base.c_str(), chunks[0].data(), chunks[0].size());
        inputs[base] = chunks[0];
    }
    std::string first_update;
    size_t first_number = 0;
    for (size_t i = 1; i < chunks.size(); ++i) {
        if (chunks[i].empty() || (i == 2 && (set & 0x40))) continue;
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03zu", i);
        const std::string p = dir + ((set & 0x20) ? "/cell" : "/CELL") + ext;
        fz::put_file(p.c_str(), chunks[i].data(), chunks[i].size());
        inputs[p] = chunks[i];
        if (first_update.empty()) {
            first_update = p;
            first_number = i;
        }
    }
    const std::string out_dir = dir + "/out", out_file = dir + "/MERGED.000";
    mkdir(out_dir.c_str(), 0755);

    s57run_opts o;
    o.base = base;
    std::string write_cell;
    if (set & 1) write_cell = (set & 0x80) && !first_update.empty() ? first_update : (set & 2) ? out_file : out_dir;
    // now and then a cell file in a folder that is not there
    if ((set & 1) && size % 5 == 0) write_cell = dir + "/none/CELL.000";
    o.write_cell = write_cell.empty() ? nullptr : write_cell.c_str();
    o.several = (set & 4) != 0;
    o.report = (set & 8) ? base.c_str() : nullptr;
    static FILE *sink = std::fopen("/dev/null", "w");
    o.console = (set & 0x10) ? sink : nullptr;
    std::string browsed;
    o.browse = [&](const std::string &, const std::string &open) {
        struct stat st;
        if (stat(open.c_str(), &st) != 0) fz::check("the cell to report is not there: " + open, "updates");
        if (!reads_to_its_end(open)) fz::check("the merged cell to report does not read to its end", "updates");
        browsed = open;
        return 0;
    };
    // The run's errors go to standard error; the targets' tmp folder holds
    // its scratch cell.
    const char *was = std::getenv("TMPDIR");
    const std::string saved = was != nullptr ? was : "";
    setenv("TMPDIR", folder.tmp.c_str(), 1);
    fz::hush();
    const int rc = s57run(o);
    fz::unhush();
    if (was != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");

    // How a catalogue's files are taken with --updates, for every name here.
    for (const std::string &n : names_in(dir)) {
        const int role = s57role(dir + "/" + n);
        if (role < 0 || role > 2) fz::check("s57role out of range", "updates");
    }
    (void)s57role(dir + "/CELL.00x");
    // The cell written straight where it cannot be made fails cleanly.
    if (size % 7 == 0 && !chunks[0].empty()) {
        s57::File f;
        s57::Cell cell;
        std::string why;
        if (s57::read_file(base, f, why) && s57::take_base(f, cell, why) &&
            s57::write_cell(cell, dir + "/none/CELL.000", why))
            fz::check("a cell written into a folder that is not there", "updates");
    }
    // The first update file is an input of the run when the run takes it:
    // as an update the base contains, or as the next one. After a number
    // missing it is not (the run names it as not applied), and the cell
    // asked to be written over it is written there.
    bool first_is_input = true;
    if (write_cell == first_update && !first_update.empty()) {
        s57::File bf;
        s57::Cell bc;
        std::string why;
        const long updn = s57::read_file(base, bf, why) && s57::take_base(bf, bc, why) ? s57::number_of(bc.dsid.updn) : -1;
        first_is_input = updn < 0 || static_cast<long>(first_number) <= updn + 1;
    }
    for (const auto &in : inputs) {
        if (read_all(in.first) == in.second) continue;
        if (in.first == first_update && !first_is_input) {
            if (!reads_to_its_end(in.first))
                fz::check("the merged cell written over an update not applied does not read to its end", "updates");
            continue;
        }
        fz::check("an input of the run changed: " + in.first, "updates");
    }
    if (!names_in(folder.tmp).empty()) fz::check("a scratch cell is left in the temporary folder", "updates");
    const std::string written = o.write_cell == nullptr ? std::string()
                                : write_cell == out_dir ? out_dir + "/CELL.000"
                                                        : write_cell;
    for (const std::string &n : names_in(dir)) {
        const std::string p = dir + "/" + n;
        if (inputs.count(p) == 0 && p != out_dir && p != written)
            fz::check("a file other than the merged cell is left: " + n, "updates");
    }
    for (const std::string &n : names_in(out_dir))
        if (out_dir + "/" + n != written) fz::check("a file other than the merged cell is left: out/" + n, "updates");
    struct stat st;
    if (!written.empty() && inputs.count(written) == 0 && stat(written.c_str(), &st) == 0 &&
        !reads_to_its_end(written))
        fz::check("the merged cell written does not read to its end", "updates");
    (void)rc;
    return 0;
}
