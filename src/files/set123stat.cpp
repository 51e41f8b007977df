// Tests for the end of the file after a record: looks at the next byte
// without consuming it; the end of the stream, 0x1A and '^' count as the end,
// and so do field terminators (0x1E) when nothing but them is left (a
// stream is then read to its end, so that a failure of its reader shows).
#include "files/files123.h"
#include "files/str123.h"

namespace {

// True when every byte from the stream's position on is a field terminator;
// the position is put back either way. Some writers pad a file with a
// terminator behind its last record.
bool only_terminators_left(FILE *fp, int *ok)
{
    *ok = 1;
    long at = std::ftell(fp);
    if (at < 0) {
        *ok = 0;
        return false;
    }
    int c;
    while ((c = std::getc(fp)) == static_cast<unsigned char>(FT)) {
    }
    bool only = c == EOF && !std::ferror(fp);
    std::clearerr(fp);
    if (std::fseek(fp, at, SEEK_SET) != 0) *ok = 0;
    return only;
}

} // namespace

int set123stat_fm(fm *f, int *status)
{
    if (f->open_mode != 'r') return 1;
    FILE *fp = f->fp;
    int c = std::getc(fp);
    // A stream that fails where a record could begin has not ended: its
    // failure (a reader's, a damaged archive's) is the caller's.
    if (c == EOF && std::ferror(fp)) return 0;
    if (c == EOF || c == 0x1a || c == '^' || std::feof(fp)) *status = STAT_EOF;
    if (c != EOF && !std::feof(fp)) {
        // Put the byte back: the stream's position is as before the read.
        if (std::ungetc(c, fp) == EOF) return 0;
        if (c == static_cast<unsigned char>(FT)) {
            int ok = 1;
            if (only_terminators_left(fp, &ok)) *status = STAT_EOF;
            if (!ok) return 0;
        }
        // A stream ended by a marker is still read to its end: a damaged
        // archive or gzip stream says so only there.
        if (*status == STAT_EOF && !str123drain(fp)) return 0;
    }
    return 1;
}

int set123stat(FILE *fp, int *status) { return get123level(fp) && set123stat_fm(cur_fm, status); }
