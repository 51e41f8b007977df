// cli/catalog - the files a catalogue lists, read from its CATD records, checked and opened inside its folder.
#include "cli/catalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/console.h"
#include "cli/growbuf.h"
#include "cli/names.h"
#include "f123.h"
#include "input/input.h"

namespace {

// A text value without the blanks (and NULs) around it.
std::string trimmed(const char *s)
{
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    std::string::size_type b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b);
}

} // namespace

// The FILE (and IMPL) subfields of every CATD field of the catalogue, in
// file order. A catalogue that cannot be read gives the entries before the
// failure (its own browse reports the failure).
std::vector<Entry> catalogue_entries(const std::string &name)
{
    std::vector<Entry> list;
    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (!open_input(name.c_str(), &int_level, ice, ccs, &fpin)) {
        close_input(&fpin);
        return list;
    }
    Buf str, descr;
    char frmts[F123_FMTSZ > 100 ? F123_FMTSZ : 100];
    char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    char leadid = ' ';
    int status = 0;
    long str_len = 0, ddr_len = 0;
    bool in_catd = false;
    if (get123ddlen(fpin, &ddr_len) && ddr_len >= 0 && buf_reserve(str, ddr_len + 1 > 5000 ? ddr_len + 1 : 5000) &&
        buf_reserve(descr, ddr_len + 2 > 100 ? ddr_len + 2 : 100) && rd123ddrec(fpin, str.p, str.size, &status)) {
        for (;;) {
            if (!rd123sfld(fpin, tag, &leadid, str.p, str.size, &str_len, &status) ||
                (str_len >= str.size &&
                 (!buf_reserve(str, str_len + 1) || !get123sfld(fpin, str.p, str.size, &str_len))))
                break;
            if (!chk123sfld(fpin, tag, descr.p, descr.size, frmts, sizeof frmts)) break;
            const bool catd = std::strcmp(tag, "CATD") == 0;
            // A CATD field begins where the tag becomes CATD or a new field starts.
            if (catd && (!in_catd || status == STAT_BEG_REC || status == STAT_BEG_FLD)) list.push_back(Entry{});
            in_catd = catd && status != STAT_END_FLD && status != STAT_END_REC && status != STAT_EOF;
            if (catd && !list.empty()) {
                if (std::strcmp(descr.p, "FILE") == 0) list.back().file = trimmed(str.p);
                if (std::strcmp(descr.p, "IMPL") == 0) {
                    list.back().impl = trimmed(str.p);
                    list.back().have_impl = true;
                }
            }
            if (status == STAT_EOF) break;
        }
    }
    std::free(str.p);
    std::free(descr.p);
    close_input(&fpin);
    return list;
}

// A listed path made relative to the catalogue's folder with '/' between its
// parts ('\' in S-57), or empty with `why` set when it is refused: empty,
// absolute (also a drive letter), or climbing out through "..".
std::string listed_path(const std::string &value, std::string &why)
{
    std::string p = value;
    for (char &c : p)
        if (c == '\\') c = '/';
    if (p.empty()) {
        why = "IS EMPTY";
        return std::string();
    }
    if (p[0] == '/' || (p.size() >= 2 && p[1] == ':')) {
        why = "IS ABSOLUTE";
        return std::string();
    }
    std::string::size_type at = 0;
    for (;;) {
        std::string::size_type e = p.find('/', at);
        std::string part = p.substr(at, e == std::string::npos ? std::string::npos : e - at);
        if (part == "..") {
            why = "LEAVES THE CATALOGUE'S FOLDER";
            return std::string();
        }
        if (e == std::string::npos) break;
        at = e + 1;
    }
    return p;
}

int browse_catalogue(const Options &o, const std::string &catalogue, int (*each)(const std::string &file, const Member *m))
{
    const std::vector<Entry> list = catalogue_entries(catalogue);
    const std::string dir = dir_part(catalogue);
    const int root = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Every file it lists is an input of the run from the start: no report
    // of the run, the catalogue's own first, lands on one.
    for (const Entry &e : list) {
        std::string why, outside;
        const std::string rel = listed_path(e.file, why);
        Member m;
        if (root >= 0 && !rel.empty() && open_member(root, dir, rel, &m, &outside) == 0) names_add_input(m.key);
        close_member(&m);
    }
    int rc = each(catalogue, nullptr);
    FileKey cat;
    key_of_path(catalogue, &cat);
    std::vector<FileKey> done{cat};
    std::vector<std::string> zipped{catalogue};
    for (const Entry &e : list) {
        // A path that leads out of the tree is refused whatever the entry
        // is; the catalogue itself is browsed once; an S-57 entry of text
        // (IMPL not BIN) is not a DDF file.
        std::string why, outside;
        const std::string rel = listed_path(e.file, why);
        if (rel.empty()) {
            fail(o, catalogue, "ERROR CATALOGUE PATH " + e.file + " " + why);
            rc = 1;
            continue;
        }
        Member m;
        const int err = root < 0 ? ENOENT : open_member(root, dir, rel, &m, &outside);
        if (err == EXDEV) {
            fail(o, catalogue, "ERROR CATALOGUE PATH " + e.file + " LEAVES THE CATALOGUE'S FOLDER", nullptr,
                 "through the link " + dir + outside);
            rc = 1;
            continue;
        }
        bool seen = false;
        for (const FileKey &d : done) seen = seen || (err == 0 && keys_same(d, m.key));
        if (seen) {
            close_member(&m);
            continue;
        }
        if (e.have_impl && e.impl != "BIN") {
            note(o, catalogue, "Skipped " + e.file + ": IMPL " + e.impl + ", not BIN");
            close_member(&m);
            continue;
        }
        if (root < 0 && in_exists(dir + rel)) {
            // A member of a zip archive, read in place (its folder is the
            // archive's, with no directory to resolve in); once each.
            bool again = false;
            for (const std::string &z : zipped)
                again = again || z == dir + rel;
            if (!again) {
                zipped.push_back(dir + rel);
                if (each(dir + rel, nullptr) != 0) rc = 1;
            }
            continue;
        }
        if (err != 0) {
            std::fprintf(stderr, "vantaro: %s: listed file %s %s (%s)\n", shown_name(catalogue).c_str(),
                         shown_name(dir + rel).c_str(), err == ENOENT ? "is missing" : "cannot be opened",
                         std::strerror(err));
            rc = 1;
            continue;
        }
        done.push_back(m.key);
        if (each(m.path, &m) != 0) rc = 1;
        close_member(&m);
    }
    if (root >= 0) close(root);
    return rc;
}

