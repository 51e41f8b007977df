// The browse loop of examples/ddfwalk.c written in C++, printing the same
// lines, so that a C caller and a C++ caller of the installed library can be
// compared line by line.
#include <cstdio>
#include <vector>

#include "f123.h"

// Exits with 2 for a wrong argument count, 1 when a call fails, and 0 only if the walk reached
// STAT_EOF and the close succeeded too.
int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    FILE *fp = nullptr;
    long level = 0, ddr_len = 0, len = 0;
    char ice[2], ccs[4], tag[F123_TAGSZ], leadid = ' ', frmt[F123_FMTSZ];
    int status = STAT_FAIL;
    if (!beg123file(argv[1], 'r', &level, ice, ccs, &fp)) return 1;
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0) return 1;
    // The extra byte keeps both buffers non-empty even for a DDR length of 0.
    std::vector<char> buf(static_cast<size_t>(ddr_len) + 1), label(static_cast<size_t>(ddr_len) + 1);
    if (!rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status)) return 1;
    std::printf("%s: interchange level %ld, DDR of %ld bytes\n", argv[1], level, ddr_len);
    bool ok = false;
    if (status == STAT_EOF) {
        std::printf("-- no data records\n");
        ok = true;
    }
    while (!ok) {
        if (!rd123sfld(fp, tag, &leadid, buf.data(), static_cast<long>(buf.size()), &len, &status)) break;
        // The terminating null needs room too, so a len equal to the size is already too long:
        // with 50 bytes, a len of 50 grows buf to 51 and the same subfield is fetched again.
        if (len >= static_cast<long>(buf.size())) {
            buf.resize(static_cast<size_t>(len) + 1);
            if (!get123sfld(fp, buf.data(), static_cast<long>(buf.size()), &len)) break;
        }
        if (!chk123sfld(fp, tag, label.data(), static_cast<long>(label.size()), frmt, sizeof frmt)) break;
        std::printf("%-4s %-8s %-6s %6ld ", tag, label.data(), frmt, len);
        if (frmt[0] == 'B') {
            // Bit strings can contain null bytes, so len bounds the loop; without the cast a
            // negative char would print as ffffff80 instead of 80.
            for (long i = 0; i < len; ++i) std::printf("%02x", static_cast<unsigned char>(buf[static_cast<size_t>(i)]));
            std::printf(" (hex)");
        } else {
            std::fputs(buf.data(), stdout);
        }
        std::putchar('\n');
        if (status == STAT_END_REC) {
            std::printf("-- end of record\n");
        } else if (status == STAT_EOF) {
            std::printf("-- end of file\n");
            ok = true;
            break;
        }
    }
    if (!end123file(&fp)) ok = false;
    return ok ? 0 : 1;
}
