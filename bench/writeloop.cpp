// writeloop - the library's writer alone: makes a DDR from descriptions and
// writes N small records (a record identifier, a line field of fixed-width
// values, two coordinate pairs and a name), value by value, as a producer
// of a large transfer would, or, with --whole, as fields given whole. Prints
// one line: records, bytes written, seconds, and the peak resident memory
// of the process, which stays that of one record whatever N is.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "f123.h"

int main(int argc, char **argv)
{
    long n = 1000000;
    bool whole = false;
    const char *out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--whole") == 0)
            whole = true;
        else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            n = std::atol(argv[++i]);
        else
            out = argv[i];
    }
    if (out == nullptr || n < 1) {
        std::fputs("usage: writeloop [-n RECORDS] [--whole] OUT.DDF\n", stderr);
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    FILE *fp = nullptr;
    long level = 2;
    char ice[2] = " ", ccs[4] = "   ";
    if (!beg123file(out, 'w', &level, ice, ccs, &fp)) {
        std::fprintf(stderr, "writeloop: cannot create %s\n", out);
        return 1;
    }
    const ds descs[] = {
        {"0001", "0100;&", "DDF RECORD IDENTIFIER", nullptr, nullptr},
        {"LINE", "1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))"},
        {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
        {"NAME", "1600;&", "NAME", "NAME", "(A)"},
    };
    if (!mk123ddrec(fp, "WRITER BENCHMARK", "0001LINELINESADRLINENAME", descs, 4)) {
        std::fprintf(stderr, "writeloop: %s\n", err123text(err123code(fp)));
        return 1;
    }
    char num[16], line[32], coords[8];
    const char FT = 0x1e;
    for (long r = 1; r <= n; ++r) {
        std::snprintf(num, sizeof num, "%ld", r % 1000000);
        int ok;
        if (whole) {
            int k = std::snprintf(line, sizeof line, "%ld%c", r % 1000000, FT);
            ok = add123fld(fp, "0001", 'D', line, k);
            k = std::snprintf(line, sizeof line, "LE01%6ldLE%c", r % 1000000, FT);
            ok = ok && add123fld(fp, "LINE", 'D', line, k);
            char sadr[17];
            for (int i = 0; i < 16; ++i) sadr[i] = static_cast<char>(r + i);
            sadr[16] = FT;
            ok = ok && add123fld(fp, "SADR", 'D', sadr, 17);
            ok = ok && add123fld(fp, "NAME", 'D', "MILL CREEK\x1e", 11);
        } else {
            ok = add123sfld(fp, "0001", num, -1) && add123sfld(fp, "LINE", "LE01", 4) &&
                 add123sfld(fp, "LINE", num, -1) && add123sfld(fp, "LINE", "LE", 2);
            for (int i = 0; ok && i < 4; ++i) {
                std::memset(coords, static_cast<int>(r + i), 4);
                ok = add123sfld(fp, "SADR", coords, 4);
            }
            ok = ok && add123sfld(fp, "NAME", "MILL CREEK", -1);
        }
        if (!ok || !end123rec(fp)) {
            std::fprintf(stderr, "writeloop: record %ld: %s\n", r, err123text(err123code(fp)));
            return 1;
        }
    }
    long bytes = std::ftell(fp);
    if (!end123file(&fp)) {
        std::fprintf(stderr, "writeloop: cannot finish %s\n", out);
        return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("records %ld bytes %ld seconds %.3f peak_kB %ld\n", n, bytes, s, ru.ru_maxrss);
    return 0;
}
