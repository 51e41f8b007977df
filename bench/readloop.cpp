// readloop - the library's read loop alone: reads the DDR, then every
// subfield with rd123sfld and chk123sfld to the end of the file, and writes
// no report, so that the cost of reading can be told from that of the report.
// Prints one line: subfields, records, value bytes, seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/buf123.h"
#include "f123.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: readloop FILE.DDF\n", stderr);
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (!beg123file(argv[1], 'R', &level, ice, ccs, &fp)) {
        std::fprintf(stderr, "readloop: cannot open %s\n", argv[1]);
        return 1;
    }
    buf123 str, descr;
    char frmt[F123_FMTSZ];
    char tag[F123_TAGSZ] = "";
    char leadid = ' ';
    int status = 0;
    long len = 0, ddr_len = 0;
    int rc = 0;
    unsigned long long subfields = 0, records = 0, bytes = 0;
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0 || !str.reserve(ddr_len + 1 > 5000 ? ddr_len + 1 : 5000) ||
        !descr.reserve(ddr_len + 2 > 100 ? ddr_len + 2 : 100) || !rd123ddrec(fp, str.p, str.size, &status)) {
        std::fprintf(stderr, "readloop: cannot read the DDR of %s\n", argv[1]);
        rc = 1;
    }
    while (rc == 0) {
        if (!rd123sfld(fp, tag, &leadid, str.p, str.size, &len, &status) ||
            (len >= str.size && (!str.reserve(len + 1) || !get123sfld(fp, str.p, str.size, &len)))) {
            std::fprintf(stderr, "readloop: subfield %llu could not be read\n", subfields + 1);
            rc = 1;
            break;
        }
        if (!chk123sfld(fp, tag, descr.p, descr.size, frmt, sizeof frmt)) {
            std::fprintf(stderr, "readloop: subfield %llu could not be checked\n", subfields + 1);
            rc = 1;
            break;
        }
        ++subfields;
        bytes += static_cast<unsigned long long>(len);
        if (status == STAT_END_REC) ++records;
        if (status == STAT_EOF) {
            ++records;
            break;
        }
    }
    end123file(&fp);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("subfields %llu records %llu value_bytes %llu seconds %.6f\n", subfields, records, bytes, secs);
    return rc;
}
