// The report writers' output sink: one buffer, written in big blocks.
#include "report/out123.h"

#include <cstdlib>

// Makes room by flushing before allocating: out123grow gets memory only when there is no buffer
// yet or the emptied one is still too small. A failed write or allocation sets failed, which lasts
// until the next out123start and stops further writes.
void out123start(out123 *o, FILE *fp, char *buf, size_t cap)
{
    *o = out123{};
    o->fp = fp;
    o->buf = buf;
    // Without a buffer the first line makes one of this size.
    o->cap = buf != nullptr ? cap : 0;
    o->want = cap;
}

bool out123flush(out123 *o)
{
    if (o->len > 0 && !o->failed) {
        if (std::fwrite(o->buf, 1, o->len, o->fp) != o->len) o->failed = true;
    }
    // Dropped even after a failure, so the buffer is always empty on return.
    o->len = 0;
    return !o->failed;
}

bool out123end(out123 *o)
{
    bool ok = out123flush(o);
    std::free(o->own);
    o->own = nullptr;
    o->buf = nullptr;
    o->cap = 0;
    o->len = 0;
    return ok;
}

__attribute__((noinline)) bool out123grow(out123 *o, size_t need)
{
    if (o->failed) return false;
    size_t want = 0;
    if (o->buf == nullptr) {
        want = o->want;
    } else {
        out123flush(o);
        if (o->failed) return false;
        if (need <= o->cap) return true;
    }
    if (want < need) want = need;
    char *own = static_cast<char *>(std::malloc(want));
    if (own == nullptr) {
        o->failed = true;
        return false;
    }
    // Nothing to copy, as the flush emptied the old buffer; one passed in by the caller is never
    // in own, so it isn't freed.
    std::free(o->own);
    o->own = own;
    o->buf = own;
    o->cap = want;
    return true;
}
