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
#include "select/select.h"
#include "json123.h"
#include "report123.h"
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

// The text `s` to the report, and also to the console in interactive mode.
void both(int interactive, const char *s, size_t n)
{
    if (interactive) std::fwrite(s, 1, n, stdout);
    rep123text(&out, s, n);
}

void out_str(const char *s) { rep123text(&out, s, std::strlen(s)); }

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

// The END OF FILE banner that ends a report read to its end (also on the
// console in interactive mode).
void end_banner(int interactive)
{
    static const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    static const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    if (interactive) {
        std::fwrite(DOLLARS, 1, sizeof DOLLARS - 1, stdout);
        std::fwrite(EOFL, 1, sizeof EOFL - 1, stdout);
        std::fwrite(DOLLARS, 1, sizeof DOLLARS - 1, stdout);
    }
    rep123text(&out, DOLLARS, sizeof DOLLARS - 1);
    rep123text(&out, EOFL, sizeof EOFL - 1);
    rep123text(&out, DOLLARS, sizeof DOLLARS - 1);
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
            // The JSON report takes every byte of the value, also those
            // behind a NUL byte in a text.
            f123sfmt qb;
            const long bytes = q9 != nullptr ? q9->bytes : get123sfmt(fpin, &qb) ? qb.bytes : str_len;
            if (bytes >= str.size && (!buf_reserve(str, bytes + 1) || !get123sfld(fpin, str.p, str.size, &str_len))) {
                report_error(fpin, file, js, records, "ERROR READING DATA RECORD SUBFIELD",
                             "\nERROR READING DATA RECORD SUBFIELD");
                return false;
            }
            js123subfield(js, descr.p, frmts, str.p, bytes, reverse, q9);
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
                end_banner(interactive);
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
    if (status == STAT_EOF) {
        // Nothing follows the DDR: a file without data records, read to its
        // end.
        if (js != nullptr) js123end_line(js, 0);
        else end_banner(interactive);
        std::free(str.p);
        std::free(descr.p);
        return true;
    }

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
    Buf str;
    long ddr_len = 0;
    int status = 0;
    int rc = 0;
    if (!get123ddlen(fpin, &ddr_len) || ddr_len < 0 || !buf_reserve(str, ddr_len + 1) ||
        !rd123ddrec(fpin, str.p, str.size, &status)) {
        const std::string why = reason_text(fpin);
        std::fprintf(stderr, "vantaro: %s: ERROR READING DDR%s\n", shown.c_str(),
                     why.empty() ? "" : (" (" + why + ")").c_str());
        rc = 1;
    } else if (opt.json) {
        js123out js;
        if (!js123start(&js, stdout, file.c_str())) rc = 1;
        js123ddr(&js, str.p, ddr_len, cur_fm->dl_hd, cur_fm->cr_hd);
        if (!js123end(&js)) rc = 1;
    } else {
        ddr_table(shown, str.p, ddr_len, cur_fm->dl_hd, cur_fm->cr_hd);
    }
    std::free(str.p);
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
