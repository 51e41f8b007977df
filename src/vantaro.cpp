// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads DDF files through the record-structure library and writes a
// plain-text (or JSON Lines) report of every subfield of each; also shows a
// file's descriptive record alone, and browses the files a catalogue names.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "check/check123.h"
#include "cli/catalog.h"
#include "cli/console.h"
#include "cli/infile.h"
#include "cli/names.h"
#include "cli/outfile.h"
#include "f123.h"
#include "input/input.h"
#include "progress/progress.h"
#include "report/browse123.h"
#include "report/json123.h"
#include "report/report123.h"
#include "select/select.h"
#include "s57/s57run.h"

namespace {

const char *const USAGE = "usage: vantaro [-i] [-q] [--json] [-o PATH|-] [-d DIR] FILE...\n"
                          "       vantaro [options] [--tag TAG[,TAG...]] [--records N[-M]] [--stats] FILE...\n"
                          "       vantaro [options] - | --stdin\n"
                          "       vantaro [options] --catalog CATALOG|SET.zip\n"
                          "       vantaro [options] --updates [--write-cell OUT] BASE...\n"
                          "       vantaro [--json] --ddr FILE...\n"
                          "       vantaro --check [--json] FILE... | --check [--json] --catalog CATALOG\n";

void print_help()
{
    std::fputs(USAGE, stdout);
    std::printf("\n"
                "Browse ISO 8211 (FIPS 123) data descriptive files, such as SDTS\n"
                "modules, and write a report of every subfield of each next to it, in its\n"
                "directory: the file's base name up to and including its first '.', then\n"
                "\"txt\" (dir/TR01LE01.DDF gives dir/TR01LE01.txt; a base name without\n"
                "'.' gets \".txt\" appended). A report is written aside and renamed into\n"
                "place when whole; it never replaces an input of the run. Several files\n"
                "are browsed in turn; two whose reports would get the same name in one\n"
                "run: the later report is named after its input's whole base name and\n"
                "\".txt\" (US5WA22M.001.txt), then \".2.txt\", \".3.txt\", ...\n"
                "\n"
                "options:\n"
                "  -i             interactive: show each record on the console and pause\n"
                "  -q             quiet: no banner, prompts or leader facts; an error is one\n"
                "                 line on standard error: vantaro: FILE: TEXT\n"
                "  -o, --output=PATH\n"
                "                 write the report to PATH (one input only)\n"
                "  -o -           write the reports to standard output, one after the other;\n"
                "                 nothing else goes there (errors: as with -q)\n"
                "  -d, --dir=DIR  write every report into DIR instead of beside its input\n"
                "  --json         JSON Lines report (named with \"jsonl\" for \"txt\"); see vantaro(1)\n"
                "  --ddr          print each file's descriptive record as a table on standard\n"
                "                 output and stop (with --json: its ddr line)\n"
                "  --catalog CAT  browse the catalogue module CAT (SDTS CATD, S-57 CATALOG.031),\n"
                "                 then every file its CATD records name, relative to CAT's folder;\n"
                "                 or a zip archive of a set, its catalogue and files read inside it\n"
                "  --tag T[,T...] report only the fields of these tags (record banners kept)\n"
                "  --records N[-M]\n"
                "                 report only data records N to M (N alone: that one; N-: to\n"
                "                 the end); reading stops after M\n"
                "  --stats        one summary instead of the report: records, fields per tag,\n"
                "                 subfields per label, values per format, the end reached\n"
                "  -, --stdin     read standard input (a pipe) as a stream; its report goes to\n"
                "                 standard output unless -o or -d (there: stdin.txt); --stdin\n"
                "                 with names also reads FIFOs and devices given as streams\n"
                "  --updates      S-57: report each BASE cell (NAME.000) as it stands after its\n"
                "                 update files NAME.001, NAME.002 ... (with --catalog: every\n"
                "                 base cell listed); see vantaro(1)\n"
                "  --write-cell OUT  with --updates: also write the merged cell to OUT (a\n"
                "                 folder: under the base's name)\n"
                "  --check        report every fault of each file, one line per finding on\n"
                "                 standard output (with --json: JSON objects); see vantaro(1)\n"
                "  -h, --help     show this help and exit\n"
                "  --version      show the version and exit\n"
                "  --             end of options\n"
                "\n"
                "A gzip file is read as the file inside (told by its first bytes); its\n"
                "report is named without \".gz\". Short options bundle (-qo -), long ones\n"
                "take --opt=value. On a terminal, long runs show a progress line on\n"
                "standard error (not with -q).\n"
                "\n"
                "exit status: 0 every report completed, 1 an error stopped a run (also when\n"
                "standard output could not be written), 2 usage error, 128+N interrupted\n"
                "by signal N\n");
}

// ---- Report output ------------------------------------------------------
// The report goes through the report line writer, in one large buffer.
const size_t OUT_CAP = 1 << 20;
char out_buf[OUT_CAP];
rep123out out;

void out_str(const char *s) { rep123text(&out, s, std::strlen(s)); }

// What stopped a report, on the console (the error's report line as its
// console line, when the report has one).
void show_error(const Options &o, const std::string &file, const br123error &err)
{
    if (err.set) fail(o, file, err.text, *err.line != '\0' ? err.line + 1 : nullptr, err.why);
}

// The body of the report (text, or JSON Lines with `js`): the full report
// (src/report/browse123) or a selection or summary (src/select/). True when
// the report was completed (end of file, or quit in interactive mode).
bool report_body(const Options &o, FILE *fpin, const std::string &file, int order, js123out *js)
{
    br123error err;
    rep123out *txt = js != nullptr ? nullptr : &out;
    const bool ok = o.sel.active() ? sel123body(fpin, file, o.sel, order == 0 ? 1 : 0, txt, js, &err)
                                   : br123body(fpin, file, order, js != nullptr ? 0 : o.interactive, txt, js, &err);
    show_error(o, file, err);
    return ok;
}

// An input opened through cli/infile, with the facts of its DDR leader.
struct Input {
    FILE *fp = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    bool asked = false; // the library was asked to open it
    ~Input() { close_input(&fp); }
};

// --ddr: the descriptive record of `file` alone, as a table or its ddr
// line, on standard output.
int show_ddr(const Options &o, const std::string &file)
{
    Input in;
    const std::string shown = shown_name(file);
    std::string why;
    br123error err;
    int rc = 1;
    if (!open_input(file.c_str(), &in.int_level, in.ice, in.ccs, &in.fp, &in.asked, -1, &why)) {
        err.set = true;
        err.text = "ERROR OPENING FILE " + shown;
        err.why = in.asked ? reason_text(in.fp) : why;
    } else {
        rc = br123ddr(in.fp, file, shown, o.json, &err);
    }
    if (err.set)
        std::fprintf(stderr, "vantaro: %s: %s%s\n", shown.c_str(), err.text.c_str(),
                     err.why.empty() ? "" : (" (" + err.why + ")").c_str());
    return rc;
}

// ---- One browse -------------------------------------------------------------------

// Opens the report of `file_name` (read from `in_name`; `member`: a file a
// catalogue lists) as cli/names and cli/outfile pick and guard it; false
// after telling why. `shown` is the report's name for its errors.
bool open_report(const Options &o, const std::string &file_name, const std::string &in_name, const Member *member,
                 OutFile *of, std::string *shown)
{
    std::string why;
    *shown = "(standard output)";
    if (o.out_path != nullptr && std::strcmp(o.out_path, "-") == 0) {
        std::fflush(stdout);
        if (out_open_stdout(of, &why)) return true;
    } else {
        FileKey self;
        if (member != nullptr) self = member->key;
        else key_of_path(file_name, &self);
        if (in_name != file_name) {
            // The file read is an input of the run too.
            FileKey read;
            key_of_path(in_name, &read);
            names_add_input(read);
        }
        ReportPick pick;
        const int got = pick_report(in_report_base(file_name), self, o.out_path, o.json, o.out_dir,
                                    member != nullptr ? member->dirfd : -1, &pick, &why);
        *shown = pick.name;
        if (!pick.note.empty()) note(o, file_name, pick.note);
        if (got == NAME_SELF) {
            fail(o, file_name, "ERROR REPORT FILE " + *shown + " IS THE INPUT FILE");
            return false;
        }
        if (got == NAME_INPUT) why = *shown + " is another input of this run";
        if (got == NAME_FREE && out_open(of, pick.dirfd, pick.base, o.out_path != nullptr, &why)) return true;
    }
    fail(o, file_name, "ERROR OPENING FILE " + *shown, nullptr, why);
    return false;
}

// Browses one file: the console, the report, the exit status of its run.
// The report names `file_name`; `open_name`, when given, is the file read;
// a file a catalogue lists is `member`, opened inside the catalogue's folder.
int browse(const Options &o, const std::string &file_name, const std::string &open_name = std::string(),
           const Member *member = nullptr)
{
    const std::string &in_name = open_name.empty() ? file_name : open_name;
    if (o.ddr_only) return show_ddr(o, file_name);
    int order = 0;
    g123order(&order);
    const std::string shown = shown_name(file_name);
    out_interrupt_label(shown);

    say(o, "\n\n         ##### VANTARO #####");
    say(o, "\n\n    FIPS 173 (SDTS) Browse Utility");
    say(o, "\n\nEnter input SDTS file name: ");
    say(o, "\n  %s ", shown.c_str());

    Input in;
    std::string why;
    if (!open_input(in_name.c_str(), &in.int_level, in.ice, in.ccs, &in.fp, &in.asked,
                    member != nullptr ? member->fd : -1, &why)) {
        // The library's reason when it was asked to open the file, else the system's.
        fail(o, file_name, "ERROR OPENING FILE " + file_name, nullptr,
             in.asked ? reason_text(in.fp) : !in_reason().empty() ? in_reason() : why);
        return 1;
    }

    say(o, "\nFile %s opened for read ...", shown.c_str());
    say(o, "\n     Interchange level = %ld", in.int_level);
    say(o, "\n     Inline code extension string = %c", in.ice[0]);
    say(o, "\n     Code character set string = %s", in.ccs);
    say(o, "\n\nEnter output report file name: ");

    // The report is written aside and put in place when whole (cli/outfile).
    OutFile of;
    std::string out_file;
    if (!open_report(o, file_name, in_name, member, &of, &out_file)) return 1;

    int rc = 0;
    bool write_error = false;
    prog_begin(file_name, in.fp, !o.quiet && !o.interactive);
    if (o.json) {
        js123out js;
        if (!js123start(&js, of.fp, file_name.c_str())) write_error = true;
        rc = report_body(o, in.fp, file_name, order, &js) ? 0 : 1;
        if (!js123end(&js)) write_error = true;
    } else {
        // The report goes through one large buffer of the driver's own; the
        // summary (--stats) stands in place of the report, head and all.
        std::setvbuf(of.fp, nullptr, _IONBF, 0);
        rep123start(&out, of.fp, out_buf, OUT_CAP);
        if (!o.sel.stats) {
            out_str("\n\nSDTS Report\n\n");
            out_str("\nInput DDF file:  ");
            out_str(file_name.c_str());
            out_str("\n\n");
            if (o.sel.active()) out_str(sel123head(o.sel).c_str());
            out_str("\nField Subfield Format Length Data");
            out_str("\n----- -------- ------ ------ ----\n");

            say(o, "\nField Subfield Format Length Data");
            say(o, "\n----- -------- ------ ------ ----\n");
        }
        rc = report_body(o, in.fp, file_name, order, nullptr) ? 0 : 1;
        if (!rep123end(&out)) write_error = true;
    }

    prog_done();
    // A report that could not be written to its end never takes its name:
    // whatever had it stays as it was.
    why.clear();
    if (write_error) {
        if (of.err != 0) why = std::strerror(of.err);
        out_abandon(&of);
    } else if (!out_commit(&of, &why)) {
        write_error = true;
    }
    if (write_error) {
        fail(o, file_name, "ERROR WRITING REPORT FILE " + out_file, nullptr, why);
        rc = 1;
    }
    return rc;
}

// --updates: the cell `base` with its update files applied, reported as the
// browse reports that cell written out (--write-cell's file written aside,
// as a report is).
int merged_cell(const Options &o, const std::string &base)
{
    s57run_opts u;
    u.base = base;
    u.write_cell = o.write_cell;
    u.several = o.catalog != nullptr || o.files.size() > 1;
    u.report = o.out_path != nullptr && std::strcmp(o.out_path, "-") != 0 ? o.out_path : nullptr;
    u.console = console(o) ? stdout : stderr;
    u.browse = [&o](const std::string &shown, const std::string &open) { return browse(o, shown, open); };
    u.write_aside = [](const std::string &path,
                       const std::function<bool(const std::string &, std::string &)> &fill, std::string &why) {
        return out_write_named(path, fill, &why);
    };
    return s57run(u);
}

// A file of the run: browsed, or with --updates taken as a cell with its
// updates (an update file that a catalogue lists beside its base goes with
// the base). `member`: a file a catalogue lists, opened inside its folder.
int take(const Options &o, const std::string &file, bool listed, const Member *member = nullptr)
{
    if (!o.updates) return browse(o, file, std::string(), member);
    const int role = listed ? s57role(file) : 1;
    if (role == 2) {
        note(o, file, "Taken with its base cell");
        return 0;
    }
    return role == 1 ? merged_cell(o, file) : browse(o, file, std::string(), member);
}

// ---- Catalogues ---------------------------------------------------------------------

// A file of a catalogue run (cli/catalog): the catalogue itself is browsed,
// every file it lists taken as a file of the run.
int catalogue_file(const Options &o, const std::string &file, const Member *m)
{
    return m == nullptr ? browse(o, file) : take(o, file, true, m);
}

// --catalog: a catalogue module, or a zip archive of an exchange set or a
// transfer, whose catalogue member is browsed with the members it names.
int catalogue_run(const Options &o, const std::string &catalogue)
{
    std::string member, why;
    int zipped = in_zip_catalogue(catalogue, &member, &why);
    if (zipped == 0) {
        fail(o, catalogue, "ERROR OPENING FILE " + catalogue, nullptr, why);
        return 1;
    }
    int rc = browse_catalogue(o, zipped == 1 ? member : catalogue, catalogue_file);
    in_zip_close();
    return rc;
}

// One run; main adds the check of standard output.
int run(int argc, char **argv)
{
    Options o;
    std::string why;
    switch (parse_options(argc, argv, &o, &why)) {
    case OPTIONS_HELP: print_help(); return 0;
    case OPTIONS_VERSION: std::printf("vantaro %s\n", VANTARO_VERSION); return 0;
    case OPTIONS_USAGE: std::fprintf(stderr, "vantaro: %s\n%s", why.c_str(), USAGE); return 2;
    default: break;
    }
    if (o.check) return chk123run(o.files, o.catalog, o.json);
    // Interrupts remove the report being written; no report of the run
    // lands on any of its inputs.
    out_catch_signals(console(o));
    for (const std::string &f : o.files) {
        FileKey k;
        key_of_path(f, &k);
        names_add_input(k);
    }
    if (o.catalog != nullptr) {
        FileKey k;
        key_of_path(o.catalog, &k);
        names_add_input(k);
        return catalogue_run(o, o.catalog);
    }
    int rc = 0;
    for (const std::string &f : o.files)
        if (take(o, f, false) != 0) rc = 1;
    return rc;
}

} // namespace

int main(int argc, char **argv) { return finish_stdout(run(argc, argv)); }
