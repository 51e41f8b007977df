// cli/catalog - the files a catalogue lists, read from its CATD records, checked and opened inside its folder.
#include "cli/catalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/cat123.h"
#include "cli/console.h"
#include "cli/names.h"
#include "input/input.h"

std::vector<Entry> catalogue_entries(const std::string &name)
{
    std::vector<Entry> list;
    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (open_input(name.c_str(), &int_level, ice, ccs, &fpin)) list = catd123read(fpin);
    close_input(&fpin);
    return list;
}

int browse_catalogue(const Options &o, const std::string &catalogue, int (*each)(const Options &o, const std::string &file, const Member *m))
{
    const std::vector<Entry> list = catalogue_entries(catalogue);
    const std::string dir = dir_part(catalogue);
    const int root = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Every file it lists is an input of the run from the start: no report
    // of the run, the catalogue's own first, lands on one.
    for (const Entry &e : list) {
        std::string why, outside;
        const std::string rel = catd123path(e.file, &why);
        Member m;
        if (root >= 0 && !rel.empty() && open_member(root, dir, rel, &m, &outside) == 0) names_add_input(m.key);
        close_member(&m);
    }
    int rc = each(o, catalogue, nullptr);
    FileKey cat;
    key_of_path(catalogue, &cat);
    std::vector<FileKey> done{cat};
    std::vector<std::string> zipped{catalogue};
    for (const Entry &e : list) {
        // A path that leads out of the tree is refused whatever the entry
        // is; the catalogue itself is browsed once; an S-57 entry of text
        // (IMPL not BIN) is not a DDF file.
        std::string why, outside;
        const std::string rel = catd123path(e.file, &why);
        if (rel.empty()) {
            fail(o, catalogue, cat123({"ERROR CATALOGUE PATH ", e.file, " ", why}));
            rc = 1;
            continue;
        }
        Member m;
        const int err = root < 0 ? ENOENT : open_member(root, dir, rel, &m, &outside);
        if (err == EXDEV) {
            fail(o, catalogue, cat123({"ERROR CATALOGUE PATH ", e.file, " LEAVES THE CATALOGUE'S FOLDER"}), nullptr,
                 cat123({"through the link ", dir, outside}));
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
            note(o, catalogue, cat123({"Skipped ", e.file, ": IMPL ", e.impl, ", not BIN"}));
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
                if (each(o, dir + rel, nullptr) != 0) rc = 1;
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
        if (each(o, m.path, &m) != 0) rc = 1;
        close_member(&m);
    }
    if (root >= 0) close(root);
    return rc;
}

