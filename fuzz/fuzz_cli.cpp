// Fuzz target: the driver's catalogue run, report names and reports written
// aside (src/cli/), over a scratch folder that the input describes: a
// catalogue listing names (with control bytes, backslashes, "..", absolute
// paths), and beside it files, folders, symbolic links (also out of the
// folder, to a neighbour folder that stands for the rest of the system), hard
// links to the catalogue, and files at report names. The catalogue run
// (browse_catalogue) opens each listed file inside the folder and writes its
// report as the program does (open_input, pick_report, out_open, the browse,
// out_commit; some reports abandoned on the way). Checks:
//  - every file opened, and every report's folder, lies inside the
//    catalogue's folder;
//  - nothing outside it is touched: the neighbour folder stays as it was;
//  - no file aside (".NAME.xxxxxx.tmp") is left, and nothing new is left but
//    the reports committed, each holding its report;
//  - no report lands on an input: every input read still is the file it was
//    (the same file, the same bytes) after the run;
//  - a listed path taken is relative, with '/' only and no "..", and one
//    refused says why; a name as shown holds no control byte and is UTF-8.
// The check of the catalogue and its files (chk123run) runs over the same
// folder, also with CRCS subfields right, wrong and unreadable.
// Input: one byte of settings (bit 0 JSON, 1 reports into a folder of their
// own, 2 every other report abandoned, 3-4 the CRCS subfields, 5 also the
// check of files by name), then entries separated by line feeds, each a
// kind byte (0 the sample, 1 bytes of its own, 2 a link, 3 a folder, 4
// nothing, 5 a file not listed, 6 a hard link to the catalogue, 7 the
// sample with an IMPL), the name, and after a tab what the kind takes (a
// link's text, a file's bytes, an IMPL).
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <getopt.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The report names of the run are kept in the names room's own lists; the
// room is compiled here so that each input starts a run of its own with
// them empty, as a run of the program does.
#include "cli/names.cpp"

#include "check/check123.h"
#include "cli/catalog.h"
#include "cli/infile.h"
#include "cli/options.h"
#include "cli/outfile.h"
#include "f123.h"
#include "fuzz_utf8.h"
#include "fuzz_body.h"
#include "fuzz_util.h"
#include "input/input.h"
#include "report/browse123.h"
#include "ddfbuild.h"
#include "sample.h"

namespace {

void names_forget()
{
    inputs.clear();
    reports.clear();
}

struct Snap {
    char type = 0; // 'f' file, 'd' folder, 'l' link, 'o' other
    dev_t dev = 0;
    ino_t ino = 0;
    std::string bytes; // a file's bytes, a link's text
};

std::map<std::string, Snap> *g_walk = nullptr;

std::string read_all(const char *path, bool follow = false)
{
    std::string s;
    const int fd = open(path, O_RDONLY | (follow ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return s;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) s.append(b, static_cast<size_t>(n));
    close(fd);
    return s;
}

int walk_one(const char *path, const struct stat *st, int flag, struct FTW *)
{
    Snap s;
    s.dev = st->st_dev;
    s.ino = st->st_ino;
    if (flag == FTW_SL || flag == FTW_SLN) {
        s.type = 'l';
        char t[PATH_MAX];
        const ssize_t n = readlink(path, t, sizeof t);
        if (n > 0) s.bytes.assign(t, static_cast<size_t>(n));
    } else if (S_ISDIR(st->st_mode)) {
        s.type = 'd';
    } else if (S_ISREG(st->st_mode)) {
        s.type = 'f';
        s.bytes = read_all(path);
    } else {
        s.type = 'o';
    }
    (*g_walk)[path] = s;
    return 0;
}

// Everything below `root`, links not followed.
std::map<std::string, Snap> snapshot(const std::string &root)
{
    std::map<std::string, Snap> m;
    g_walk = &m;
    nftw(root.c_str(), walk_one, 32, FTW_PHYS);
    g_walk = nullptr;
    return m;
}

int remove_one(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void remove_tree(const std::string &root) { nftw(root.c_str(), remove_one, 32, FTW_DEPTH | FTW_PHYS); }

// The path an open descriptor holds, as the system names it.
std::string fd_path(int fd)
{
    char t[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), t, sizeof t);
    return n > 0 ? std::string(t, static_cast<size_t>(n)) : std::string();
}

bool inside(const std::string &path, const std::string &folder)
{
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// One entry the input plans for the scratch folder: its kind, its name and
// the text behind a tab in its line (a link's target, a file's bytes, a
// catalogue type).
struct Planned {
    int kind = 0;
    std::string name, extra;
};

// A relative name, '\' read as '/', that can be made inside the folder:
// no "..", no empty or over-long part, no NUL.
bool makeable(const std::string &raw, std::string *rel)
{
    std::string p = raw;
    for (char &c : p)
        if (c == '\\') c = '/';
    if (p.empty() || p[0] == '/' || p.find('\0') != std::string::npos || p.size() > 300) return false;
    size_t at = 0;
    for (;;) {
        const size_t e = p.find('/', at);
        const std::string part = p.substr(at, e == std::string::npos ? std::string::npos : e - at);
        if (part.empty() || part == "." || part == ".." || part.size() > 100) return false;
        if (e == std::string::npos) break;
        at = e + 1;
    }
    *rel = p;
    return true;
}

// A new file (never one that is there, never through a link at its name).
void make_file(const std::string &path, const std::string &bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
}

// Makes the folders that lead to rel inside root.
void make_parents(const std::string &root, const std::string &rel)
{
    size_t at = 0;
    for (;;) {
        const size_t e = rel.find('/', at);
        if (e == std::string::npos) return;
        mkdir((root + "/" + rel.substr(0, e)).c_str(), 0755);
        at = e + 1;
    }
}

// A link's text that stays below the scratch folder: an absolute one is
// put in the neighbour folder, a relative one may climb to the scratch
// folder but not above it.
bool link_text(const std::string &scratch, const std::string &rel, const std::string &raw, std::string *text)
{
    if (raw.empty() || raw.find('\0') != std::string::npos || raw.size() > 200) return false;
    if (raw[0] == '/') {
        *text = scratch + "/outside" + raw;
        return true;
    }
    long level = 1; // the catalogue's folder is one below the scratch folder
    for (char c : rel)
        if (c == '/') ++level;
    size_t at = 0;
    for (;;) {
        const size_t e = raw.find('/', at);
        const std::string part = raw.substr(at, e == std::string::npos ? std::string::npos : e - at);
        if (part == "..") {
            if (--level < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
        if (e == std::string::npos) break;
        at = e + 1;
    }
    *text = raw;
    return true;
}

// ---- One run ------------------------------------------------------------------

struct Run {
    Options opt;
    std::string set_dir, set_real;
    bool abandon_some = false;
    int reports_begun = 0;
    std::vector<std::string> input_paths;
    std::vector<std::pair<std::string, std::string>> committed; // report path, its bytes
    std::string fault;
};

Run *g_run = nullptr;

void fault(const std::string &what)
{
    if (g_run->fault.empty()) g_run->fault = what;
}

// A file of the catalogue run, browsed and reported as the program does.
int each(const Options &, const std::string &file, const Member *m)
{
    Run &r = *g_run;
    if (m != nullptr) {
        if (!inside(fd_path(m->fd), r.set_real)) fault("a listed file opened outside the catalogue's folder: " + fd_path(m->fd));
        if (!inside(fd_path(m->dirfd), r.set_real)) fault("a listed file's folder outside the catalogue's folder");
    }
    FILE *fpin = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    bool asked = false;
    std::string why;
    if (!open_input(file.c_str(), &level, ice, ccs, &fpin, &asked, m != nullptr ? m->fd : -1, &why)) {
        close_input(&fpin);
        return 1;
    }
    r.input_paths.push_back(file);
    FileKey self;
    if (m != nullptr) self = m->key;
    else key_of_path(file, &self);
    ReportPick pick;
    const int got = pick_report(in_report_base(file), self, nullptr, r.opt.json, r.opt.out_dir,
                                m != nullptr ? m->dirfd : -1, &pick, &why);
    OutFile of;
    if (got != NAME_FREE || !out_open(&of, pick.dirfd, pick.base, false, &why)) {
        close_input(&fpin);
        return 1;
    }
    if (!inside(fd_path(of.dirfd), r.set_real)) fault("a report's folder outside the catalogue's folder: " + fd_path(of.dirfd));
    // The report in memory first, so that what lands in the file is known.
    const std::string text = fz::report_body(fpin, file, r.opt.json, 0, nullptr);
    close_input(&fpin);
    std::fwrite(text.data(), 1, text.size(), of.fp);
    // Some reports fail on the way: nothing of them may stay.
    if (r.abandon_some && (r.reports_begun++ & 1) == 1) {
        out_abandon(&of);
        return 1;
    }
    if (!out_commit(&of, &why)) return 1;
    r.committed.emplace_back(pick.name, text);
    return 0;
}

std::vector<Planned> entries_of(const uint8_t *data, size_t size)
{
    std::vector<Planned> list;
    std::string rest(reinterpret_cast<const char *>(data), size);
    while (!rest.empty() && list.size() < 12) {
        const size_t nl = rest.find('\n');
        const std::string line = rest.substr(0, nl);
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
        if (line.empty()) continue;
        Planned e;
        e.kind = static_cast<unsigned char>(line[0]) & 7;
        const size_t tab = line.find('\t', 1);
        e.name = line.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
        if (tab != std::string::npos) e.extra = line.substr(tab + 1);
        if (e.name.size() > 300) e.name.resize(300);
        list.push_back(e);
    }
    return list;
}

// The bytes a kind puts at its name.
std::string made_bytes(const Planned &e)
{
    return e.kind == 0 || e.kind == 7 ? ddfb::sample_tr01le01() : e.kind == 1 ? e.extra : std::string();
}

// The catalogue of the entries (all but those made and not listed): RCID,
// FILE, IMPL and, by `crcs`, no CRCS, the CRC-32 of the bytes made, a wrong
// one, or a text that is no number.
std::string catalogue_of(const std::vector<Planned> &list, int crcs)
{
    using ddfb::Field;
    const std::string UT(1, ddfb::UT), FT(1, ddfb::FT);
    std::vector<Field> ddr = {
        {"0000", std::string("0000;&") + "CATALOGUE" + UT + "0001CATD" + FT},
        ddfb::ddr_0001(),
        {"CATD", ddfb::desc("1600;&", "CATALOG/DIRECTORY", crcs ? "RCID!FILE!IMPL!CRCS" : "RCID!FILE!IMPL",
                            crcs ? "(I,3A)" : "(I,2A)")},
    };
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    long id = 0;
    for (const Planned &e : list) {
        if (e.kind == 5) continue;
        std::vector<std::string> units = {std::to_string(++id), e.name, e.kind == 7 ? e.extra : std::string("BIN")};
        if (crcs != 0) {
            const std::string b = made_bytes(e);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lX",
                          crc32(0L, reinterpret_cast<const Bytef *>(b.data()), static_cast<uInt>(b.size())) ^
                              (crcs == 2 ? 1UL : 0UL));
            units.push_back(crcs == 3 ? "CRC?" : hex);
        }
        out += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(id), {"CATD", ddfb::fld(units)}});
    }
    return out;
}

std::string scratch_root()
{
    static std::string root;
    if (root.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        root = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantaro-fuzz-cli-" + std::to_string((long)getpid());
    }
    return root;
}

// Removes the scratch folder when the process ends.
struct Cleanup {
    long owner = static_cast<long>(getpid());
    std::string root = scratch_root();
    ~Cleanup()
    {
        if (static_cast<long>(getpid()) == owner) remove_tree(root);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cleanup cleanup;
    if (size == 0) return 0;
    const unsigned char set = data[0];
    const std::vector<Planned> list = entries_of(data + 1, size - 1);

    const std::string scratch = scratch_root();
    remove_tree(scratch);
    mkdir(scratch.c_str(), 0755);
    const std::string set_dir = scratch + "/set", outside = scratch + "/outside";
    mkdir(set_dir.c_str(), 0755);
    mkdir(outside.c_str(), 0755);
    mkdir((outside + "/sub").c_str(), 0755);
    make_file(outside + "/secret.txt", "not a report\n");
    make_file(outside + "/TR01LE01.DDF", ddfb::sample_tr01le01());
    const std::string catalogue = set_dir + "/CATD.DDF";

    // The catalogue, then what its entries make.
    make_file(catalogue, catalogue_of(list, (set >> 3) & 3));
    for (const Planned &e : list) {
        std::string rel, text;
        if (!makeable(e.name, &rel)) continue;
        make_parents(set_dir, rel);
        const std::string at = set_dir + "/" + rel;
        switch (e.kind) {
        case 0:
        case 1:
        case 7: make_file(at, made_bytes(e)); break;
        case 2:
            if (link_text(scratch, rel, e.extra, &text)) (void)symlink(text.c_str(), at.c_str());
            break;
        case 3: mkdir(at.c_str(), 0755); break;
        case 5: make_file(at, "decoy\n"); break;
        case 6: (void)link(catalogue.c_str(), at.c_str()); break;
        default: break;
        }
    }
    if (set & 2) mkdir((set_dir + "/out").c_str(), 0755);

    // The command line made of the names (and options among them): a run,
    // the help, the version, or a usage error with its reason.
    {
        static const char *const OPTS[] = {"-q", "--json", "-o", "-d", "--catalog", "--tag", "--records", "--stats",
                                           "--ddr", "--check", "--updates", "--write-cell", "-i", "--stdin", "-", "--"};
        std::vector<std::string> words = {"vantaro"};
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].kind == 3 || list[i].kind == 4) words.push_back(OPTS[(list[i].kind * 5 + i + set) % 16]);
            words.push_back(list[i].name);
        }
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        Options parsed;
        std::string why;
        optind = 0;
        fz::hush();
        const int got = parse_options(static_cast<int>(words.size()), argv.data(), &parsed, &why);
        fz::unhush();
        in_take_streams(false);
        if (got < OPTIONS_RUN || got > OPTIONS_USAGE || (got == OPTIONS_USAGE && why.empty()))
            fz::check("a command line read without a result or a reason", "cli");
    }

    // What the listed names promise, alone.
    for (const Planned &e : list) {
        const std::string shown = shown_name(e.name);
        for (unsigned char c : shown)
            if (c < 0x20 || c == 0x7f) fz::check("a name as shown holds a control byte", "cli");
        if (!fz::valid_utf8(shown.data(), shown.size())) fz::check("a name as shown is not UTF-8", "cli");
        std::string why;
        const std::string rel = listed_path(e.name, why);
        if (rel.empty()) {
            if (why.empty()) fz::check("a listed path refused without a reason", "cli");
            continue;
        }
        if (rel[0] == '/' || rel.find('\\') != std::string::npos || (rel.size() >= 2 && rel[1] == ':'))
            fz::check("a listed path taken is not relative: " + rel, "cli");
        const std::string parts = "/" + rel + "/";
        if (parts.find("/../") != std::string::npos) fz::check("a listed path taken climbs out: " + rel, "cli");
    }

    const std::map<std::string, Snap> before = snapshot(scratch);
    std::map<std::pair<dev_t, ino_t>, std::string> bytes_before;
    for (const auto &kv : before)
        if (kv.second.type == 'f') bytes_before[{kv.second.dev, kv.second.ino}] = kv.second.bytes;

    Run run;
    run.opt.quiet = true;
    run.opt.json = (set & 1) != 0;
    const std::string out_dir = set_dir + "/out";
    if (set & 2) run.opt.out_dir = out_dir.c_str();
    run.abandon_some = (set & 4) != 0;
    run.set_dir = set_dir;
    char real[PATH_MAX];
    run.set_real = realpath(set_dir.c_str(), real) != nullptr ? real : set_dir;
    g_run = &run;
    names_forget();
    FileKey k;
    key_of_path(catalogue, &k);
    names_add_input(k);
    fz::hush();
    browse_catalogue(run.opt, catalogue, each);
    // The check of the same catalogue and what it lists (it writes nothing).
    chk123run({}, catalogue.c_str(), run.opt.json);
    if (set & 0x20) chk123run({catalogue, set_dir + "/" + base_name(list.empty() ? "" : list[0].name)}, nullptr, run.opt.json);
    fz::unhush();
    g_run = nullptr;
    fz::check(run.fault, "cli");

    const std::map<std::string, Snap> after = snapshot(scratch);
    // The neighbour folder as it was.
    for (const auto &kv : before)
        if (inside(kv.first, outside)) {
            auto it = after.find(kv.first);
            if (it == after.end() || it->second.type != kv.second.type || it->second.bytes != kv.second.bytes ||
                it->second.ino != kv.second.ino)
                fz::check("something outside the catalogue's folder changed: " + kv.first, "cli");
        }
    // Nothing new but the reports committed.
    std::set<std::pair<dev_t, ino_t>> report_files;
    for (const auto &c : run.committed) {
        struct stat st;
        if (lstat(c.first.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            fz::check("a report committed is not there: " + shown_name(c.first), "cli");
        report_files.insert({st.st_dev, st.st_ino});
        if (read_all(c.first.c_str()) != c.second) fz::check("a report does not hold its report: " + shown_name(c.first), "cli");
    }
    for (const auto &kv : after) {
        if (before.count(kv.first) != 0 && before.at(kv.first).ino == kv.second.ino) continue;
        const std::string base = base_name(kv.first);
        if (base.size() > 4 && base[0] == '.' && base.compare(base.size() - 4, 4, ".tmp") == 0)
            fz::check("a report's file aside is left: " + shown_name(kv.first), "cli");
        if (kv.second.type != 'f' || report_files.count({kv.second.dev, kv.second.ino}) == 0)
            fz::check("something other than a report was made: " + shown_name(kv.first), "cli");
    }
    // Every input is still the file it was.
    for (const std::string &in : run.input_paths) {
        struct stat st;
        if (stat(in.c_str(), &st) != 0) fz::check("an input is gone: " + shown_name(in), "cli");
        auto it = bytes_before.find({st.st_dev, st.st_ino});
        if (it == bytes_before.end()) fz::check("a report landed on an input: " + shown_name(in), "cli");
        if (read_all(in.c_str(), true) != it->second) fz::check("an input changed: " + shown_name(in), "cli");
    }
    return 0;
}
