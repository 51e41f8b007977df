// Tests for the end of the file after a record: looks at the next byte
// without consuming it; the end of the stream, 0x1A and '^' count as the end.
#include "f123.h"

int set123stat(FILE *fp, int *status)
{
    if (!get123level(fp)) return 0;
    if (cur_fm->open_mode != 'r') return 1;
    int c = std::getc(fp);
    if (c == EOF || c == 0x1a || c == '^' || std::feof(fp)) *status = STAT_EOF;
    if (c != EOF && !std::feof(fp)) {
        // Put the byte back: the stream's position is as before the read.
        if (std::ungetc(c, fp) == EOF) return 0;
    }
    return 1;
}
