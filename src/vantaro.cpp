// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads one DDF file through the record-structure library and writes a
// plain-text report of every subfield.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "f123.h"
#include "base/word123.h"
#include "conv123.h"

namespace {

const char *const USAGE = "usage: vantaro [-i] FILE\n";

void print_help()
{
    std::printf("usage: vantaro [-i] FILE\n"
                "\n"
                "Browse an ISO 8211 (FIPS 123) data descriptive file, such as an SDTS\n"
                "module, and write a report of every subfield to FILE's name up to its\n"
                "first '.' followed by \"txt\" (FILE.txt when the name has no '.').\n"
                "\n"
                "options:\n"
                "  -i          interactive: show each record on the console and pause\n"
                "  -h, --help  show this help and exit\n"
                "  --version   show the version and exit\n"
                "\n"
                "exit status: 0 report completed, 1 an error stopped the run, 2 usage error\n");
}

// The report name: the input name up to and including its first '.',
// followed by "txt"; a name without '.' gets ".txt" appended.
std::string report_name(const std::string &in)
{
    std::string::size_type dot = in.find('.');
    if (dot == std::string::npos) return in + ".txt";
    return in.substr(0, dot + 1) + "txt";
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


// ---- Report output ------------------------------------------------------
// Report lines are composed in one large buffer and written in big blocks:
// the report is several times larger than the input, so the browse runs at
// the speed at which lines are produced.
const size_t OUT_CAP = 1 << 20;
char out_buf[OUT_CAP];
size_t out_len = 0;
bool out_failed = false;
FILE *out_fp = nullptr;

bool out_flush(FILE *fp)
{
    if (out_len > 0 && !out_failed) {
        if (std::fwrite(out_buf, 1, out_len, fp) != out_len) out_failed = true;
    }
    out_len = 0;
    return !out_failed;
}

inline void out_bytes(const char *p, size_t n)
{
    if (n > OUT_CAP - out_len) {
        out_flush(out_fp);
        if (n > OUT_CAP) {
            if (!out_failed && std::fwrite(p, 1, n, out_fp) != n) out_failed = true;
            return;
        }
    }
    std::memcpy(out_buf + out_len, p, n);
    out_len += n;
}

inline void out_str(const char *s) { out_bytes(s, std::strlen(s)); }

const char HEX[] = "0123456789abcdef";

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
    out_bytes(s, n);
}

// Pairs of decimal digits, 00 to 99: numbers are written two digits a step.
const char DIGITS2[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                       "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                       "8081828384858687888990919293949596979899";

// Number of decimal digits of u.
inline size_t digit_count(unsigned long u)
{
    size_t n = 1;
    for (;;) {
        if (u < 10) return n;
        if (u < 100) return n + 1;
        if (u < 1000) return n + 2;
        if (u < 10000) return n + 3;
        u /= 10000;
        n += 4;
    }
}

// Decimal digits of u written backwards from e.
inline void put_digits(char *e, unsigned long u)
{
    while (u >= 100) {
        unsigned long r = u % 100;
        u /= 100;
        e -= 2;
        std::memcpy(e, DIGITS2 + 2 * r, 2);
    }
    if (u >= 10) {
        std::memcpy(e - 2, DIGITS2 + 2 * u, 2);
    } else {
        e[-1] = static_cast<char>('0' + u);
    }
}

const char SPACES16[] = "                ";

// Appends s left-aligned in at least `width` (at most 16) characters
// ("%-Ns") at p. Writes up to 16 bytes at p even when the text is shorter:
// the caller leaves that much room.
inline char *put_left(char *p, const char *s, size_t n, size_t width)
{
    std::memcpy(p, SPACES16, 16);
    copy123n(p, s, static_cast<long>(n));
    return p + (n > width ? n : width);
}

// Appends v right-aligned in at least `width` (at most 16) characters
// ("%Nld") at p. Writes up to 16 bytes at p even when the number is
// shorter: the caller leaves that much room.
inline char *put_num(char *p, long v, size_t width)
{
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    size_t n = digit_count(u) + (v < 0 ? 1 : 0);
    std::memcpy(p, SPACES16, 16);
    char *e = p + (n > width ? n : width);
    put_digits(e, u);
    if (v < 0) e[-static_cast<long>(n)] = '-';
    return e;
}

// Short texts of the report are measured and searched eight bytes at a
// time. Index of the first NUL among the 16 bytes of an array of at least 16
// bytes (all of them are read; those past the NUL do not count), or 16.
inline size_t nul_in16(const char *s)
{
    std::uint64_t w0, w1;
    std::memcpy(&w0, s, 8);
    std::memcpy(&w1, s + 8, 8);
    if (std::uint64_t z = zero123bytes(w0)) return static_cast<size_t>(first123flag(z));
    if (std::uint64_t z = zero123bytes(w1)) return 8 + static_cast<size_t>(first123flag(z));
    return 16;
}

// Length of a text in an array of at least 16 bytes; texts of 16 characters
// or more are measured further with strlen.
inline size_t text_len16(const char *s)
{
    size_t n = nul_in16(s);
    return n < 16 ? n : 16 + std::strlen(s + 16);
}

// True when one of the first n characters of a text in an array of at least
// 16 bytes is c (n is the text's length).
inline bool has_char16(const char *s, size_t n, char c)
{
    if (n > 16) return std::memchr(s, c, n) != nullptr;
    const std::uint64_t rep = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    std::uint64_t w0, w1;
    std::memcpy(&w0, s, 8);
    std::memcpy(&w1, s + 8, 8);
    if (std::uint64_t z = zero123bytes(w0 ^ rep)) return static_cast<size_t>(first123flag(z)) < n;
    if (std::uint64_t z = zero123bytes(w1 ^ rep)) return 8 + static_cast<size_t>(first123flag(z)) < n;
    return false;
}

// Appends n bytes as two lowercase hexadecimal digits each at p.
inline char *put_hex(char *p, const unsigned char *b, long n)
{
    for (long i = 0; i < n; ++i) {
        *p++ = HEX[b[i] >> 4];
        *p++ = HEX[b[i] & 15];
    }
    return p;
}

// One report line: "\n%-5s %-8s %-6s %6ld %s", or for a format containing
// 'B' the bytes in hex, and for 4 bytes also their signed value. The line is
// composed in place in the output buffer; only a line larger than the whole
// buffer goes out piece by piece.
// Every text is in an array of at least 16 bytes (the texts are measured
// with text_len16); the tag holds at most F123_TAGSZ - 1 characters.
void write_line(const char *tag, const char *descr, const char *frmts, const char *val, long len, int reverse,
                int interactive)
{
    // The start of the line, "\n", the padded tag and a space, is the same
    // for every subfield of a field: it is made again when the tag changes.
    struct TagPiece {
        std::uint64_t w0, w1; // the 16 bytes of the tag array it was made from
        size_t tl;            // the tag's length
        size_t n;             // the piece's length, at most 11
        char text[32];        // room for put_left's 16 bytes
    };
    // Before the first line no piece is made: the bytes past F123_TAGSZ of
    // the tag array are never written, so they are never all 0xff.
    static_assert(F123_TAGSZ < 16, "the last bytes of the 16-byte tag array stay 0");
    static TagPiece piece = {0, ~0ULL, 0, 0, {0}};
    std::uint64_t t0, t1;
    std::memcpy(&t0, tag, 8);
    std::memcpy(&t1, tag + 8, 8);
    if (t0 != piece.w0 || t1 != piece.w1) {
        size_t n = nul_in16(tag);
        piece.tl = n < F123_TAGSZ - 1 ? n : F123_TAGSZ - 1;
        piece.text[0] = '\n';
        char *e = put_left(piece.text + 1, tag, piece.tl, 5);
        *e++ = ' ';
        piece.n = static_cast<size_t>(e - piece.text);
        piece.w0 = t0;
        piece.w1 = t1;
    }
    const size_t tl = piece.tl;
    const size_t dl = text_len16(descr), fl = text_len16(frmts);
    const bool binary = has_char16(frmts, fl, 'B');
    const size_t vl = binary ? 0 : text_len16(val);
    const size_t blen = len > 0 ? static_cast<size_t>(len) : 0;
    // 16 bytes of room after each padded piece (put_left, put_num); each
    // piece takes at most its text and its padding.
    size_t need = 4 + tl + 5 + dl + 8 + fl + 6 + 24 + 64 + (binary ? 9 + 2 * blen + 6 + 1 + 24 + 10 : 1 + vl);
    if (need > OUT_CAP - out_len) out_flush(out_fp);
    if (need <= OUT_CAP - out_len) {
        char *start = out_buf + out_len;
        char *p = start;
        std::memcpy(p, piece.text, 16);
        p += piece.n;
        p = put_left(p, descr, dl, 8);
        *p++ = ' ';
        p = put_left(p, frmts, fl, 6);
        *p++ = ' ';
        p = put_num(p, len, 6);
        if (binary) {
            std::memcpy(p, " Binary: ", 9);
            p = put_hex(p + 9, reinterpret_cast<const unsigned char *>(val), len);
            std::memcpy(p, " (hex)", 6);
            p += 6;
            if (len == 4) {
                long li = 0;
                s123tol(val, &li, reverse);
                *p++ = ' ';
                p = put_num(p, li, 12);
                std::memcpy(p, " (decimal)", 10);
                p += 10;
            }
        } else {
            *p++ = ' ';
            copy123n(p, val, static_cast<long>(vl));
            p += vl;
        }
        out_len += static_cast<size_t>(p - start);
        if (interactive) std::fwrite(start, 1, static_cast<size_t>(p - start), stdout);
        return;
    }
    // A line larger than the buffer: the same texts, piece by piece.
    char tmp[64];
    both(interactive, "\n", 1);
    both(interactive, tag, tl);
    for (size_t i = tl; i < 5; ++i) both(interactive, " ", 1);
    both(interactive, " ", 1);
    both(interactive, descr, dl);
    for (size_t i = dl; i < 8; ++i) both(interactive, " ", 1);
    both(interactive, " ", 1);
    both(interactive, frmts, fl);
    for (size_t i = fl; i < 6; ++i) both(interactive, " ", 1);
    both(interactive, " ", 1);
    both(interactive, tmp, static_cast<size_t>(put_num(tmp, len, 6) - tmp));
    if (binary) {
        both(interactive, " Binary: ", 9);
        const unsigned char *b = reinterpret_cast<const unsigned char *>(val);
        for (long i = 0; i < len; i += 16) {
            long k = len - i < 16 ? len - i : 16;
            both(interactive, tmp, static_cast<size_t>(put_hex(tmp, b + i, k) - tmp));
        }
        both(interactive, " (hex)", 6);
        if (len == 4) {
            long li = 0;
            s123tol(val, &li, reverse);
            both(interactive, " ", 1);
            both(interactive, tmp, static_cast<size_t>(put_num(tmp, li, 12) - tmp));
            both(interactive, " (decimal)", 10);
        }
    } else {
        both(interactive, " ", 1);
        both(interactive, val, vl);
    }
}

// ---- Files with nine-character field controls ---------------------------
// A report line whose Data column is a text made here: "\n%-5s %-8s %-6s
// %6ld " and the text. Written piece by piece; such lines are the binary
// forms and the converted texts of these files.
void write_text_line(const char *tag, const char *descr, const char *frmts, long len, const char *data, size_t dn,
                     int interactive)
{
    char tmp[32];
    size_t tl = std::strlen(tag), dl = std::strlen(descr), fl = std::strlen(frmts);
    both(interactive, "\n", 1);
    both(interactive, tag, tl);
    if (tl < 5) both(interactive, SPACES16, 5 - tl);
    both(interactive, " ", 1);
    both(interactive, descr, dl);
    if (dl < 8) both(interactive, SPACES16, 8 - dl);
    both(interactive, " ", 1);
    both(interactive, frmts, fl);
    if (fl < 6) both(interactive, SPACES16, 6 - fl);
    both(interactive, " ", 1);
    both(interactive, tmp, static_cast<size_t>(put_num(tmp, len, 6) - tmp));
    both(interactive, " ", 1);
    both(interactive, data, dn);
}

// The room of the converted texts.
Buf conv_buf;

// Writes the line of a subfield of such a file when its Data column is not
// the one of any file: a binary form in decimal, floating point or hex; an
// A value of ISO 8859-1 or UCS-2 in UTF-8. The Length column stays the
// value's bytes in the file. False when the line is left to write_line.
bool write_line9(FILE *fp, const char *tag, const char *descr, const char *frmts, const char *val, long len,
                 int interactive)
{
    f123sfmt q;
    if (!get123sfmt(fp, &q)) return false;
    size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (q.bf_type != 0) {
        bf123form form{q.bf_type, q.width, q.bf_msb};
        size_t room = bf123room(n);
        if (!buf_reserve(conv_buf, static_cast<long>(room))) return false;
        size_t dn = bf123text(&form, val, n, conv_buf.p, room);
        write_text_line(tag, descr, frmts, len, conv_buf.p, dn, interactive);
        return true;
    }
    if (q.d_type == 'A' && (q.lex_set == F123_CS_LATIN1 || q.lex_set == F123_CS_UCS2)) {
        int set = q.lex_set == F123_CS_LATIN1 ? CS123_LATIN1 : CS123_UCS2;
        size_t room = cs123room(set, n);
        if (!buf_reserve(conv_buf, static_cast<long>(room) + 1)) return false;
        cs123text t = cs123utf8(set, val, n, conv_buf.p, room);
        write_text_line(tag, descr, frmts, len, conv_buf.p, t.put, interactive);
        return true;
    }
    return false;
}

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
bool report_body(FILE *fpin, FILE *fpout, int order, int interactive)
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
            break;
        }
        if (!chk123sfld(fpin, tag, descr.p, descr.size, frmts, sizeof frmts)) {
            std::printf("\nERROR CHECKING DATA RECORD SUBFIELD");
            out_str("\nERROR CHECKING DATA RECORD SUBFIELD");
            break;
        }
        if (!fc9 || !write_line9(fpin, tag, descr.p, frmts, str.p, str_len, interactive))
            write_line(tag, descr.p, frmts, str.p, str_len, reverse, interactive);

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
            out_bytes(DOLLARS, sizeof DOLLARS - 1);
            out_bytes(EOFL, sizeof EOFL - 1);
            out_bytes(DOLLARS, sizeof DOLLARS - 1);
            ok = true;
            break;
        }
    }
    std::free(str.p);
    std::free(descr.p);
    std::free(conv_buf.p);
    conv_buf = Buf{};
    return ok;
}

} // namespace

int main(int argc, char **argv)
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
    if (!beg123file(file_name.c_str(), 'R', &int_level, ice, ccs, &fpin)) {
        std::printf("\nERROR OPENING FILE %s", file_name.c_str());
        close_input(&fpin);
        std::fflush(stdout);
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
        std::fflush(stdout);
        return 1;
    }
    FILE *fpout = std::fopen(out_file.c_str(), "w");
    if (fpout == nullptr) {
        std::printf("\nERROR OPENING FILE %s", out_file.c_str());
        close_input(&fpin);
        std::fflush(stdout);
        return 1;
    }

    // The report goes through one large buffer of the driver's own.
    std::setvbuf(fpout, nullptr, _IONBF, 0);
    out_fp = fpout;
    out_str("\n\nSDTS Report\n\n");
    out_str("\nInput DDF file:  ");
    out_str(file_name.c_str());
    out_str("\n\n");
    out_str("\nField Subfield Format Length Data");
    out_str("\n----- -------- ------ ------ ----\n");

    std::printf("\nField Subfield Format Length Data");
    std::printf("\n----- -------- ------ ------ ----\n");

    int rc = report_body(fpin, fpout, order, interactive) ? 0 : 1;

    bool write_error = !out_flush(fpout) || std::ferror(fpout) != 0;
    if (std::fclose(fpout) != 0) write_error = true;
    if (write_error) {
        std::printf("\nERROR WRITING REPORT FILE %s", out_file.c_str());
        rc = 1;
    }
    close_input(&fpin);
    std::fflush(stdout);
    return rc;
}
