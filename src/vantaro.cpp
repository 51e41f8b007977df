// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads DDF files through the record-structure library and writes a
// plain-text (or JSON Lines) report of every subfield of each; also shows a
// file's descriptive record alone, and browses the files a catalogue names.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <string>
#include <vector>

#include "check/check123.h"
#include "f123.h"
#include "input/input.h"
#include "progress/progress.h"
#include "json123.h"
#include "report123.h"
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
                "'.' gets \".txt\" appended). A report never replaces its input. Several\n"
                "files are browsed in turn; two whose reports would get the same name in\n"
                "one run: the later report is named after its input's whole base name\n"
                "and \".txt\" (US5WA22M.001.txt).\n"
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
                "standard output could not be written), 2 usage error\n");
}

// The report name: the input's directory part as given, then its base name
// (the part after the last '/') up to and including its first '.', then
// "txt"; a base name without '.' gets ".txt" appended. A '.' in a directory
// never shapes the name, so the report always lies beside its input.
std::string report_name(const std::string &in)
{
    std::string::size_type slash = in.rfind('/');
    std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    std::string::size_type dot = in.find('.', base);
    if (dot == std::string::npos) return in + ".txt";
    return in.substr(0, dot + 1) + "txt";
}

// The library's reason for a failure: what failed and, for a read, the
// record and the offset of its first byte; empty when there is none. fpin
// may be null (an open that failed).
std::string reason_text(FILE *fpin)
{
    int code = err123code(fpin);
    if (code == F123_OK) return std::string();
    long rec = 0, at = 0;
    char b[96];
    if (fpin != nullptr && err123where(fpin, &rec, &at)) {
        if (rec <= 0) return std::string("descriptive record: ") + err123text(code);
        std::snprintf(b, sizeof b, "data record %ld (at byte %ld): ", rec, at);
        return b + std::string(err123text(code));
    }
    return err123text(code);
}

// True when both names lead to the same file (also through links).
bool same_file(const std::string &a, const std::string &b)
{
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Closes the input through the library (a failed open leaves either no
// stream or one the library has listed).
void close_input(FILE **fpin)
{
    if (*fpin == nullptr) return;
    end123file(fpin);
}

// Opens the input through the library. Only a regular file is taken: the
// library reads by seeking, and a FIFO or a terminal would hold the run in
// its open or its first read. The name is therefore opened here first,
// without waiting (O_NONBLOCK: a FIFO without a writer opens at once), and
// checked; the library then opens the very file this descriptor holds, by
// the descriptor's own name where the system has one, so a name replaced
// between the check and the library's open is never read. Without /dev/fd
// the library opens the name and the file it got must be the one checked.
bool open_input(const char *name, long *int_level, char *ice, char *ccs, FILE **fpin, bool *asked = nullptr)
{
    if (asked != nullptr) *asked = false;
    // Standard input, streams, gzip files and archive members.
    if (int got = in_open(name, int_level, ice, ccs, fpin); got >= 0) {
        if (asked != nullptr) *asked = in_reason().empty();
        return got == 1;
    }
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    const std::string by_fd = "/dev/fd/" + std::to_string(fd);
    struct stat via;
    const bool have_fd_name =
        stat(by_fd.c_str(), &via) == 0 && via.st_dev == st.st_dev && via.st_ino == st.st_ino;
    if (asked != nullptr) *asked = true;
    bool ok = beg123file(have_fd_name ? by_fd.c_str() : name, 'R', int_level, ice, ccs, fpin) != 0;
    close(fd);
    struct stat got;
    if (ok && (fstat(fileno(*fpin), &got) != 0 || got.st_dev != st.st_dev || got.st_ino != st.st_ino)) ok = false;
    return ok;
}

// Creates or empties the report. A FIFO of the report's name without a
// reader is refused at once instead of holding the run in its open.
FILE *open_report(const std::string &name)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int fl = fcntl(fd, F_GETFL);
    FILE *fp = nullptr;
    if (fl != -1 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != -1) fp = fdopen(fd, "w");
    if (fp == nullptr) close(fd);
    return fp;
}

// Removes a report that could not be written to its end, so that no cut
// report is left to pass for a whole one. Only a regular file that the name
// still leads to directly is removed: a link the user made stays.
void remove_report(const std::string &name, const struct stat &made)
{
    struct stat now;
    if (!S_ISREG(made.st_mode) || lstat(name.c_str(), &now) != 0 || !S_ISREG(now.st_mode) ||
        now.st_dev != made.st_dev || now.st_ino != made.st_ino)
        return;
    std::remove(name.c_str());
}

// Standard output is flushed and checked at the end of every run: console
// text that could not be written (a full disk, a closed descriptor) fails
// the run, as with any other output.
int finish_stdout(int rc)
{
    errno = 0;
    bool bad = std::fflush(stdout) != 0;
    int err = errno;
    if (std::ferror(stdout)) bad = true;
    if (!bad) return rc;
    if (err != 0) {
        std::fprintf(stderr, "vantaro: write error on standard output: %s\n", std::strerror(err));
    } else {
        std::fprintf(stderr, "vantaro: write error on standard output\n");
    }
    return 1;
}


// ---- Report output ------------------------------------------------------
// The report goes through the report line writer, in one large buffer.
const size_t OUT_CAP = 1 << 20;
char out_buf[OUT_CAP];
rep123out out;

// A buffer that grows to what the library reports it needs.
struct Buf {
    char *p = nullptr;
    long size = 0;
};

bool buf_reserve(Buf &b, long need)
{
    if (need <= b.size) return true;
    long n = b.size ? b.size : 256;
    while (n < need) n *= 2;
    char *q = static_cast<char *>(std::realloc(b.p, static_cast<size_t>(n)));
    if (q == nullptr) return false;
    b.p = q;
    b.size = n;
    return true;
}

// ---- The run's settings and console ---------------------------------------
struct Options {
    int interactive = 0;
    bool quiet = false;     // -q
    bool json = false;      // --json
    bool ddr_only = false;  // --ddr
    bool check = false;     // --check
    const char *out_path = nullptr; // -o
    const char *out_dir = nullptr;  // -d
    const char *catalog = nullptr;  // --catalog
    sel123 sel;                     // --tag, --records, --stats
    bool updates = false;           // --updates
    const char *write_cell = nullptr; // --write-cell
    std::vector<std::string> files;
};

Options opt;

// The console is standard output, unless -q or the reports go there.
bool console() { return !opt.quiet && !(opt.out_path != nullptr && std::strcmp(opt.out_path, "-") == 0); }

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...)
{
    if (!console()) return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
}

// An error of the run on `file`: the console line as always ("\n" and the
// text, in `deco` when given) with the library's reason below it on
// standard error; or without a console one line on standard error,
// "vantaro: FILE: TEXT", with the reason in parentheses. `why` is the
// reason's text (empty: none).
void fail(const std::string &file, const std::string &text, const char *deco = nullptr, const std::string &why = "")
{
    if (console()) {
        std::printf("\n%s", deco != nullptr ? deco : text.c_str());
        if (!why.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "\nvantaro: %s: %s\n", file.c_str(), why.c_str());
        }
    } else if (why.empty()) {
        std::fprintf(stderr, "vantaro: %s: %s\n", file.c_str(), text.c_str());
    } else {
        std::fprintf(stderr, "vantaro: %s: %s (%s)\n", file.c_str(), text.c_str(), why.c_str());
    }
}

// A note of the run that is not an error: on the console, or on standard
// error when standard output carries the reports; none with -q.
void note(const std::string &file, const std::string &text)
{
    if (opt.quiet) return;
    if (console()) {
        std::printf("\n%s", text.c_str());
    } else {
        std::fprintf(stderr, "vantaro: %s: %s\n", file.c_str(), text.c_str());
    }
}

// The text `s` to the report, and also to the console in interactive mode.
void both(int interactive, const char *s, size_t n)
{
    if (interactive) std::fwrite(s, 1, n, stdout);
    rep123text(&out, s, n);
}

void out_str(const char *s) { rep123text(&out, s, std::strlen(s)); }

// Reads one console line; only its first character counts. End of input
// counts as "b": no more prompts.
int read_command()
{
    std::fflush(stdout);
    int first = std::getchar();
    if (first == EOF) return 'b';
    int c = first;
    while (c != '\n' && c != EOF) c = std::getchar();
    return first == '\n' ? 0 : first;
}

// Where the byte of the record being read begins in its file.
long record_offset() { return cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : -1; }

// The error lines of the report, the console and the JSON report; `record`
// is the number the JSON line names (0: the DDR).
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

// Walks every subfield after the DDR and writes its report line, as text or
// (Js) as JSON Lines, with the texts of nine-character field controls (Fc9)
// or without. Each combination is a loop of its own, so the plain text
// browse keeps the library's reader and check inlined into it. Returns true
// when the report was completed (end of file, or quit in interactive mode).
template <bool Js, bool Fc9>
bool walk(FILE *fpin, const std::string &file, int reverse, int interactive, js123out *js, Buf &str, Buf &descr)
{
    // The report writers read the first 16 bytes of these texts.
    char frmts[F123_FMTSZ > 100 ? F123_FMTSZ : 100] = "";
    char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    char last_tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    char leadid = ' ';
    int status = 0;
    long str_len = 0;
    long records = 0;
    bool new_record = true, new_field = true;

    static const char EOR[] = "\n##### End of Record ##################################";
    static const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    static const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

    for (;;) {
        if (!rd123sfld(fpin, tag, &leadid, str.p, str.size, &str_len, &status) ||
            (str_len >= str.size && (!buf_reserve(str, str_len + 1) || !get123sfld(fpin, str.p, str.size, &str_len)))) {
            report_error(fpin, file, js, new_record ? records + 1 : records, "ERROR READING DATA RECORD SUBFIELD",
                         "\nERROR READING DATA RECORD SUBFIELD");
            return false;
        }
        if constexpr (Js) {
            if (new_record) {
                js123record(js, ++records, record_offset());
                new_record = false;
                new_field = true;
            }
            if (new_field || status == STAT_BEG_FLD || std::strcmp(tag, last_tag) != 0) {
                js123field(js, tag);
                std::memcpy(last_tag, tag, sizeof last_tag);
                new_field = false;
            }
        }
        if (!chk123sfld(fpin, tag, descr.p, descr.size, frmts, sizeof frmts)) {
            report_error(fpin, file, js, new_record ? records + 1 : records, "ERROR CHECKING DATA RECORD SUBFIELD",
                         "\nERROR CHECKING DATA RECORD SUBFIELD");
            return false;
        }
        // The format of a subfield of a file with nine-character field
        // controls: its binary forms and character sets have texts of
        // their own.
        f123sfmt q;
        const f123sfmt *q9 = nullptr;
        if constexpr (Fc9) q9 = get123sfmt(fpin, &q) ? &q : nullptr;
        if constexpr (Js) {
            js123subfield(js, descr.p, frmts, str.p, str_len, reverse, q9);
            if (status == STAT_END_FLD) new_field = true;
            if (status == STAT_END_REC) {
                js123record_end(js);
                new_record = true;
            } else if (status == STAT_EOF) {
                js123end_line(js, records);
                return true;
            }
            continue;
        } else {
            FILE *echo = interactive ? stdout : nullptr;
            if constexpr (Fc9) {
                const char *text = nullptr;
                size_t tn = REP123_ASIS;
                if (q9 != nullptr) tn = rep123fc9text(q9, str.p, str_len, &text);
                if (tn != REP123_ASIS)
                    rep123data(&out, tag, descr.p, frmts, str_len, text, tn, echo);
                else
                    rep123line(&out, tag, descr.p, frmts, str.p, str_len, reverse, echo);
            } else {
                rep123line(&out, tag, descr.p, frmts, str.p, str_len, reverse, echo);
            }

            if (status == STAT_END_REC) {
                both(interactive, EOR, sizeof EOR - 1);
                if (interactive) {
                    std::printf("\nCommands:      b       - switch to batch mode");
                    std::printf("\n               q       - quit program");
                    std::printf("\n               <enter> - display next record");
                    std::printf("\nEnter command: ");
                    int cmd = read_command();
                    if (cmd == 'q') return true;
                    if (cmd == 'b') interactive = 0;
                }
            } else if (status == STAT_EOF) {
                if (interactive) {
                    std::fwrite(DOLLARS, 1, sizeof DOLLARS - 1, stdout);
                    std::fwrite(EOFL, 1, sizeof EOFL - 1, stdout);
                    std::fwrite(DOLLARS, 1, sizeof DOLLARS - 1, stdout);
                }
                rep123text(&out, DOLLARS, sizeof DOLLARS - 1);
                rep123text(&out, EOFL, sizeof EOFL - 1);
                rep123text(&out, DOLLARS, sizeof DOLLARS - 1);
                return true;
            }
        }
    }
}

// The plain text browse of files of six-character field controls: the loop
// that most runs spend their time in, with the reader, the check and the line
// writer fused into it.
__attribute__((flatten)) bool walk_text(FILE *fpin, const std::string &file, int reverse, int interactive, Buf &str,
                                        Buf &descr)
{
    return walk<false, false>(fpin, file, reverse, interactive, nullptr, str, descr);
}

// Reads the DDR and writes one report line per subfield, as text or, with
// `js`, as JSON Lines. Returns true when the report was completed (end of
// file, or quit in interactive mode).
bool report_body(FILE *fpin, const std::string &file, int order, int interactive, js123out *js)
{
    Buf str, descr;
    int status = 0;
    long ddr_len = 0;
    if (!get123ddlen(fpin, &ddr_len) || ddr_len < 0 || !buf_reserve(str, ddr_len + 1 > 5000 ? ddr_len + 1 : 5000) ||
        !buf_reserve(descr, ddr_len + 2 > 100 ? ddr_len + 2 : 100) || !rd123ddrec(fpin, str.p, str.size, &status)) {
        report_error(fpin, file, js, 0, "ERROR READING DDR", "\n*** ERROR READING DDR ***");
        std::free(str.p);
        std::free(descr.p);
        return false;
    }
    if (js != nullptr) js123ddr(js, str.p, ddr_len, cur_fm->dl_hd, cur_fm->cr_hd);

    // Files whose DDR leader says field control length 09 (positions 10
    // and 11) have binary forms and character sets of their own.
    const bool fc9 = ddr_len >= 12 && str.p[10] == '0' && str.p[11] == '9';
    const int reverse = (order == 0) ? 1 : 0;
    bool ok;
    if (js != nullptr)
        ok = fc9 ? walk<true, true>(fpin, file, reverse, interactive, js, str, descr)
                 : walk<true, false>(fpin, file, reverse, interactive, js, str, descr);
    else
        ok = fc9 ? walk<false, true>(fpin, file, reverse, interactive, js, str, descr)
                 : walk_text(fpin, file, reverse, interactive, str, descr);

    std::free(str.p);
    std::free(descr.p);
    rep123fc9end();
    return ok;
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

// ---- Names of reports -------------------------------------------------------

std::string base_name(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_part(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The reports made in this run, by device and inode: a later input whose
// report would land on one of them gets a name of its own.
struct Made {
    dev_t dev;
    ino_t ino;
};
std::vector<Made> made_reports;

bool made_in_run(const std::string &name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    for (const Made &m : made_reports)
        if (m.dev == st.st_dev && m.ino == st.st_ino) return true;
    return false;
}

// The report of `file` by the run's options: -o, else the name derived from
// the input (with "jsonl" for the JSON report), in -d's folder when given.
std::string derived_report(const std::string &file, bool whole_base)
{
    const std::string base = in_report_base(file);
    std::string name = whole_base ? base + ".txt" : report_name(base);
    if (opt.json) name.replace(name.size() - 3, 3, "jsonl");
    if (opt.out_dir == nullptr) return name;
    std::string dir = opt.out_dir;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + base_name(name);
}

// ---- The DDR table -------------------------------------------------------------

// A text of the DDR as the table shows it: the bytes as they stand, bytes
// below 0x20 (terminators among them) as \xHH.
std::string shown(const char *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            s += b;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// Prints the DDR of ddr[0..n) on standard output: the leader's facts, the
// file title and tag pairs of field 0000, and one entry per field
// description (tag, field controls, name, labels, formats).
void ddr_table(const std::string &file, const char *ddr, long n, const dl *l, const cr *title)
{
    std::printf("DDR of %s\n", file.c_str());
    std::printf("Leader: record length %ld, interchange level %ld, leader identifier '%c', inline code extension '%c',"
                " application '%c', field control length %ld, field area at %ld, extended character set '%s',"
                " entry sizes %ld %ld %ld\n",
                l->rec_len, l->ilevel, l->lead_id, l->ice_ind, l->appl_ind, l->fd_cntrl_l, l->da_base, l->ccs_ind,
                l->s_fdlen, l->s_fdpos, l->s_tag);
    if (title != nullptr) {
        std::printf("File title: %s\n", title->f_title != nullptr ? title->f_title : "");
        std::printf("Tag pairs:");
        for (const tl *t = title->tag_l ? title->tag_l->next : nullptr; t != nullptr; t = t->next)
            std::printf(" %s-%s", t->tag_1, t->tag_2);
        std::printf("\n");
    }
    std::printf("%-9s %-9s %s\n", "Tag", "Controls", "Name / Labels / Formats");
    const long lsz = l->s_fdlen, psz = l->s_fdpos, tsz = l->s_tag, esz = lsz + psz + tsz;
    for (long at = 24; esz > 0 && at + esz <= n && ddr[at] != 0x1e; at += esz) {
        long flen = 0, fpos = 0;
        bool good = true;
        for (long k = 0; k < lsz + psz; ++k) {
            char c = ddr[at + tsz + k];
            if (c < '0' || c > '9') good = false;
            if (k < lsz) flen = flen * 10 + (c - '0');
            else fpos = fpos * 10 + (c - '0');
        }
        if (!good || l->da_base < 0 || l->da_base + fpos > n || flen > n - l->da_base - fpos) break;
        const char *f = ddr + l->da_base + fpos;
        long fl = flen > 0 && f[flen - 1] == 0x1e ? flen - 1 : flen;
        long cl = l->fd_cntrl_l < fl ? l->fd_cntrl_l : fl;
        if (cl < 0) cl = 0;
        std::string parts[3];
        long p = cl;
        for (int k = 0; k < 3; ++k) {
            long e = p;
            while (e < fl && f[e] != 0x1f) ++e;
            parts[k] = shown(f + p, static_cast<size_t>(e - p));
            p = e < fl ? e + 1 : fl;
        }
        std::printf("%-9s %-9s %s\n", shown(ddr + at, static_cast<size_t>(tsz)).c_str(),
                    shown(f, static_cast<size_t>(cl)).c_str(), parts[0].c_str());
        // Field 0000 holds the tag pairs where the others hold labels: shown above.
        const bool control = tsz == 4 && std::strncmp(ddr + at, "0000", 4) == 0 && title != nullptr;
        if (!parts[1].empty() && !control) std::printf("%-19s labels:  %s\n", "", parts[1].c_str());
        if (!parts[2].empty()) std::printf("%-19s formats: %s\n", "", parts[2].c_str());
    }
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
    if (!open_input(file.c_str(), &int_level, ice, ccs, &fpin, &asked)) {
        const std::string why = asked ? reason_text(fpin) : in_reason();
        close_input(&fpin);
        std::fprintf(stderr, "vantaro: %s: ERROR OPENING FILE %s%s\n", file.c_str(), file.c_str(),
                     why.empty() ? "" : (" (" + why + ")").c_str());
        return 1;
    }
    Buf str;
    long ddr_len = 0;
    int status = 0;
    int rc = 0;
    if (!get123ddlen(fpin, &ddr_len) || ddr_len < 0 || !buf_reserve(str, ddr_len + 1) ||
        !rd123ddrec(fpin, str.p, str.size, &status)) {
        const std::string why = reason_text(fpin);
        std::fprintf(stderr, "vantaro: %s: ERROR READING DDR%s\n", file.c_str(),
                     why.empty() ? "" : (" (" + why + ")").c_str());
        rc = 1;
    } else if (opt.json) {
        js123out js;
        if (!js123start(&js, stdout, file.c_str())) rc = 1;
        js123ddr(&js, str.p, ddr_len, cur_fm->dl_hd, cur_fm->cr_hd);
        if (!js123end(&js)) rc = 1;
    } else {
        ddr_table(file, str.p, ddr_len, cur_fm->dl_hd, cur_fm->cr_hd);
    }
    std::free(str.p);
    close_input(&fpin);
    return rc;
}

// ---- One browse -------------------------------------------------------------------

// Browses one file: the console, the report, the exit status of its run.
// The report names `file_name`; `open_name`, when given, is the file read.
int browse(const std::string &file_name, const std::string &open_name = std::string())
{
    const std::string &in_name = open_name.empty() ? file_name : open_name;
    if (opt.ddr_only) return show_ddr(file_name);
    const bool to_stdout = opt.out_path != nullptr && std::strcmp(opt.out_path, "-") == 0;
    const int interactive = opt.interactive;
    int order = 0;
    g123order(&order);

    say("\n\n         ##### VANTARO #####");
    say("\n\n    FIPS 173 (SDTS) Browse Utility");
    say("\n\nEnter input SDTS file name: ");
    say("\n  %s ", file_name.c_str());

    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    bool asked = false;
    if (!open_input(in_name.c_str(), &int_level, ice, ccs, &fpin, &asked)) {
        // The library's reason when it was asked to open the file.
        fail(file_name, "ERROR OPENING FILE " + file_name, nullptr, asked ? reason_text(fpin) : in_reason());
        close_input(&fpin);
        return 1;
    }

    say("\nFile %s opened for read ...", file_name.c_str());
    say("\n     Interchange level = %ld", int_level);
    say("\n     Inline code extension string = %c", ice[0]);
    say("\n     Code character set string = %s", ccs);
    say("\n\nEnter output report file name: ");

    FILE *fpout = stdout;
    std::string out_file = to_stdout ? std::string("-") : opt.out_path != nullptr ? opt.out_path
                                                                                 : derived_report(file_name, false);
    struct stat made{};
    if (!to_stdout) {
        if (opt.out_path == nullptr && made_in_run(out_file)) {
            // Another input of this run has a report of this name already.
            std::string other = derived_report(file_name, true);
            note(file_name, "Report file " + out_file + " is another input's in this run: report file " + other);
            out_file = other;
            if (made_in_run(out_file)) {
                fail(file_name, "ERROR REPORT FILE " + out_file + " IS ANOTHER INPUT'S REPORT");
                close_input(&fpin);
                return 1;
            }
        }
        if (same_file(file_name, out_file) || same_file(in_name, out_file)) {
            fail(file_name, "ERROR REPORT FILE " + out_file + " IS THE INPUT FILE");
            close_input(&fpin);
            return 1;
        }
        fpout = open_report(out_file);
        if (fpout == nullptr || fstat(fileno(fpout), &made) != 0) {
            if (fpout != nullptr) std::fclose(fpout);
            fail(file_name, "ERROR OPENING FILE " + out_file);
            close_input(&fpin);
            return 1;
        }
        made_reports.push_back(Made{made.st_dev, made.st_ino});
    } else {
        std::fflush(stdout);
    }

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
        if (!to_stdout) std::setvbuf(fpout, nullptr, _IONBF, 0);
        rep123start(&out, fpout, out_buf, OUT_CAP);
        rc = select_body(fpin, file_name, order, nullptr) ? 0 : 1;
        if (!rep123end(&out)) write_error = true;
    } else {
        // The report goes through one large buffer of the driver's own.
        if (!to_stdout) std::setvbuf(fpout, nullptr, _IONBF, 0);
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
    if (std::ferror(fpout) != 0) write_error = true;
    if (to_stdout) {
        if (std::fflush(stdout) != 0) write_error = true;
    } else if (std::fclose(fpout) != 0) {
        write_error = true;
    }
    if (write_error) {
        fail(file_name, "ERROR WRITING REPORT FILE " + (to_stdout ? std::string("(standard output)") : out_file));
        if (!to_stdout) remove_report(out_file, made);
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
// the base).
int take(const std::string &file, bool listed)
{
    if (!opt.updates) return browse(file);
    const int role = listed ? s57role(file) : 1;
    if (role == 2) {
        note(file, "Taken with its base cell");
        return 0;
    }
    return role == 1 ? merged_cell(file) : browse(file);
}

// ---- Catalogues ---------------------------------------------------------------------

// One file a catalogue names: its FILE subfield and, when given, its IMPL.
struct Entry {
    std::string file, impl;
    bool have_impl = false;
};

std::string trimmed(const char *s)
{
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    std::string::size_type b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b);
}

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

// --catalog: the catalogue, then every file it lists, in its order.
int browse_catalogue(const std::string &catalogue)
{
    int rc = browse(catalogue);
    const std::vector<Entry> list = catalogue_entries(catalogue);
    const std::string dir = dir_part(catalogue);
    std::vector<std::string> done{catalogue};
    for (const Entry &e : list) {
        // A path that leads out of the tree is refused whatever the entry
        // is; the catalogue itself is browsed once; an S-57 entry of text
        // (IMPL not BIN) is not a DDF file.
        std::string why;
        const std::string rel = listed_path(e.file, why);
        if (rel.empty()) {
            fail(catalogue, "ERROR CATALOGUE PATH " + e.file + " " + why);
            rc = 1;
            continue;
        }
        const std::string path = dir + rel;
        bool seen = false;
        for (const std::string &d : done) seen = seen || same_file(d, path);
        if (seen) continue;
        if (e.have_impl && e.impl != "BIN") {
            note(catalogue, "Skipped " + e.file + ": IMPL " + e.impl + ", not BIN");
            continue;
        }
        if (!in_exists(path)) {
            std::fprintf(stderr, "vantaro: %s: listed file %s is missing\n", catalogue.c_str(), path.c_str());
            rc = 1;
            continue;
        }
        done.push_back(path);
        if (take(path, true) != 0) rc = 1;
    }
    return rc;
}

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
    int rc = browse_catalogue(zipped == 1 ? member : catalogue);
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
    if (opt.catalog != nullptr) return catalogue_run(opt.catalog);
    int rc = 0;
    for (const std::string &f : opt.files)
        if (take(f, false) != 0) rc = 1;
    return rc;
}

} // namespace

int main(int argc, char **argv) { return finish_stdout(run(argc, argv)); }
