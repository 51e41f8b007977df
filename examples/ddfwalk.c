/*
 * ddfwalk - prints every subfield of an ISO 8211 file, one line each: tag,
 * label, format, length and value. The smallest complete browse loop over
 * the library's public operations, written in C.
 *
 *   usage: ddfwalk FILE
 *   exit status: 0 the whole file was read, 1 an error stopped it, 2 usage
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "f123.h"

/* Closes a file the library opened (a failed open leaves either no stream
 * or one the library has listed, which its close releases). */
static int close_file(FILE **fp)
{
    if (*fp == NULL) return 1;
    return end123file(fp);
}

/* A binary value (its format's type letter is B) in hexadecimal, because it
 * may hold any byte, NUL included, and only its length tells where it ends.
 * Anything else is text ending with a NUL (the array descriptor items are
 * texts too, although their length is reported as 0). */
static void print_value(const char *frmt, const char *val, long len)
{
    long i;
    if (frmt[0] == 'B') {
        for (i = 0; i < len; i++) printf("%02x", (unsigned char)val[i]);
        printf(" (hex)");
    } else {
        fputs(val, stdout);
    }
}

int main(int argc, char **argv)
{
    FILE *fp = NULL;
    long level = 0, ddr_len = 0, len = 0, size = 0;
    char ice[2], ccs[4], tag[F123_TAGSZ], leadid = ' ';
    char frmt[F123_FMTSZ];
    char *buf = NULL, *label = NULL;
    int status = STAT_FAIL;
    int ok = 0;
    const char *failed = NULL;

    if (argc != 2) {
        fprintf(stderr, "usage: ddfwalk FILE\n");
        return 2;
    }
    if (!beg123file(argv[1], 'r', &level, ice, ccs, &fp)) {
        fprintf(stderr, "ddfwalk: %s: cannot open it as an ISO 8211 file\n", argv[1]);
        close_file(&fp);
        return 1;
    }

    /* The DDR's length first, so that the buffer fits it. The same size
     * suits the label texts: no label text is longer than the DDR. */
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0) {
        failed = "cannot read the DDR";
    } else {
        size = ddr_len + 1;
        buf = malloc((size_t)size);
        label = malloc((size_t)ddr_len + 1);
        if (buf == NULL || label == NULL) failed = "out of memory";
        else if (!rd123ddrec(fp, buf, size, &status)) failed = "cannot read the DDR";
    }
    if (failed == NULL) {
        printf("%s: interchange level %ld, DDR of %ld bytes\n", argv[1], level, ddr_len);
        /* STAT_EOF after the DDR: the file holds no data record. */
        if (status == STAT_EOF) {
            printf("-- no data records\n");
            ok = 1;
        }
    }

    /* The walk ends with the subfield that comes with STAT_EOF. A read that
     * delivers nothing is an error, also when it reports STAT_EOF: then the
     * file ended inside a record. */
    while (failed == NULL && !ok) {
        if (!rd123sfld(fp, tag, &leadid, buf, size, &len, &status)) {
            failed = status == STAT_EOF ? "the file ends inside a record" : "cannot read a subfield";
            break;
        }
        if (len >= size) {
            /* The value did not fit: enlarge the buffer and fetch the same
             * value again before reading on. */
            char *bigger = realloc(buf, (size_t)len + 1);
            if (bigger == NULL) {
                failed = "out of memory";
                break;
            }
            buf = bigger;
            size = len + 1;
            if (!get123sfld(fp, buf, size, &len)) {
                failed = "cannot read a subfield";
                break;
            }
        }
        if (!chk123sfld(fp, tag, label, ddr_len + 1, frmt, (long)sizeof frmt)) {
            failed = "cannot describe a subfield";
            break;
        }

        printf("%-4s %-8s %-6s %6ld ", tag, label, frmt, len);
        print_value(frmt, buf, len);
        putchar('\n');

        if (status == STAT_END_REC) {
            printf("-- end of record\n");
        } else if (status == STAT_EOF) {
            printf("-- end of file\n");
            ok = 1;
            break;
        }
    }

    if (failed != NULL) fprintf(stderr, "ddfwalk: %s: %s\n", argv[1], failed);
    if (!close_file(&fp)) {
        fprintf(stderr, "ddfwalk: %s: cannot close it\n", argv[1]);
        ok = 0;
    }
    free(buf);
    free(label);
    return ok ? 0 : 1;
}
