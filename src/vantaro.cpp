// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads one DDF file through the record-structure library and writes a
// plain-text report of every subfield.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "f123.h"
#include "report123.h"

namespace {

const char *const USAGE = "usage: vantaro [-i] FILE\n";

void print_help()
{
    std::printf("usage: vantaro [-i] FILE\n"
                "\n"
                "Browse an ISO 8211 (FIPS 123) data descriptive file, such as an SDTS\n"
                "module, and write a report of every subfield next to FILE, in FILE's\n"
                "directory: FILE's base name up to and including its first '.', then\n"
                "\"txt\" (dir/TR01LE01.DDF gives dir/TR01LE01.txt; a base name without\n"
                "'.' gets \".txt\" appended). The report never replaces FILE itself.\n"
                "\n"
                "options:\n"
                "  -i          interactive: show each record on the console and pause\n"
                "  -h, --help  show this help and exit\n"
                "  --version   show the version and exit\n"
                "\n"
                "exit status: 0 report completed, 1 an error stopped the run (also when\n"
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

// True when both names lead to the same file (also through links).
// The library's reason for a failure, on standard error below the console's
// error line: what failed and, for a read, the record and the offset of its
// first byte. fpin may be null (an open that failed); the console and the
// report keep their own texts.
void show_reason(FILE *fpin, const char *file_name)
{
    int code = err123code(fpin);
    if (code == F123_OK) return;
    std::fflush(stdout);
    long rec = 0, at = 0;
    if (fpin != nullptr && err123where(fpin, &rec, &at)) {
        if (rec > 0)
            std::fprintf(stderr, "\nvantaro: %s: data record %ld (at byte %ld): %s\n", file_name, rec, at,
                         err123text(code));
        else
            std::fprintf(stderr, "\nvantaro: %s: descriptive record: %s\n", file_name, err123text(code));
    } else {
        std::fprintf(stderr, "\nvantaro: %s: %s\n", file_name, err123text(code));
    }
}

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
bool open_input(const char *name, long *int_level, char *ice, char *ccs, FILE **fpin)
{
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

// Reads the DDR and writes one report line per subfield. Returns true when
// the report was completed (end of file, or quit in interactive mode).
bool report_body(FILE *fpin, FILE *fpout, int order, int interactive, const char *file_name)
{
    (void)fpout;
    Buf str, descr;
    char frmts[F123_FMTSZ > 100 ? F123_FMTSZ : 100];
    // Room beyond the tag's size: the report lines measure texts in
    // 16-byte arrays.
    char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    char leadid = ' ';
    int status = 0;
    long str_len = 0;
    bool ok = false;

    long ddr_len = 0;
    if (!get123ddlen(fpin, &ddr_len) || ddr_len < 0 || !buf_reserve(str, ddr_len + 1 > 5000 ? ddr_len + 1 : 5000) ||
        !buf_reserve(descr, ddr_len + 2 > 100 ? ddr_len + 2 : 100) || !rd123ddrec(fpin, str.p, str.size, &status)) {
        std::printf("\n*** ERROR READING DDR ***");
        out_str("\n*** ERROR READING DDR ***");
        show_reason(fpin, file_name);
        std::free(str.p);
        std::free(descr.p);
        return false;
    }

    // Files whose DDR leader says field control length 09 (positions 10
    // and 11) have binary forms and character sets of their own.
    const bool fc9 = ddr_len >= 12 && str.p[10] == '0' && str.p[11] == '9';

    static const char EOR[] = "\n##### End of Record ##################################";
    static const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    static const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    const int reverse = (order == 0) ? 1 : 0;

    for (;;) {
        if (!rd123sfld(fpin, tag, &leadid, str.p, str.size, &str_len, &status) ||
            (str_len >= str.size && (!buf_reserve(str, str_len + 1) || !get123sfld(fpin, str.p, str.size, &str_len)))) {
            std::printf("\nERROR READING DATA RECORD SUBFIELD");
            out_str("\nERROR READING DATA RECORD SUBFIELD");
            show_reason(fpin, file_name);
            break;
        }
        if (!chk123sfld(fpin, tag, descr.p, descr.size, frmts, sizeof frmts)) {
            std::printf("\nERROR CHECKING DATA RECORD SUBFIELD");
            out_str("\nERROR CHECKING DATA RECORD SUBFIELD");
            show_reason(fpin, file_name);
            break;
        }
        FILE *echo = interactive ? stdout : nullptr;
        const char *text = nullptr;
        size_t tn = REP123_ASIS;
        f123sfmt q;
        if (fc9 && get123sfmt(fpin, &q)) tn = rep123fc9text(&q, str.p, str_len, &text);
        if (tn != REP123_ASIS)
            rep123data(&out, tag, descr.p, frmts, str_len, text, tn, echo);
        else
            rep123line(&out, tag, descr.p, frmts, str.p, str_len, reverse, echo);

        if (status == STAT_END_REC) {
            both(interactive, EOR, sizeof EOR - 1);
            if (interactive) {
                std::printf("\nCommands:      b       - switch to batch mode");
                std::printf("\n               q       - quit program");
                std::printf("\n               <enter> - display next record");
                std::printf("\nEnter command: ");
                int cmd = read_command();
                if (cmd == 'q') {
                    ok = true;
                    break;
                }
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
            ok = true;
            break;
        }
    }

    std::free(str.p);
    std::free(descr.p);
    rep123fc9end();
    return ok;
}

// One run; main adds the check of standard output.
int run(int argc, char **argv)
{
    int interactive = 0;
    const char *arg = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!options_done && std::strcmp(a, "--") == 0) {
            options_done = true;
        } else if (!options_done && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
            print_help();
            return 0;
        } else if (!options_done && std::strcmp(a, "--version") == 0) {
            std::printf("vantaro %s\n", VANTARO_VERSION);
            return 0;
        } else if (!options_done && std::strcmp(a, "-i") == 0) {
            interactive = 1;
        } else if (!options_done && a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "vantaro: unknown option %s\n%s", a, USAGE);
            return 2;
        } else if (arg == nullptr) {
            arg = a;
        } else {
            std::fprintf(stderr, "vantaro: more than one file given\n%s", USAGE);
            return 2;
        }
    }
    if (arg == nullptr) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    int order = 0;
    g123order(&order);

    std::printf("\n\n         ##### VANTARO #####");
    std::printf("\n\n    FIPS 173 (SDTS) Browse Utility");
    std::printf("\n\nEnter input SDTS file name: ");
    std::printf("\n  %s ", arg);

    std::string file_name = arg;
    FILE *fpin = nullptr;
    long int_level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (!open_input(file_name.c_str(), &int_level, ice, ccs, &fpin)) {
        std::printf("\nERROR OPENING FILE %s", file_name.c_str());
        show_reason(fpin, file_name.c_str());
        close_input(&fpin);
        return 1;
    }

    std::printf("\nFile %s opened for read ...", file_name.c_str());
    std::printf("\n     Interchange level = %ld", int_level);
    std::printf("\n     Inline code extension string = %c", ice[0]);
    std::printf("\n     Code character set string = %s", ccs);
    std::printf("\n\nEnter output report file name: ");

    std::string out_file = report_name(file_name);
    if (same_file(file_name, out_file)) {
        std::printf("\nERROR REPORT FILE %s IS THE INPUT FILE", out_file.c_str());
        close_input(&fpin);
        return 1;
    }
    FILE *fpout = open_report(out_file);
    struct stat made;
    if (fpout == nullptr || fstat(fileno(fpout), &made) != 0) {
        if (fpout != nullptr) std::fclose(fpout);
        std::printf("\nERROR OPENING FILE %s", out_file.c_str());
        close_input(&fpin);
        return 1;
    }

    // The report goes through one large buffer of the driver's own.
    std::setvbuf(fpout, nullptr, _IONBF, 0);
    rep123start(&out, fpout, out_buf, OUT_CAP);
    out_str("\n\nSDTS Report\n\n");
    out_str("\nInput DDF file:  ");
    out_str(file_name.c_str());
    out_str("\n\n");
    out_str("\nField Subfield Format Length Data");
    out_str("\n----- -------- ------ ------ ----\n");

    std::printf("\nField Subfield Format Length Data");
    std::printf("\n----- -------- ------ ------ ----\n");

    int rc = report_body(fpin, fpout, order, interactive, file_name.c_str()) ? 0 : 1;

    bool write_error = !rep123end(&out) || std::ferror(fpout) != 0;
    if (std::fclose(fpout) != 0) write_error = true;
    if (write_error) {
        std::printf("\nERROR WRITING REPORT FILE %s", out_file.c_str());
        remove_report(out_file, made);
        rc = 1;
    }
    close_input(&fpin);
    return rc;
}

} // namespace

int main(int argc, char **argv) { return finish_stdout(run(argc, argv)); }
