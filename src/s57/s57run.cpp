// The run of `vantaro --updates BASE`: finds the update files beside the
// base, applies each whole or not at all, says what each did, writes the
// merged cell (aside, then renamed into place) and has it reported.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/cat123.h"
#include "base/path123.h"
#include "s57/s57cell.h"
#include "s57/s57run.h"

namespace {

// The cell's name without its extension, and the extension.
void split_name(const std::string &path, std::string &stem, std::string &ext)
{
    const std::string b = path123base(path);
    // The dot is looked for in the base name, so one in a folder's name doesn't count. "AB1.000"
    // gives stem "AB1" and extension "000"; a name with no dot is all stem and has an empty
    // extension.
    std::string::size_type dot = b.rfind('.');
    stem = dot == std::string::npos ? b : b.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : b.substr(dot + 1);
}

// Update file `n` of the cell: beside the base, in the base name's case
// first, then in the other case.
std::string update_file(const std::string &base, long n)
{
    std::string stem, ext;
    split_name(base, stem, ext);
    char num[24];
    // The number is padded to three digits, so update 7 is looked for as ".007".
    std::snprintf(num, sizeof num, ".%03ld", n);
    std::string upper = stem, lower = stem;
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // char values.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string dir = path123dir(base);
    // A stem already in upper case is tried as it stands and then in lower case (the third try
    // repeats the second). A lower or mixed case stem is tried as it stands, then upper, then
    // lower.
    for (const std::string *s : {&stem, upper == stem ? &lower : &upper, &lower}) {
        std::string name = cat123({dir, *s, num});
        if (path123isreg(name)) return name;
    }
    // An empty name means no such file; s57run ends the series of updates on it.
    return std::string();
}

void say(FILE *to, const std::string &line)
{
    if (to != nullptr) std::fprintf(to, "%s\n", line.c_str());
}

void error(const std::string &file, const std::string &text)
{
    std::fprintf(stderr, "vantaro: %s: %s\n", file.c_str(), text.c_str());
}

// Writes the cell to `path` through the run's writer (aside, then renamed
// into place), or straight when the run gives none (a cell that could not
// be written whole is then removed).
bool write_out(const s57run_opts &o, const s57::Cell &cell, const std::string &path, std::string &why)
{
    // The lambda takes the name to write as an argument, because the run's writer may have the
    // cell written under a name other than `path` first.
    auto fill = [&](const std::string &name, std::string &w) { return s57::write_cell(cell, name, w); };
    if (o.write_aside) return o.write_aside(path, fill, why);
    if (fill(path, why)) return true;
    std::remove(path.c_str());
    return false;
}

// A file of the system's temporary folder for the cell that is reported but
// not kept.
std::string scratch_cell()
{
    const char *t = std::getenv("TMPDIR");
    std::string tmp = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/vantaro-cell-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, so it needs a writable buffer with its
    // own terminating null.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    // mkstemp has created the file, and write_cell is given its name, not this descriptor. The
    // empty file stays on disk, so the caller has to remove it.
    close(fd);
    return name.data();
}

} // namespace

// Returns 1 for a base cell (extension 000, judged by name alone), 2 for an update whose base lies
// beside it, and 0 for anything else. "AB1.003" gives 2 only if update_file finds number 0, which
// is "AB1.000".
int s57role(const std::string &path)
{
    std::string stem, ext;
    split_name(path, stem, ext);
    if (ext.size() != 3 || !std::isdigit(static_cast<unsigned char>(ext[0])) ||
        !std::isdigit(static_cast<unsigned char>(ext[1])) || !std::isdigit(static_cast<unsigned char>(ext[2])))
        return 0;
    if (ext == "000") return 1;
    return update_file(path, 0).empty() ? 0 : 2;
}

int s57run(const s57run_opts &o)
{
    const std::string &base = o.base;
    // Collects the base and each update passed over or opened, so that the report and the merged
    // cell can be refused where they would overwrite one of them.
    std::vector<std::string> inputs{base};
    s57::File bf;
    s57::Cell cell;
    std::string why;
    if (!path123isreg(base)) {
        error(base, cat123({"ERROR OPENING FILE ", base}));
        return 1;
    }
    if (!s57::read_file(base, bf, why) || !s57::take_base(bf, cell, why)) {
        error(base, cat123({"cannot take the base cell (", why, ")"}));
        return 1;
    }
    // This may be -1 for an unreadable edition; that is not refused here but when an update is
    // compared with it.
    const long edtn = s57::number_of(cell.dsid.edtn);
    const long updn = s57::number_of(cell.dsid.updn);
    if (updn < 0) {
        error(base, "the base's DSID has no update number UPDN");
        return 1;
    }
    int rc = 0;
    // Updates the base already contains (a re-issue) are passed over.
    for (long n = 1; n <= updn && n <= 999; ++n) {
        // With a base at UPDN 3, updates 1 to 3 are passed over where they exist, and gaps among
        // them don't matter; applying starts at 4.
        const std::string u = update_file(base, n);
        if (u.empty()) continue;
        inputs.push_back(u);
        say(o.console, cat123({u, ": skipped: the base contains update ", n}));
    }
    long cancelled = 0;
    long n = updn + 1;
    for (; n <= 999; ++n) {
        const std::string u = update_file(base, n);
        if (u.empty()) break;
        inputs.push_back(u);
        s57::File uf;
        if (!s57::read_file(u, uf, why)) {
            error(u, cat123({why, "; the cell stands as before this file"}));
            // A failed update ends the series but not the run: the cell as merged so far is still
            // written and reported, and the exit status stays 1.
            rc = 1;
            break;
        }
        // The update's own DSID: the base's edition, and its own number.
        s57::Dsid d;
        const s57::Record *first = uf.records.empty() ? nullptr : &uf.records.front();
        const s57::Field *df = nullptr;
        if (first != nullptr)
            for (const s57::Field &f : first->fields)
                if (f.tag == "DSID") df = &f;
        auto at = [&](const std::string &text) {
            char b[64];
            std::snprintf(b, sizeof b, "record 1 (at byte %ld), DSID: ", first != nullptr ? first->offset : 0L);
            return cat123({b, text, "; the cell stands as before this file"});
        };
        if (df == nullptr || !s57::parse_dsid(df->bytes, d)) {
            error(u, at("no readable DSID field"));
            rc = 1;
            break;
        }
        if (s57::number_of(d.updn) != n) {
            error(u, at(cat123({"update number UPDN ", d.updn, " where ", n, " is due"})));
            rc = 1;
            break;
        }
        const long ue = s57::number_of(d.edtn);
        // Edition 0 cancels the cell. This must be tested before the comparison with the base's
        // edition, which would refuse it as a mismatch.
        if (ue == 0) {
            cancelled = n;
            break;
        }
        // The test for a negative number catches two unreadable editions, which would otherwise
        // compare equal at -1.
        if (ue != edtn || ue < 0) {
            error(u, at(cat123({"edition EDTN ", d.edtn, " where the base's is ", cell.dsid.edtn})));
            rc = 1;
            break;
        }
        s57::Cell next = s57::clone(cell);
        s57::Outcome out;
        s57::apply(next, uf, out);
        // Notes are printed before the failure is looked at, so those gathered by an update that
        // fails are shown too.
        for (const std::string &note : out.notes) say(o.console, cat123({u, ": ", note}));
        if (out.failed) {
            char b[96];
            std::snprintf(b, sizeof b, "record %ld (at byte %ld), ", out.rec_number, out.rec_offset);
            error(u, cat123({b, out.rec_name, out.rec_name.empty() ? "" : ": ", out.reason,
                             "; the cell stands as before this file"}));
            rc = 1;
            break;
        }
        s57::take_dsid(next, d);
        // The copy replaces the cell only once the whole update has gone in. Moving the list hands
        // over its nodes, so the iterators in `names` still point at the right records.
        cell = std::move(next);
        say(o.console, cat123({u, ": ", out.inserted, " inserted, ", out.deleted, " deleted, ", out.modified,
                               " modified"}));
    }
    // Here `n` is the first number not found. With .001, .002 and .004 present it is 3, and the
    // message names .004, the first file after the gap.
    if (rc == 0 && cancelled == 0 && n <= 999) {
        // A number missing ends the series; files after the gap are named.
        for (long k = n + 1; k <= 999; ++k)
            if (!update_file(base, k).empty()) {
                char num[24];
                std::snprintf(num, sizeof num, "%03ld", n);
                say(o.console, cat123({base, ": no update ", num, ": the series ends there; ", update_file(base, k),
                                       " and later are not applied"}));
                break;
            }
    }
    if (cancelled != 0) {
        say(o.console, cat123({base, ": cancelled by update ", cancelled}));
        say(o.console, cat123({base, ": a cancelled cell is neither reported nor written"}));
        return rc;
    }
    say(o.console, cat123({base, ": UPDN ", cell.dsid.updn, ", ISDT ", cell.dsid.isdt}));

    if (o.report != nullptr)
        for (const std::string &in : inputs)
            if (path123same(o.report, in)) {
                error(base, cat123({"ERROR REPORT FILE ", o.report, " IS AN INPUT FILE"}));
                return 1;
            }
    // `shown` is the name given for the report and `open` the file that holds the merged cell.
    // They differ when the cell goes to a scratch file, which is shown under the base's name.
    std::string shown = base, open;
    bool scratch = true;
    if (o.write_cell != nullptr) {
        std::string out = o.write_cell;
        if (path123isdir(out)) {
            if (out.back() != '/') out += '/';
            out += path123base(base);
        } else if (o.several) {
            error(base, cat123({"--write-cell ", out, " is no folder, and the run has several cells"}));
            return 1;
        }
        bool over_input = false;
        // The whole list is checked before anything is written. A clash sets the exit status but
        // leaves `scratch` true, so the cell is still reported.
        for (const std::string &in : inputs) over_input = over_input || path123same(out, in);
        if (over_input) {
            error(base, cat123({"ERROR CELL FILE ", out, " IS AN INPUT FILE"}));
            rc = 1;
        } else if (!write_out(o, cell, out, why)) {
            error(base, cat123({"ERROR WRITING CELL FILE ", out, " (", why, ")"}));
            rc = 1;
        } else {
            shown = open = out;
            scratch = false;
        }
    }
    if (scratch) {
        open = scratch_cell();
        if (open.empty() || !s57::write_cell(cell, open, why)) {
            error(base, cat123({"cannot write the merged cell for its report", why.empty() ? "" : " (", why, why.empty() ? "" : ")"}));
            if (!open.empty()) std::remove(open.c_str());
            return 1;
        }
    }
    if (o.browse(shown, open) != 0) rc = 1;
    // The scratch file is removed whether or not the report succeeded, so this has to come after
    // browse returns.
    if (scratch) std::remove(open.c_str());
    return rc;
}
