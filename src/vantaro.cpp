// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads DDF files through the record-structure library and writes a
// plain-text (or JSON Lines) report of every subfield of each; also shows a
// file's descriptive record alone, and browses the files a catalogue names.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <string>
#include <vector>

#include "check/check123.h"
#include "cli/catalog.h"
#include "cli/console.h"
#include "cli/growbuf.h"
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

// ---- The run's settings and console ---------------------------------------
// The settings of the run. The console and messages (cli/console) take them
// as a parameter; the browse below still reads them here.
Options opt;

bool console() { return console(opt); }

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsay(opt, fmt, ap);
    va_end(ap);
}

void fail(const std::string &file, const std::string &text, const char *deco = nullptr, const std::string &why = "")
{
    ::fail(opt, file, text, deco, why);
}

void note(const std::string &file, const std::string &text) { ::note(opt, file, text); }

void out_str(const char *s) { rep123text(&out, s, std::strlen(s)); }

// Reads the DDR and writes one report line per subfield, as text or, with
// `js`, as JSON Lines (src/report/browse123), with what stopped it on the
// console. Returns true when the report was completed (end of file, or quit
// in interactive mode).
bool report_body(FILE *fpin, const std::string &file, int order, int interactive, js123out *js)
{
    br123error err;
    bool ok = br123body(fpin, file, order, interactive, js != nullptr ? nullptr : &out, js, &err);
    if (err.set) fail(file, err.text, err.line + 1, err.why);
    return ok;
}

// The error lines of a selected report: on the console, and on the report
// (`record` is the number the JSON line names).
void report_error(FILE *fpin, const std::string &file, js123out *js, long record, const char *text,
                  const char *line)
{
    const std::string why = reason_text(fpin);
    fail(file, text, line + 1, why);
    if (js != nullptr) {
        js123error(js, record, text, why.empty() ? nullptr : why.c_str());
    } else {
        out_str(line);
    }
}

// The body of a selected report or of the summary (--tag, --records,
// --stats), from the loop of the selections' own.
bool select_body(FILE *fpin, const std::string &file, int order, js123out *js)
{
    return sel123body(fpin, file, opt.sel, order == 0 ? 1 : 0, &out, js,
                      [&](long record, const char *text, const char *line) {
                          const std::string why = reason_text(fpin);
                          if (line == nullptr) fail(file, text, nullptr, why);
                          else report_error(fpin, file, js, record, text, line);
                          return why;
                      });
}

// --ddr: the descriptive record of `file` alone, as a table or its ddr
// line, on standard output.
int show_ddr(const std::string &file)
{
    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    bool asked = false;
    const std::string shown = shown_name(file);
    std::string why;
    if (!open_input(file.c_str(), &int_level, ice, ccs, &fpin, &asked, -1, &why)) {
        if (asked) why = reason_text(fpin);
        close_input(&fpin);
        std::fprintf(stderr, "vantaro: %s: ERROR OPENING FILE %s%s\n", shown.c_str(), shown.c_str(),
                     why.empty() ? "" : (" (" + why + ")").c_str());
        return 1;
    }
    br123error err;
    int rc = br123ddr(fpin, file, shown, opt.json, &err);
    if (err.set)
        std::fprintf(stderr, "vantaro: %s: %s%s\n", shown.c_str(), err.text.c_str(),
                     err.why.empty() ? "" : (" (" + err.why + ")").c_str());
    close_input(&fpin);
    return rc;
}

// ---- One browse -------------------------------------------------------------------

// Browses one file: the console, the report, the exit status of its run.
// The report names `file_name`; `open_name`, when given, is the file read;
// a file a catalogue lists is `member`, opened inside the catalogue's folder.
int browse(const std::string &file_name, const std::string &open_name = std::string(),
           const Member *member = nullptr)
{
    const std::string &in_name = open_name.empty() ? file_name : open_name;
    if (opt.ddr_only) return show_ddr(file_name);
    const bool to_stdout = opt.out_path != nullptr && std::strcmp(opt.out_path, "-") == 0;
    const int interactive = opt.interactive;
    int order = 0;
    g123order(&order);
    const std::string shown = shown_name(file_name);
    out_interrupt_label(shown);

    say("\n\n         ##### VANTARO #####");
    say("\n\n    FIPS 173 (SDTS) Browse Utility");
    say("\n\nEnter input SDTS file name: ");
    say("\n  %s ", shown.c_str());

    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    bool asked = false;
    std::string why;
    if (!open_input(in_name.c_str(), &int_level, ice, ccs, &fpin, &asked, member != nullptr ? member->fd : -1,
                    &why)) {
        // The library's reason when it was asked to open the file, else the system's.
        fail(file_name, "ERROR OPENING FILE " + file_name, nullptr,
             asked ? reason_text(fpin) : !in_reason().empty() ? in_reason() : why);
        close_input(&fpin);
        return 1;
    }

    say("\nFile %s opened for read ...", shown.c_str());
    say("\n     Interchange level = %ld", int_level);
    say("\n     Inline code extension string = %c", ice[0]);
    say("\n     Code character set string = %s", ccs);
    say("\n\nEnter output report file name: ");

    // The report is written aside and put in place when whole (cli/outfile).
    OutFile of;
    std::string out_file = "(standard output)";
    bool opened = false;
    if (to_stdout) {
        std::fflush(stdout);
        opened = out_open_stdout(&of, &why);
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
        const int got = pick_report(in_report_base(file_name), self, opt.out_path, opt.json, opt.out_dir,
                                    member != nullptr ? member->dirfd : -1, &pick, &why);
        out_file = pick.name;
        if (!pick.note.empty()) note(file_name, pick.note);
        if (got == NAME_SELF) {
            fail(file_name, "ERROR REPORT FILE " + out_file + " IS THE INPUT FILE");
            close_input(&fpin);
            return 1;
        }
        if (got == NAME_INPUT) why = out_file + " is another input of this run";
        opened = got == NAME_FREE && out_open(&of, pick.dirfd, pick.base, opt.out_path != nullptr, &why);
    }
    if (!opened) {
        fail(file_name, "ERROR OPENING FILE " + out_file, nullptr, why);
        close_input(&fpin);
        return 1;
    }
    FILE *fpout = of.fp;

    int rc = 0;
    bool write_error = false;
    prog_begin(file_name, fpin, !opt.quiet && !interactive);
    if (opt.json) {
        js123out js;
        if (!js123start(&js, fpout, file_name.c_str())) write_error = true;
        rc = (opt.sel.active() ? select_body(fpin, file_name, order, &js) : report_body(fpin, file_name, order, 0, &js)) ? 0 : 1;
        if (!js123end(&js)) write_error = true;
    } else if (opt.sel.stats) {
        // The summary alone, in place of the report.
        std::setvbuf(fpout, nullptr, _IONBF, 0);
        rep123start(&out, fpout, out_buf, OUT_CAP);
        rc = select_body(fpin, file_name, order, nullptr) ? 0 : 1;
        if (!rep123end(&out)) write_error = true;
    } else {
        // The report goes through one large buffer of the driver's own.
        std::setvbuf(fpout, nullptr, _IONBF, 0);
        rep123start(&out, fpout, out_buf, OUT_CAP);
        out_str("\n\nSDTS Report\n\n");
        out_str("\nInput DDF file:  ");
        out_str(file_name.c_str());
        out_str("\n\n");
        if (opt.sel.active()) out_str(sel123head(opt.sel).c_str());
        out_str("\nField Subfield Format Length Data");
        out_str("\n----- -------- ------ ------ ----\n");

        say("\nField Subfield Format Length Data");
        say("\n----- -------- ------ ------ ----\n");

        rc = (opt.sel.active() ? select_body(fpin, file_name, order, nullptr)
                               : report_body(fpin, file_name, order, interactive, nullptr))
                 ? 0
                 : 1;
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
        fail(file_name, "ERROR WRITING REPORT FILE " + out_file, nullptr, why);
        rc = 1;
    }
    close_input(&fpin);
    return rc;
}

// --updates: the cell `base` with its update files applied, reported as the
// browse reports that cell written out.
int merged_cell(const std::string &base)
{
    s57run_opts o;
    o.base = base;
    o.write_cell = opt.write_cell;
    o.several = opt.catalog != nullptr || opt.files.size() > 1;
    o.report = opt.out_path != nullptr && std::strcmp(opt.out_path, "-") != 0 ? opt.out_path : nullptr;
    o.console = console() ? stdout : stderr;
    o.browse = [](const std::string &shown, const std::string &open) { return browse(shown, open); };
    return s57run(o);
}

// A file of the run: browsed, or with --updates taken as a cell with its
// updates (an update file that a catalogue lists beside its base goes with
// the base). `member`: a file a catalogue lists, opened inside its folder.
int take(const std::string &file, bool listed, const Member *member = nullptr)
{
    if (!opt.updates) return browse(file, std::string(), member);
    const int role = listed ? s57role(file) : 1;
    if (role == 2) {
        note(file, "Taken with its base cell");
        return 0;
    }
    return role == 1 ? merged_cell(file) : browse(file, std::string(), member);
}

// ---- Catalogues ---------------------------------------------------------------------

// A file of a catalogue run (cli/catalog): the catalogue itself is browsed,
// every file it lists taken as a file of the run.
int catalogue_file(const std::string &file, const Member *m)
{
    return m == nullptr ? browse(file) : take(file, true, m);
}

// One run; main adds the check of standard output.
// --catalog: a catalogue module, or a zip archive of an exchange set or a
// transfer, whose catalogue member is browsed with the members it names.
int catalogue_run(const std::string &catalogue)
{
    std::string member, why;
    int zipped = in_zip_catalogue(catalogue, &member, &why);
    if (zipped == 0) {
        fail(catalogue, "ERROR OPENING FILE " + catalogue, nullptr, why);
        return 1;
    }
    int rc = browse_catalogue(opt, zipped == 1 ? member : catalogue, catalogue_file);
    in_zip_close();
    return rc;
}

// The long options; those with a short form give its letter.
enum { OPT_JSON = 256, OPT_DDR, OPT_CATALOG, OPT_VERSION, OPT_STDIN, OPT_TAG, OPT_RECORDS, OPT_STATS, OPT_UPDATES, OPT_WRITE_CELL, OPT_CHECK };
const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, OPT_VERSION},
    {"interactive", no_argument, nullptr, 'i'},   {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},  {"dir", required_argument, nullptr, 'd'},
    {"json", no_argument, nullptr, OPT_JSON},     {"ddr", no_argument, nullptr, OPT_DDR},
    {"catalog", required_argument, nullptr, OPT_CATALOG},
    {"stdin", no_argument, nullptr, OPT_STDIN},      {"tag", required_argument, nullptr, OPT_TAG},
    {"records", required_argument, nullptr, OPT_RECORDS}, {"stats", no_argument, nullptr, OPT_STATS},
    {"check", no_argument, nullptr, OPT_CHECK},           {"updates", no_argument, nullptr, OPT_UPDATES},       {"write-cell", required_argument, nullptr, OPT_WRITE_CELL},
    {nullptr, 0, nullptr, 0},
};

// The option argv[optind - 1] stood for, as the user wrote it (for errors).
std::string option_named(int c, int long_index)
{
    if (long_index >= 0) return std::string("--") + LONG_OPTIONS[long_index].name;
    return std::string("-") + static_cast<char>(c);
}

// One run; main adds the check of standard output.
int run(int argc, char **argv)
{
    auto usage = [](const std::string &why) {
        std::fprintf(stderr, "vantaro: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    bool take_stdin = false;
    opterr = 0; // the errors below name the option themselves
    for (;;) {
        int long_index = -1;
        const int c = getopt_long(argc, argv, ":hiqo:d:", LONG_OPTIONS, &long_index);
        if (c == -1) break;
        const char *value = optarg;
        switch (c) {
        case 'h': print_help(); return 0;
        case OPT_VERSION: std::printf("vantaro %s\n", VANTARO_VERSION); return 0;
        case 'i': opt.interactive = 1; break;
        case 'q': opt.quiet = true; break;
        case OPT_JSON: opt.json = true; break;
        case OPT_DDR: opt.ddr_only = true; break;
        case OPT_STDIN: take_stdin = true; break;
        case OPT_STATS: opt.sel.stats = true; break;
        case OPT_UPDATES: opt.updates = true; break;
        case OPT_CHECK: opt.check = true; break;
        case OPT_WRITE_CELL:
            if (value[0] == '\0') return usage("--write-cell needs a path");
            opt.write_cell = value;
            break;
        case OPT_TAG:
            if (!sel123tags(&opt.sel, value)) return usage("--tag needs tags: TAG[,TAG...]");
            break;
        case OPT_RECORDS:
            if (!sel123records(&opt.sel, value)) return usage("--records needs N, N-M or N- (from 1, N <= M)");
            break;
        case 'o':
            if (value[0] == '\0') return usage(option_named(c, long_index) + " needs a path (or - for standard output)");
            opt.out_path = value;
            break;
        case 'd':
            if (value[0] == '\0') return usage(option_named(c, long_index) + " needs a folder");
            opt.out_dir = value;
            break;
        case OPT_CATALOG:
            if (value[0] == '\0') return usage("--catalog needs a catalogue");
            opt.catalog = value;
            break;
        case ':': {
            // The option that lacks its value, as given (optopt: its letter or code).
            const std::string given = argv[optind - 1];
            const std::string name = given.compare(0, 2, "--") == 0 ? given : std::string("-") + static_cast<char>(optopt);
            const char *what = optopt == 'o'           ? "a path (or - for standard output)"
                               : optopt == 'd'         ? "a folder"
                               : optopt == OPT_TAG     ? "tags: TAG[,TAG...]"
                               : optopt == OPT_RECORDS ? "records: N, N-M or N-"
                               : optopt == OPT_WRITE_CELL ? "a path"
                                                       : "a catalogue";
            return usage(name + " needs " + what);
        }
        default: {
            // '?': an unknown option (optopt 0 for a long one), or a long
            // option given a value it takes none of.
            const std::string given = argv[optind - 1];
            const std::string name = given.substr(0, given.find('='));
            if (optopt != 0 && given.compare(0, 2, "--") == 0)
                return usage("option " + name + " takes no value");
            if (optopt != 0) return usage(std::string("unknown option -") + static_cast<char>(optopt));
            return usage("unknown option " + name);
        }
        }
    }
    for (int i = optind; i < argc; ++i) opt.files.push_back(argv[i]);
    // --stdin alone reads standard input; with names it also takes those
    // that are no regular files as streams. A stream's report goes to
    // standard output unless -o or -d says otherwise.
    if (take_stdin && opt.files.empty() && opt.catalog == nullptr) opt.files.push_back("-");
    in_take_streams(take_stdin);
    bool streamed = take_stdin;
    for (const std::string &f : opt.files) streamed = streamed || in_is_stdin(f);
    if (streamed && opt.interactive) return usage("-i reads its commands from standard input: not with - or --stdin");
    if (streamed && opt.out_path == nullptr && opt.out_dir == nullptr && !opt.ddr_only && !opt.check)
        opt.out_path = "-";
    if (opt.catalog == nullptr && opt.files.empty()) {
        if (opt.out_dir != nullptr) return usage(std::string("no FILE given (-d took ") + opt.out_dir + " as its folder)");
        if (opt.out_path != nullptr) return usage(std::string("no FILE given (-o took ") + opt.out_path + " as its path)");
        return usage("no FILE given");
    }
    const bool to_stdout = opt.out_path != nullptr && std::strcmp(opt.out_path, "-") == 0;
    if (opt.catalog != nullptr && !opt.files.empty()) return usage("--catalog takes no other files");
    if (opt.out_path != nullptr && opt.out_dir != nullptr) return usage("-o and -d exclude each other");
    if (opt.out_path != nullptr && !to_stdout && (opt.catalog != nullptr || opt.files.size() > 1))
        return usage("-o PATH takes one input only");
    if (opt.interactive && (opt.quiet || to_stdout || opt.json || opt.ddr_only))
        return usage("-i needs the console: not with -q, -o -, --json or --ddr");
    if (opt.sel.active() && (opt.interactive || opt.ddr_only))
        return usage("--tag, --records and --stats write a report: not with -i or --ddr");
    if (opt.sel.stats && (opt.sel.ranged || !opt.sel.tags.empty()))
        return usage("--stats sums up the whole file: not with --tag or --records");
    if (opt.ddr_only && (opt.out_path != nullptr || opt.out_dir != nullptr || opt.catalog != nullptr))
        return usage("--ddr prints on standard output: not with -o, -d or --catalog");
    if (opt.write_cell != nullptr && !opt.updates) return usage("--write-cell needs --updates");
    if (opt.updates && opt.ddr_only) return usage("--updates reports a cell: not with --ddr");
    for (size_t i = 0; i < opt.files.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (same_file(opt.files[i], opt.files[j])) return usage("the same file is given twice");

    if (opt.check && (opt.interactive || opt.quiet || opt.ddr_only || opt.updates || opt.out_path != nullptr ||
                      opt.out_dir != nullptr))
        return usage("--check prints on standard output: not with -i, -q, -o, -d, --ddr or --updates");
    if (opt.check) return chk123run(opt.files, opt.catalog, opt.json);
    // Interrupts remove the report being written; no report of the run
    // lands on any of its inputs.
    out_catch_signals(console());
    for (const std::string &f : opt.files) {
        FileKey k;
        key_of_path(f, &k);
        names_add_input(k);
    }
    if (opt.catalog != nullptr) {
        FileKey k;
        key_of_path(opt.catalog, &k);
        names_add_input(k);
        return catalogue_run(opt.catalog);
    }
    int rc = 0;
    for (const std::string &f : opt.files)
        if (take(f, false) != 0) rc = 1;
    return rc;
}

} // namespace

int main(int argc, char **argv) { return finish_stdout(run(argc, argv)); }
