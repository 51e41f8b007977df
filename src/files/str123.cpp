// Opens a file for reading from a reader function instead of a name, and the
// forward-only stream behind it: a stdio stream (fopencookie) over a buffer
// of the bytes fetched so far. The reader function is asked for bytes in
// order only; the stream's seeks are answered from the buffer, which keeps
// every byte from the first one until the descriptive record has been read
// (its text is read twice: once for its descriptions, once for the caller)
// and after that the last kWindow bytes behind the reading position (the
// block readers give back at most a block, stdio aligns its reads to its
// buffer). So a file of any length takes the memory of its descriptive
// record and of one data record (which reading ahead fetches into the
// buffer before the record's area is made), plus the window.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <cerrno>
#include <cstring>

#include <stdio.h>

#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "files/files123.h"
#include "files/str123.h"

namespace {

const long kWindow = 64 * 1024;
const long kChunk = 64 * 1024;

struct Strm {
    f123read_fn rd;
    f123close_fn cl;
    void *ctx;
    char *buf; // bytes [base, top) of the stream
    long cap;
    long base;
    long top;
    long pos;       // the next byte stdio is given
    bool keep_all;  // every byte from the first one is kept
    bool ended;     // the reader gave its last byte
    bool failed;    // the reader failed
    FILE *fp;
    Strm *next;
};

// A buffer of n bytes holding the first `used` bytes of s's, or false.
bool regrow(Strm *s, long n, long used)
{
    char *q = static_cast<char *>(mem123get(static_cast<size_t>(n)));
    if (q == nullptr) return false;
    if (used > 0) std::memcpy(q, s->buf, static_cast<size_t>(used));
    mem123put(s->buf);
    s->buf = q;
    s->cap = n;
    return true;
}

Strm *open_list = nullptr; // the streams open now, to find one by its FILE

Strm *find(FILE *fp)
{
    for (Strm *s = open_list; s != nullptr; s = s->next)
        if (s->fp == fp) return s;
    return nullptr;
}

// Room for kChunk more bytes at the top; bytes more than kWindow behind the
// reading position go first, once they are not kept for the DDR.
bool make_room(Strm *s)
{
    if (!s->keep_all && s->pos - s->base > 2 * kWindow) {
        long drop = s->pos - kWindow - s->base;
        std::memmove(s->buf, s->buf + drop, static_cast<size_t>(s->top - s->base - drop));
        s->base += drop;
        // A buffer that grew for one large record shrinks again.
        if (s->cap > 8 * kWindow && s->top - s->base < s->cap / 4) (void)regrow(s, s->cap / 2, s->top - s->base);
    }
    long used = s->top - s->base;
    if (s->cap - used >= kChunk) return true;
    long n = s->cap > 0 ? s->cap : 4 * kChunk;
    while (n - used < kChunk) n *= 2;
    return regrow(s, n, used);
}

// Fetches more bytes from the reader; false at its end or on a failure.
bool fetch(Strm *s)
{
    if (s->ended || s->failed) return false;
    if (!make_room(s)) {
        s->failed = true;
        return false;
    }
    long used = s->top - s->base;
    long got = s->rd(s->ctx, s->buf + used, s->cap - used);
    if (got < 0 || got > s->cap - used) {
        s->failed = true;
        return false;
    }
    if (got == 0) {
        s->ended = true;
        return false;
    }
    s->top += got;
    return true;
}

ssize_t on_read(void *cookie, char *out, size_t n)
{
    Strm *s = static_cast<Strm *>(cookie);
    while (s->pos >= s->top) {
        if (!fetch(s)) {
            if (!s->failed) return 0;
            errno = EIO;
            return -1;
        }
    }
    long k = s->top - s->pos;
    if (static_cast<size_t>(k) > n) k = static_cast<long>(n);
    std::memcpy(out, s->buf + (s->pos - s->base), static_cast<size_t>(k));
    s->pos += k;
    return k;
}

int on_seek(void *cookie, off64_t *off, int whence)
{
    Strm *s = static_cast<Strm *>(cookie);
    long to;
    if (whence == SEEK_SET) {
        to = static_cast<long>(*off);
    } else if (whence == SEEK_CUR) {
        to = s->pos + static_cast<long>(*off);
    } else {
        errno = ESPIPE; // the end is not known before it is read
        return -1;
    }
    while (to > s->top && fetch(s)) {
    }
    if (to < s->base || to > s->top) {
        errno = ESPIPE;
        return -1;
    }
    s->pos = to;
    *off = to;
    return 0;
}

int on_close(void *cookie)
{
    Strm *s = static_cast<Strm *>(cookie);
    for (Strm **p = &open_list; *p != nullptr; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            break;
        }
    }
    if (s->cl != nullptr) s->cl(s->ctx);
    mem123put(s->buf);
    mem123put(s);
    return 0;
}

} // namespace

long str123left(FILE *fp, long want)
{
    Strm *s = find(fp);
    if (s == nullptr) return -1;
    long here = std::ftell(fp);
    if (here < 0) return 0;
    while (s->top - here < want && fetch(s)) {
    }
    long left = s->top - here;
    return left < want ? left : want;
}

void str123toend(FILE *fp)
{
    Strm *s = find(fp);
    if (s == nullptr) return;
    while (fetch(s)) {
    }
    if (std::fseek(fp, s->top, SEEK_SET) == 0) (void)std::getc(fp);
}

bool str123drain(FILE *fp)
{
    Strm *s = open_list != nullptr ? find(fp) : nullptr;
    if (s == nullptr) return true;
    char scrap[16 * 1024];
    while (!s->ended && !s->failed) {
        const long got = s->rd(s->ctx, scrap, sizeof scrap);
        if (got < 0 || got > static_cast<long>(sizeof scrap)) s->failed = true;
        else if (got == 0) s->ended = true;
    }
    return !s->failed;
}

void str123settle(FILE *fp)
{
    Strm *s = open_list != nullptr ? find(fp) : nullptr;
    if (s != nullptr) s->keep_all = false;
}

int beg123strm(const char *f_name, f123read_fn rd, f123close_fn cl, void *ctx, long *int_level, char *ice,
               char *ccs, FILE **fp)
{
    if (fp != nullptr) *fp = nullptr;
    if (f_name == nullptr || rd == nullptr || fp == nullptr) {
        if (cl != nullptr) cl(ctx);
        return err123fail(nullptr, F123_E_ARG);
    }
    Strm *s = static_cast<Strm *>(mem123get(sizeof(Strm)));
    if (s == nullptr) {
        if (cl != nullptr) cl(ctx);
        return err123fail(nullptr, F123_E_NOMEM);
    }
    s->rd = rd;
    s->cl = cl;
    s->ctx = ctx;
    s->keep_all = true;
    cookie_io_functions_t io = {on_read, nullptr, on_seek, on_close};
    *fp = fopencookie(s, "rb", io);
    if (*fp == nullptr) {
        if (cl != nullptr) cl(ctx);
        mem123put(s);
        return err123fail(nullptr, F123_E_NOMEM);
    }
    s->fp = *fp;
    s->next = open_list;
    open_list = s;
    return beg123list(f_name, 'r', int_level, ice, ccs, fp);
}
