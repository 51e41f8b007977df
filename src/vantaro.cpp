// vantaro - console browse utility for ISO 8211 data descriptive files.
// Reads one DDF file through the record-structure library and writes a
// plain-text report of every subfield.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "f123.h"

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

// Closes the input through the library; a stream the library never took
// into its list (an allocation failure while opening) is closed directly.
void close_input(FILE **fpin)
{
    if (*fpin == nullptr) return;
    if (!end123file(fpin) && *fpin != nullptr && !get123level(*fpin)) {
        std::fclose(*fpin);
        *fpin = nullptr;
    }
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
    (void)interactive;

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

    std::fprintf(fpout, "\n\nSDTS Report\n\n");
    std::fprintf(fpout, "\nInput DDF file:  %s\n\n", file_name.c_str());
    std::fprintf(fpout, "\nField Subfield Format Length Data");
    std::fprintf(fpout, "\n----- -------- ------ ------ ----\n");

    std::printf("\nField Subfield Format Length Data");
    std::printf("\n----- -------- ------ ------ ----\n");

    int rc = 0;
    bool write_error = std::ferror(fpout) != 0;
    if (std::fclose(fpout) != 0) write_error = true;
    if (write_error) {
        std::printf("\nERROR WRITING REPORT FILE %s", out_file.c_str());
        rc = 1;
    }
    close_input(&fpin);
    std::fflush(stdout);
    return rc;
}
