/*
 * block123.h - the block reader of the fixed-width leader and directory
 * items, shared by the descriptive and the data record loaders (not public).
 *
 * Preconditions: a reader is started with the exact number of bytes the
 * items to come take (blk123start); the stream is used by nothing else
 * until the last item has been read or blk123fail has given back what was
 * fetched beyond a failure.
 */
#ifndef BLOCK123_H
#define BLOCK123_H

#include <cstring>

#include "f123.h"
#include "base/util123.h"

// The leader and the directory are fetched in blocks and their items cut
// from memory, with the rules of g123str and g123int: an item ends early only at a field
// terminator in its last position, and the end of the file fails it. Only
// the bytes that a successful read consumes are fetched; when an item fails,
// the bytes fetched beyond it are given back, so that the stream stands where
// reading the items one character at a time would have left it.
struct blk123 {
    FILE *fp;
    long left; // bytes still to fetch
    long pos;
    long got;
    int hit_end; // a character was wanted beyond what the stream gave
    char buf[4096];
};

inline void blk123start(blk123 &b, FILE *fp, long total)
{
    b.fp = fp;
    b.left = total;
    b.pos = 0;
    b.got = 0;
    b.hit_end = 0;
}

// Fetches the next block once every byte fetched has been consumed.
inline void blk123fetch(blk123 &b)
{
    long n = b.left < static_cast<long>(sizeof b.buf) ? b.left : static_cast<long>(sizeof b.buf);
    b.left -= n;
    b.pos = 0;
    b.got = static_cast<long>(std::fread(b.buf, 1, static_cast<size_t>(n), b.fp));
    if (b.got < n) b.left = 0; // end of file or read error: nothing more comes
}

inline int blk123char(blk123 &b, char *c)
{
    if (b.pos == b.got) {
        if (b.left <= 0) {
            b.hit_end = 1;
            return 0;
        }
        blk123fetch(b);
        if (b.got == 0) {
            b.hit_end = 1;
            return 0;
        }
    }
    *c = b.buf[b.pos++];
    return 1;
}

// The bytes at hand from the reader's position (b.buf + b.pos), the next
// block fetched first when none are: a caller that finds there all the
// items it wants, each of the simple form, may cut them itself and step
// b.pos over them; fetching early changes nothing for the items read after.
inline long blk123ahead(blk123 &b)
{
    if (b.pos == b.got && b.left > 0) blk123fetch(b);
    return b.got - b.pos;
}

// The n digits at p as a number, as blk123int reads them; false when one is
// not a digit.
inline bool blk123digits(const char *p, long n, long *v)
{
    long x = 0;
    for (long i = 0; i < n; ++i) {
        unsigned d = static_cast<unsigned char>(p[i]) - static_cast<unsigned>('0');
        if (d > 9) return false;
        x = x * 10 + static_cast<long>(d);
    }
    *v = x;
    return true;
}

// Gives back the fetched bytes not consumed, and the end-of-file mark of a
// block read that reached the end when the failure came before it; returns 0
// for the caller's failure return.
inline int blk123fail(blk123 &b)
{
    if (!b.hit_end && (b.got > b.pos || std::feof(b.fp))) {
        (void)std::fseek(b.fp, b.pos - b.got, SEEK_CUR);
        b.got = b.pos;
    }
    return 0;
}

inline int blk123item(blk123 &b, char *out, long len)
{
    if (len <= b.got - b.pos) {
        // The whole item is at hand.
        const char *p = b.buf + b.pos;
        const char *ft = static_cast<const char *>(std::memchr(p, FT, static_cast<size_t>(len)));
        long n = ft != nullptr ? static_cast<long>(ft - p) : len;
        std::memcpy(out, p, static_cast<size_t>(n));
        out[n] = '\0';
        if (ft != nullptr && n + 1 < len) {
            b.pos += n + 1;
            return 0;
        }
        b.pos += len;
        return 1;
    }
    long stored = 0;
    long consumed = 0;
    while (stored < len) {
        char c;
        if (!blk123char(b, &c)) return 0; // characters read so far stay unterminated
        ++consumed;
        if (c == FT) break;
        out[stored++] = c;
    }
    out[stored] = '\0';
    return consumed == len ? 1 : 0;
}

inline int blk123int(blk123 &b, long len, long *v)
{
    if (len < 0) return 0; // as g123int
    if (len > 9) {
        char text[12];
        if (len > 11 || !blk123item(b, text, len)) return 0;
        *v = a123tol(text);
        return 1;
    }
    if (len <= b.got - b.pos) {
        // Digits only (the usual case): the value as a123tol gives it.
        const char *p = b.buf + b.pos;
        long x = 0;
        long i = 0;
        for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) x = x * 10 + (p[i] - '0');
        if (i == len) {
            b.pos += len;
            *v = x;
            return 1;
        }
    }
    char text[12];
    if (!blk123item(b, text, len)) return 0;
    *v = a123tol(text);
    return 1;
}

#endif
